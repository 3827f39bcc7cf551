# Sourced by the Windows check after tests/desktop/session.sh: Wine, its
# prefixes, and the program from the zip started and closed in a prefix.
# Every Wine server started here is stopped when the sourcing script exits.

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[[ -x $wine && -x $wineserver ]] || fail "Wine is missing ($wine, $wineserver): bash scripts/install-deps.sh windows installs it"
require_programs unzip script wmctrl xdotool xprop xmessage import convert
export WINEDEBUG=-all
# No prompts to install Wine's Mono and Gecko, which nothing here uses, and no
# menu entries on the Linux desktop for the installer's shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

prefixes=()
stop_wine() {
    for prefix in "${prefixes[@]}"; do WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true; done
}
trap 'stop_wine; end_session' EXIT

# Waits, for up to 2 minutes, until Wine's server has ended with the last
# program of the prefix.
wine_settle() {
    timeout 120 "$wineserver" -w || fail "Wine's server of $WINEPREFIX did not end within 120 s"
}

# A new, empty Wine prefix in the session folder, made the current one.
new_wine_prefix() {
    export WINEPREFIX="$session_dir/$1"
    prefixes+=("$WINEPREFIX")
    timeout 300 "$wine" wineboot --init >/dev/null 2>&1
    wine_settle
}

# A Unix path as Windows programs under Wine see it.
windows_path() {
    local path="Z:$1"
    echo "${path//\//\\}"
}

# A Windows folder as Wine's Unix path.
unix_path() {
    timeout 300 "$wine" winepath -u "$1" 2>/dev/null
}

# The value of a Windows environment variable, such as APPDATA.
windows_variable() {
    timeout 300 "$wine" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'
}

# Prints the WINEPATH that finds the DLLs the programs of the Windows build
# folder $1 load: Qt's, libcurl's, SQLite's and the MinGW runtime's.
windows_dll_path() {
    local dir path=""
    while read -r dir; do path+="$(windows_path "$dir");"; done <"$1/dll-dirs.txt"
    echo "$path"
}

# Starts C:\$name\$1 in the working folder $scratch; its standard output goes
# to $session_dir/$1.out and Wine's log of loaded DLLs to $session_dir/$1.err.
open_program() {
    program=$1
    first_request=$(($(request_count) + 1)) presses_since_open=0
    (cd "$scratch" && WINEDEBUG=+loaddll exec "$wine" "C:\\$name\\$program") \
        >"$session_dir/$program.out" 2>"$session_dir/$program.err" &
    program_pid=$!
    wait_for 60 "the window of $program" "$session_dir/$program.err" window_mapped "$monitor_title"
}

# Closes the window as its close button does; the program must end, within
# 30 s, with status 0.
close_program() {
    wmctrl -c "$monitor_title"
    local status=0
    wait_for 30 "the end of $program after its window was closed" "$session_dir/$program.err" none_alive "$program_pid"
    wait "$program_pid" || status=$?
    ((status == 0)) || fail "$program ended with status $status: $(tail -n 20 "$session_dir/$program.err")"
}
