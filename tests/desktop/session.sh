# Sourced by the checks and commands that start the monitor for real: a
# loopback Icecast status document for it to read, an Xvfb display, a window
# manager, and ways to wait for a window and read where it is and how large.
# Everything started here is stopped when the sourcing script exits.

# A failure inside $(...) fails the caller too.
shopt -s inherit_errexit
session_dir=$(mktemp -d)
session_pids=()
# Stops what the session started: politely, then, after 10 s, for good.
end_session() {
    local pid
    for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait_until 10 none_alive "${session_pids[@]}" ||
        for pid in "${session_pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$session_dir"
}
trap end_session EXIT

monitor_title="Monitor Streaming QUENTOVA"

source "$root/scripts/common.sh"

# True when none of the processes $@ runs any more.
none_alive() {
    local pid
    for pid in "$@"; do ! kill -0 "$pid" 2>/dev/null || return 1; done
}

# Fails at once, naming them, when any of the programs $@ is missing: a check
# must not find out halfway, or wait for what can never start.
require_programs() {
    local missing=() program
    for program in "$@"; do command -v "$program" >/dev/null || missing+=("$program"); done
    ((${#missing[@]} == 0)) || fail "missing programs: ${missing[*]} (bash scripts/install-deps.sh test installs them)"
}

# wait_for SECONDS WHAT LOG COMMAND...: runs COMMAND until it succeeds, for up
# to SECONDS; then fails, naming WHAT did not come and showing the end of LOG.
wait_for() {
    local seconds=$1 what=$2 log=$3
    shift 3
    wait_until "$seconds" "$@" && return
    echo "FAILED: $what did not come within $seconds s" >&2
    if [[ -s $log ]]; then
        echo "The last lines of $log:" >&2
        tail -n 20 "$log" >&2
    fi
    exit 1
}

# True when the file $1 exists and is not empty.
non_empty() {
    [ -s "$1" ]
}

# True when TCP port $1 on 127.0.0.1 takes connections.
port_open() {
    /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $1), 1)" 2>/dev/null
}

# Serves status-json.xsl on 127.0.0.1 (tests/desktop/status_server.py, whose
# control files are in $session_dir) and makes $scratch, a working folder for
# the monitor whose settings file points at that server.
start_status_server() {
    require_programs python3
    scratch="$session_dir/scratch"
    mkdir -p "$scratch" "$session_dir/www"
    printf '%s' '{"icestats":{"source":{"listeners":27,"max_listeners":100,"server_start":"Tue, 15 Dec 2026 06:00:00 +0000","stream_start":"Tue, 15 Dec 2026 06:00:00 +0000","title":"Manu Chao &#8211; Me gustas t&#250;"}}}' \
        >"$session_dir/status.json"
    serve_first_status
    status_port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    /usr/bin/python3 "$root/tests/desktop/status_server.py" "$session_dir/www" "$status_port" "$session_dir" \
        >"$session_dir/status-server.log" 2>&1 &
    session_pids+=($!)
    write_settings
    wait_for 20 "the status server on port $status_port" "$session_dir/status-server.log" port_open "$status_port"
}

# Serves a status document whose song title is longer than any screen can show.
serve_long_title() {
    /usr/bin/python3 - "$session_dir/www/status-json.xsl" <<'PYTHON'
import json, sys
title = " ".join(f"palabra{number}" for number in range(400))
json.dump({"icestats": {"source": {"listeners": 27, "stream_start": "Tue, 15 Dec 2026 06:00:00 +0000", "title": title}}},
          open(sys.argv[1], "w"))
PYTHON
}

# Serves Icecast's status with a source that is streaming ($1 "on"), or
# without one ("off": its encoder gone).
serve_stream() {
    local start=''
    [ "$1" = on ] && start='"stream_start":"Tue, 15 Dec 2026 06:00:00 +0000",'
    printf '{"icestats":{"server_start":"Tue, 15 Dec 2026 05:00:00 +0000","source":{%s"listeners":27}}}' "$start" \
        >"$session_dir/www/status-json.xsl"
}

# Serves the status document that the server started with again.
serve_first_status() {
    cp "$session_dir/status.json" "$session_dir/www/status-json.xsl"
}

# True once the status server has answered $1 requests.
answered() {
    [ "$(request_count)" -ge "$1" ]
}

# The number of requests the status server has answered.
request_count() {
    if [ -e "$session_dir/requests" ]; then wc -l <"$session_dir/requests"; else echo 0; fi
}

# Presses the button of the monitor's window $1 through the keyboard: the
# focus starts on the type box, and stays on the button once pressed. Its
# request must follow within 2 s, while no tick of the timer is due
# (tests/desktop/press.py). Then waits for the save that the refresh makes:
# the stored place is forgotten by the command that presses, which press.py
# runs after any tick of the timer that it lets come first, so that the save
# waited for is the press's.
press_refresh() {
    local keys=(Tab Tab Tab space)
    ((presses_since_open == 0)) || keys=(space)
    (export -f write_settings forget_stored_place && export scratch status_port &&
        /usr/bin/python3 "$root/tests/desktop/press.py" "$session_dir" "$first_request" \
            bash -c 'forget_stored_place && exec "$@"' press xdotool key --window "$1" "${keys[@]}" >/dev/null) ||
        fail "the button brought no request of its own"
    presses_since_open=$((presses_since_open + 1))
    wait_for 10 "the save after the refresh" "$session_dir/stats.out" saved_again
}

# Writes $scratch/stats.json for the status server, with the geometry $1
# ("x, y, width, height") when given.
write_settings() {
    local geometry=${1:+\"geometry\": [$1], }
    printf '{%s"url": "127.0.0.1", "puerto": "%s", "tipo": "Icecast"}' "$geometry" "$status_port" >"$scratch/stats.json"
}

# True when the colour $1, "red green blue" as tests/desktop/picture.py reads
# it, is one a dark title bar has.
dark_colour() {
    local red green blue
    read -r red green blue <<<"$1"
    ((red < 100 && green < 100 && blue < 100))
}

# Writes a place into $scratch/stats.json that no check expects: what a check
# reads after the next save was written by that save.
forget_stored_place() {
    write_settings "11, 11, 111, 111"
}

# True once $scratch/stats.json holds a save of the program's since the place
# was forgotten: a whole file, with another place.
saved_again() {
    local geometry
    geometry=$(stored_geometry 2>/dev/null) && [ "$geometry" != "11 11 111 111" ]
}

# True when $scratch/stats.json stores the geometry $1, "x y width height".
stored_at() {
    [ "$(stored_geometry 2>/dev/null)" = "$1" ]
}

# Prints the geometry stored in $scratch/stats.json: "x y width height".
stored_geometry() {
    /usr/bin/python3 -c "import json; print(*json.load(open('$scratch/stats.json'))['geometry'])"
}

# Starts Xvfb, with a screen of $1 pixels (1024x768 by default), on a display
# number that it picks itself, and exports DISPLAY.
start_xvfb() {
    local screen=${1:-1024x768}
    # -noreset: the server would otherwise reset, and refuse connections for a
    # moment, each time its last client (xdpyinfo, say) disconnects.
    # A file of its own for the display number: a check may start several.
    local display_file
    require_programs Xvfb xdpyinfo
    display_file=$(mktemp "$session_dir/display.XXXXXX")
    Xvfb -displayfd 3 -noreset -screen 0 "${screen}x24" -nolisten tcp 3>"$display_file" >"$display_file.log" 2>&1 &
    session_pids+=($!)
    wait_for 20 "Xvfb's display" "$display_file.log" non_empty "$display_file"
    export DISPLAY=":$(head -n 1 "$display_file")"
    wait_for 20 "a connection to Xvfb's display $DISPLAY" "$display_file.log" display_answers
}

display_answers() {
    xdpyinfo >/dev/null 2>&1
}

# Starts a D-Bus session bus for what the session runs (the desktops' window
# managers look up their settings through it) and exports its address.
start_session_bus() {
    local address_file
    require_programs dbus-daemon
    address_file=$(mktemp "$session_dir/bus.XXXXXX")
    dbus-daemon --session --nofork --print-address=3 3>"$address_file" >"$address_file.log" 2>&1 &
    session_pids+=($!)
    wait_for 20 "the session bus's address" "$address_file.log" non_empty "$address_file"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$address_file")
    export DBUS_SESSION_BUS_ADDRESS
}

# Starts the window manager $1 and waits until it manages windows: openbox (the
# default), or one that a Linux desktop runs on X11: mutter (GNOME), kwin
# (KDE Plasma, with its Breeze decoration) or xfwm4 (Xfce); or mutter-wayland,
# GNOME's Wayland session, where programs without Qt's Wayland platform (Debian
# 12 does not install it with Qt) run on its XWayland. That mutter draws its
# screen, of the display's size, into a window of the display, and DISPLAY
# becomes its XWayland's; $screen_display stays the display whose pixels show
# the screen.
start_window_manager() {
    window_manager=${1:-openbox}
    screen_display=$DISPLAY
    [ "$window_manager" = openbox ] || [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || start_session_bus
    local log="$session_dir/$window_manager.$RANDOM.log" runtime
    # Its own runtime folder, where it leaves its XWayland's key, alone.
    [ "$window_manager" != mutter-wayland ] || runtime=$(mktemp -d "$session_dir/runtime.XXXXXX")
    case $window_manager in
        openbox) require_programs openbox wmctrl ;;
        mutter) require_programs mutter wmctrl ;;
        kwin) require_programs kwin_x11 wmctrl ;;
        xfwm4) require_programs xfwm4 wmctrl ;;
        mutter-wayland) require_programs mutter Xwayland wmctrl ;;
        *) fail "no window manager called $window_manager" ;;
    esac
    # exec: the process started is the window manager itself ($window_manager_pid).
    case $window_manager in
        openbox) exec openbox --sm-disable ;;
        mutter) exec mutter --x11 --replace ;;
        kwin) exec kwin_x11 --replace ;;
        xfwm4) exec xfwm4 --replace ;;
        mutter-wayland)
            XDG_RUNTIME_DIR=$runtime MUTTER_DEBUG_DUMMY_MODE_SPECS=$(screen_size | tr ' ' x) exec mutter --nested --wayland
            ;;
    esac >"$log" 2>&1 &
    window_manager_pid=$!
    session_pids+=($window_manager_pid)
    if [ "$window_manager" = mutter-wayland ]; then
        wait_for 30 "mutter's XWayland display" "$log" grep -qs "Using public X11 display" "$log"
        DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$log")
        wait_for 30 "the key of mutter's XWayland" "$log" xwayland_key_in "$runtime"
        XAUTHORITY=$(compgen -G "$runtime/.mutter-Xwaylandauth.*")
        export XAUTHORITY
    fi
    wait_for 30 "$window_manager managing windows on $DISPLAY" "$log" window_manager_runs
}

# True once mutter has left its XWayland's key in the runtime folder $1.
xwayland_key_in() {
    compgen -G "$1/.mutter-Xwaylandauth.*" >/dev/null
}

window_manager_runs() {
    wmctrl -m >/dev/null 2>&1
}

# Starts $stats in $scratch, environment variables $@ given, waits for its
# window ($monitor, its id) and for the window manager to frame and place it.
open_monitor() {
    first_request=$(($(request_count) + 1)) presses_since_open=0
    (cd "$scratch" && exec env "$@" "$stats") >"$session_dir/stats.out" 2>&1 &
    monitor_pid=$!
    wait_for 20 "the window of stats" "$session_dir/stats.out" window_mapped "$monitor_title"
    wait_for 10 "the window in the window manager's list" "$session_dir/stats.out" client_listed
    monitor=$(window_id "$monitor_title")
    wait_for 10 "a frame that stands still" "$session_dir/stats.out" framed_and_still
}

client_listed() {
    wmctrl -l | grep -qF "$monitor_title"
}

# True once window $monitor has its frame (mutter 48 draws frames in a program
# of its own, after the window appears) and the frame stood still for 0.3 s.
framed_and_still() {
    local before
    [[ $(xprop -id "$monitor" _NET_FRAME_EXTENTS) == *=* ]] || return 1
    before=$(framed_geometry "$monitor")
    sleep 0.3
    [ "$(framed_geometry "$monitor")" = "$before" ]
}

# Closes the window as its close button does, and waits up to 20 s for the
# program to end, with status 0. The stored place is forgotten first, so that
# what a check reads after was written at the close.
close_monitor() {
    local status=0
    forget_stored_place
    wmctrl -c "$monitor_title"
    wait_for 20 "the end of stats after its window was closed" "$session_dir/stats.out" none_alive "$monitor_pid"
    wait "$monitor_pid" || status=$?
    ((status == 0)) || fail "stats ended with status $status: $(tail -n 20 "$session_dir/stats.out")"
}

# Runs the command $2... until it succeeds, for up to $1 seconds; fails after that.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

window_mapped() {
    xwininfo -name "$1" 2>/dev/null | grep -q IsViewable
}

# Waits up to 20 seconds for a window titled $1 to be mapped.
wait_for_window() {
    wait_until 20 window_mapped "$1"
}

# Prints the id of the window titled $1: the one in the window manager's list
# of clients (mutter 48's frames, drawn by a program of their own, bear their
# window's title too), or, without a window manager, the first found.
window_id() {
    local id
    id=$({ wmctrl -l 2>/dev/null || true; } | awk -v title="$1" '{ id = $1; $1 = $2 = $3 = ""; if (substr($0, 4) == title) { print id; exit } }')
    [ -n "$id" ] || id=$(xwininfo -name "$1" | awk '/Window id:/ { print $4 }')
    echo "$id"
}

# True when window $1 is the active one (_NET_ACTIVE_WINDOW).
active_is() {
    [[ $(xprop -root _NET_ACTIVE_WINDOW) == *"$(printf '0x%x' "$1")"* ]]
}

# Prints the window manager's state of window $1 (_NET_WM_STATE).
window_state() {
    xprop -id "$1" _NET_WM_STATE
}

# True when the state of window $1 holds $2 (MAXIMIZED_HORZ, HIDDEN, ...).
in_state() {
    [[ $(window_state "$1") == *"$2"* ]]
}

# Prints the screen's size: "width height".
screen_size() {
    xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p'
}

# Prints "x y width height": the frame that the window manager drew around
# window $1, or the window itself without one.
framed_geometry() {
    local info extents left=0 right=0 top=0 bottom=0
    info=$(xwininfo -id "$1")
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS)
    if [[ $extents =~ =\ ([0-9]+),\ ([0-9]+),\ ([0-9]+),\ ([0-9]+) ]]; then
        left=${BASH_REMATCH[1]} right=${BASH_REMATCH[2]} top=${BASH_REMATCH[3]} bottom=${BASH_REMATCH[4]}
    fi
    awk -v left="$left" -v right="$right" -v top="$top" -v bottom="$bottom" '
        /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { width = $2 } /Height:/ { height = $2 }
        END { print x - left, y - top, left + width + right, top + height + bottom }' <<<"$info"
}

# Prints "x y": the top-left corner of window $1's frame.
frame_position() {
    local x y
    read -r x y _ < <(framed_geometry "$1")
    echo "$x $y"
}
