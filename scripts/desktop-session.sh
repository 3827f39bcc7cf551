# Sourced by the scripts that start the monitor for real: a loopback Icecast
# status document for it to read, an Xvfb display, and a wait for a window.
# Everything started here is stopped when the sourcing script exits.

session_dir=$(mktemp -d)
session_pids=()
end_session() {
    for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$session_dir"
}
trap end_session EXIT

# Serves status-json.xsl on 127.0.0.1 and writes a settings file (named after
# `program_name`, stats by default) pointing at it into directory $1.
start_status_server() {
    local directory=$1 program_name=${2:-stats} port
    mkdir -p "$session_dir/www"
    printf '%s' '{"icestats":{"source":{"listeners":27,"max_listeners":100,"server_start":"Tue, 15 Dec 2026 06:00:00 +0000","title":"Manu Chao &#8211; Me gustas t&#250;"}}}' \
        >"$session_dir/www/status-json.xsl"
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$session_dir/www" >/dev/null 2>&1 &
    session_pids+=($!)
    printf '{"url": "127.0.0.1", "puerto": "%s", "tipo": "Icecast"}' "$port" >"$directory/$program_name.json"
    until /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null; do sleep 0.05; done
}

# Starts Xvfb on a display number that it picks itself, and exports DISPLAY.
start_xvfb() {
    # -noreset: the server would otherwise reset, and refuse connections for a
    # moment, each time its last client (xdpyinfo, say) disconnects.
    Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$session_dir/display" >/dev/null 2>&1 &
    session_pids+=($!)
    until [ -s "$session_dir/display" ]; do sleep 0.05; done
    export DISPLAY=":$(head -n 1 "$session_dir/display")"
    until xdpyinfo >/dev/null 2>&1; do sleep 0.05; done
}

# Waits up to $2 seconds (20 by default) for a window titled $1 to be mapped.
wait_for_window() {
    local title=$1 deadline=$((SECONDS + ${2:-20}))
    until xwininfo -name "$title" 2>/dev/null | grep -q IsViewable; do
        ((SECONDS < deadline)) || return 1
        sleep 0.002
    done
}
