#!/usr/bin/env bash
# Runs the built `stats` $1 under the X11 window manager $2 (openbox, mutter,
# kwin or xfwm4; see tests/desktop/session.sh) with Xfce's notification
# service, xfce4-notifyd, on the session's bus, against a loopback Icecast
# status whose stream leaves and comes back: two refreshes without the stream
# announce nothing; the third, made by the timer while another window is
# active, sends one notification with the program's name, icon and text, which
# xfce4-notifyd shows as a bubble, and the window demands attention
# (_NET_WM_STATE_DEMANDS_ATTENTION) until it is activated; the refresh that
# finds the stream again sends one more. Leaves the screen with the bubble in
# build/notification-under-$2.png, and the bubble alone in
# build/notification-bubble-under-$2.png.
#
# The notification is read from the bus first; the screen is then taken again
# until the bubble shows its text, up to a deadline counted from when the
# notification went over the bus. xfce4-notifyd takes its settings from an
# xfconfd of the check's own, in which a bubble stays far longer than that
# deadline: by default it fades out 10 s after it shows, a picture of the
# screen takes 1.5 s while a bubble is up, and on a slowed machine the
# pictures came after it. A critical notification stays until it is closed,
# whatever the settings.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
stats=$(realpath "$1")
window_manager=$2
source "$root/tests/desktop/session.sh"

notifyd=/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd
xfconfd=/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd
[[ -x $notifyd ]] || fail "xfce4-notifyd is missing ($notifyd): bash scripts/install-deps.sh test installs it"
[[ -x $xfconfd ]] || fail "xfconfd is missing ($xfconfd): bash scripts/install-deps.sh test installs it"
require_programs dbus-monitor dbus-send xfconf-query xmessage xprop xwininfo import convert
# How long the bubble may take to show its text, counted from when the
# notification went over the bus, and how long xfce4-notifyd keeps it.
bubble_seconds=60
bubble_expiry_seconds=600

# The Notify calls seen on the bus so far, one a line: "app<TAB>icon<TAB>summary<TAB>body".
notify_calls() {
    /usr/bin/python3 - "$session_dir/notify.log" <<'PYTHON'
import re, sys
calls, strings = [], None
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if line.startswith("method call") and "member=Notify" in line:
        strings = []
        calls.append(strings)
    elif strings is not None and line.startswith(" ") and len(strings) < 4:
        found = re.match(r'\s+string "(.*)"$', line)
        if found:
            strings.append(found[1])
    elif not line.startswith(" "):
        strings = None
for call in calls:
    print("\t".join(call))
PYTHON
}

notified() {
    (($(notify_calls | wc -l) >= $1))
}

# When the Notify call $1 (1 for the first) went over the bus, in seconds since 1970.
notify_time() {
    sed -n 's/^method call time=\([0-9.]*\) .*member=Notify$/\1/p' "$session_dir/notify.log" | sed -n "$1p"
}

# The whole seconds from now until $1 seconds after the time $2 (seconds since 1970).
seconds_until() {
    awk -v after="$1" -v since="$2" -v now="$(date +%s.%N)" 'BEGIN { left = since + after - now; print (left > 0 ? int(left) + 1 : 0) }'
}

name_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null |
        grep -q 'boolean true'
}

demands_attention() {
    in_state "$monitor" _NET_WM_STATE_DEMANDS_ATTENTION
}

no_attention_demanded() {
    ! demands_attention
}

# The bubble: xfce4-notifyd's mapped window, as "x y width height".
bubble_geometry() {
    local id
    for id in $(xwininfo -root -tree | awk '/"xfce4-notifyd"/ { print $1 }'); do
        xwininfo -id "$id" | grep -q IsViewable || continue
        xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
            /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
        return
    done
    return 1
}

start_status_server
serve_stream on
start_xvfb 1280x800
start_session_bus
# The settings of the check's own, before anything on the bus starts the
# user's: xfwm4 reads its settings from xfconfd too.
config="$session_dir/config/xfce4/xfconf/xfce-perchannel-xml"
mkdir -p "$config"
cat >"$config/xfce4-notifyd.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-notifyd" version="1.0">
  <property name="expire-timeout" type="int" value="$bubble_expiry_seconds"/>
</channel>
XML
XDG_CONFIG_HOME="$session_dir/config" "$xfconfd" >"$session_dir/xfconfd.log" 2>&1 &
session_pids+=($!)
wait_for 20 "xfconfd on the session bus" "$session_dir/xfconfd.log" name_owned org.xfce.Xfconf
expiry=$(xfconf-query -c xfce4-notifyd -p /expire-timeout 2>&1) || true
[ "$expiry" = "$bubble_expiry_seconds" ] || fail "xfconfd gives xfce4-notifyd an expiry of '$expiry', not the check's"
start_window_manager "$window_manager"
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
    "type='signal',interface='org.freedesktop.Notifications',member='NotificationClosed'" \
    >"$session_dir/notify.log" 2>&1 &
session_pids+=($!)
# The program's icon where the package installs it, in the icon theme's folders.
mkdir -p "$session_dir/share/icons/hicolor/256x256/apps"
cp "$root/packaging/com.quentova.stats.png" "$session_dir/share/icons/hicolor/256x256/apps/"
XDG_DATA_DIRS="$session_dir/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" "$notifyd" >"$session_dir/notifyd.log" 2>&1 &
session_pids+=($!)
wait_for 20 "xfce4-notifyd on the session bus" "$session_dir/notifyd.log" name_owned org.freedesktop.Notifications

open_monitor
serve_stream off
press_refresh "$monitor"
press_refresh "$monitor"
sleep 1
! notified 1 || fail "two refreshes without the stream were announced: $(notify_calls)"

# The third refresh is the timer's, while another window is active and covers part of it.
xmessage -title "Otra ventana" "Otra ventana" >"$session_dir/xmessage.log" 2>&1 &
session_pids+=($!)
wait_for 20 "the other window" "$session_dir/xmessage.log" window_mapped "Otra ventana"
other=$(window_id "Otra ventana")
# Over part of the window: mutter marks no window that is in full view.
read -r monitor_x monitor_y _ < <(framed_geometry "$monitor")
wmctrl -r "Otra ventana" -e "0,$((monitor_x + 40)),$((monitor_y + 40)),300,200"
wmctrl -a "Otra ventana"
wait_for 10 "the other window active" "$session_dir/xmessage.log" active_is "$other"
wait_for 20 "the off-air notification" "$session_dir/stats.out" notified 1
expected_app=$'Monitor Streaming QUENTOVA\tcom.quentova.stats\tTransmisión caída'
off_air=$(notify_calls | head -n 1)
[[ $off_air == "$expected_app"$'\t'"127.0.0.1:$status_port responde, pero sin transmisión desde las "[0-2][0-9]:[0-5][0-9]. ]] ||
    fail "the off-air notification was: $off_air"
wait_for 10 "_NET_WM_STATE_DEMANDS_ATTENTION on the window" "$session_dir/stats.out" demands_attention
# The bubble is mapped, then drawn, and fades in: the screen is taken until its
# text is drawn, where the bubble is at that moment.
picture="$root/build/notification-under-$window_manager.png"
x='' y='' width='' height=''
bubble_drawn() {
    local bubble
    bubble=$(bubble_geometry) || {
        echo "no bubble of xfce4-notifyd's on the screen" >"$session_dir/bubble"
        return 1
    }
    read -r x y width height <<<"$bubble"
    timeout 20 import -window root "$picture" || {
        echo "no picture of the screen" >"$session_dir/bubble"
        return 1
    }
    /usr/bin/python3 "$root/tests/desktop/picture.py" bubble "$picture" "$x" "$y" "$width" "$height" \
        >"$session_dir/bubble" 2>&1
}
sent=$(notify_time 1)
[[ -n $sent ]] || fail "dbus-monitor gave no time for the off-air notification: $(head -n 5 "$session_dir/notify.log")"
if ! wait_until "$(seconds_until "$bubble_seconds" "$sent")" bubble_drawn; then
    closed=$(grep -c 'member=NotificationClosed' "$session_dir/notify.log") || true
    fail "no bubble with text within $bubble_seconds s of the notification (last seen at $x,$y, ${width}x$height;" \
        "notifications closed by then: $closed): $(cat "$session_dir/bubble")"
fi
colours=$(cat "$session_dir/bubble")
convert "$picture" -crop "${width}x$height+$x+$y" +repage \
    "$root/build/notification-bubble-under-$window_manager.png"
echo "ok: under $window_manager, the third refresh without the stream sent one notification, shown by xfce4-notifyd at $x,$y (${width}x$height, $colours colours), and the window demands attention; screenshot: build/notification-under-$window_manager.png"

wmctrl -a "$monitor_title"
wait_for 10 "the window active" "$session_dir/stats.out" active_is "$monitor"
wait_for 10 "the attention request cleared once the window is active" "$session_dir/stats.out" no_attention_demanded
# The return is the timer's refresh too: a press after several ticks cannot be
# told from one (press.py reckons the ticks from the first request).
serve_stream on
wait_for 20 "the notification of the return" "$session_dir/stats.out" notified 2
back=$(notify_calls | sed -n 2p)
[[ $back == $'Monitor Streaming QUENTOVA\tcom.quentova.stats\tTransmisión restablecida\t'"127.0.0.1:$status_port vuelve a emitir tras "*" sin señal." ]] ||
    fail "the notification of the return was: $back"
(($(notify_calls | wc -l) == 2)) || fail "more than two notifications: $(notify_calls)"
close_monitor
echo "ok: under $window_manager, activated, the window demands attention no more; the return sent one notification: ${back##*$'\t'}"
