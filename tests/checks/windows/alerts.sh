# Part of tests/checks/windows-check.sh, sourced by it: the notification-area
# icon, and the announcements of a stream that goes off air and comes back.

echo "== the notification-area icon and the off-air announcements"
# What the program asks of the notification area and the taskbar, logged by a
# stand-in wtsapi32.dll beside it (tests/windows/tray_spy.c), which records
# each Shell_NotifyIconW and FlashWindowEx call of Qt's windows platform with
# its texts and flags: what Wine's traces do not show.
cp "$build/tests/windows/wtsapi32.dll" "$program_dir/"
export TRAY_SPY_LOG="$session_dir/tray.log"
server="127.0.0.1:$status_port"

# The calls logged, one a line: "added<TAB>result", "deleted", "shown" or
# "hidden", "tooltip<TAB>text", "message<TAB>title<TAB>text" or
# "flash<TAB>window title<TAB>flags"; anything else the stand-in wrote as it is.
tray_calls() {
    awk -F'\t' '
        $1 == "notify" && $2 == 0 { print "added\t" $7 }
        $1 == "notify" && $2 == 2 { print "deleted" }
        $1 == "notify" && $11 != "" { print $11 }
        $1 == "notify" && $4 != "" { print "tooltip\t" $4 }
        $1 == "notify" && $5 != "" { print "message\t" $5 "\t" $6 }
        $1 == "flash" { print "flash\t" $2 "\t" $3 }
        $1 != "notify" && $1 != "flash" { print }' "$TRAY_SPY_LOG" 2>/dev/null
}

messages() {
    tray_calls | grep $'^message\t' || true
}

# The message $1, as "title: text".
shown() {
    local text=${1#message$'\t'}
    echo "${text/$'\t'/: }"
}

# True once a message titled $1 was shown.
message_shown() {
    messages | grep $'^message\t'"$1"$'\t' >/dev/null
}

# True when the icon was added and the last word on whether it is hidden is "shown".
icon_shown() {
    tray_calls | grep $'^added\t' >/dev/null && [ "$(tray_calls | grep -x -e shown -e hidden | tail -n 1)" = shown ]
}

# True when the tooltip last set is $1.
tooltip_is() {
    [ "$(tray_calls | awk -F'\t' '$1 == "tooltip" { tooltip = $2 } END { print tooltip }')" = "$1" ]
}

# True once the message titled $1 was followed by a FlashWindowEx call with
# the flags $2: 0x2 (FLASHW_TRAY) asks for attention, 0 (FLASHW_STOP) stops.
flashed_after() {
    tray_calls | awk -F'\t' -v title="$1" -v flags="$2" '$1 == "message" && $2 == title { seen = 1 }
        seen && $1 == "flash" && $3 == flags { found = 1 } END { exit !found }'
}

# True while the status server holds the answer to request $1 (tests/desktop/status_server.py).
holding_request() {
    [ -e "$session_dir/waiting" ] && (($(request_count) == $1 - 1))
}

serve_stream on
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;wtsapi32=n" open_program stats.exe
wait_for 30 "the icon shown in the notification area" "$TRAY_SPY_LOG" icon_shown
[ "$(tray_calls | grep $'^added\t')" = $'added\t1' ] ||
    fail "the icon was not added to the notification area once: $(tray_calls | grep $'^added\t' | xargs)"
tooltip_on_air="Monitor Streaming QUENTOVA\\n$server: 27 oyentes"
wait_for 10 "the icon's tooltip with the listeners" "$TRAY_SPY_LOG" tooltip_is "$tooltip_on_air"
echo "ok: the icon is in the notification area, its tooltip: Monitor Streaming QUENTOVA / $server: 27 oyentes"

# Another window is active, so that the monitor asks for attention: Wine takes
# no keys sent to a window that is not active, so the timer makes the refreshes.
xmessage -title "Otra ventana" "Otra ventana" >"$session_dir/xmessage.log" 2>&1 &
other_window_pid=$!
session_pids+=($other_window_pid)
wait_for 20 "the other window" "$session_dir/xmessage.log" window_mapped "Otra ventana"
wmctrl -a "Otra ventana"
# Each answer off air is held for 2 s, while the program waits for it, having
# done all it does after the refreshes before.
first_off_air=$(($(request_count) + 1))
serve_stream off
before=$(date +%H:%M)
echo 2 >"$session_dir/delay"
for refresh in 1 2 3; do
    request=$((first_off_air + refresh - 1))
    wait_for 20 "refresh $refresh without the stream" "$session_dir/status-server.log" holding_request "$request"
    ((refresh > 1)) || after=$(date +%H:%M)
    [ -z "$(messages)" ] || fail "$((refresh - 1)) refreshes without the stream were announced: $(messages)"
    wait_for 10 "the answer to refresh $refresh" "$session_dir/status-server.log" answered "$request"
done
rm "$session_dir/delay"
wait_for 10 "the off-air message" "$TRAY_SPY_LOG" message_shown "Transmisión caída"
off_air=$(messages)
since=$before
[[ $off_air == *" $after." ]] && since=$after
[ "$off_air" = $'message\tTransmisión caída\t'"$server responde, pero sin transmisión desde las $since." ] ||
    fail "the off-air message was: $off_air (the first refresh without the stream came at $before to $after)"
tooltip_is "Monitor Streaming QUENTOVA\\n$server: sin transmisión" ||
    fail "the tooltip off air was: $(tray_calls | grep $'^tooltip\t' | tail -n 1)"
wait_for 10 "a request for attention after the off-air message" "$TRAY_SPY_LOG" flashed_after "Transmisión caída" 0x2
[ -z "$(tray_calls | awk '/^message/ { shown = 1 } !shown && /^flash/')" ] ||
    fail "the window asked for attention before the off-air message: $(tray_calls | grep $'^flash\t' | xargs)"
flash=$(tray_calls | grep -m1 $'^flash\t')
[ "$flash" = $'flash\tMonitor Streaming QUENTOVA\t0x2' ] || fail "the request for attention was: $flash"
echo "ok: the third refresh without the stream showed the message \"$(shown "$off_air")\", then the taskbar entry flashes (FLASHW_TRAY)"

# Qt asks for attention once until the window is activated, which stops it.
wmctrl -a "$monitor_title"
wait_for 10 "the end of the request for attention once the window is active" "$TRAY_SPY_LOG" \
    flashed_after "Transmisión caída" 0x0
wmctrl -a "Otra ventana"
serve_stream on
wait_for 20 "the message of the return" "$TRAY_SPY_LOG" message_shown "Transmisión restablecida"
back=$(messages | tail -n 1)
[[ $back =~ ^message$'\t'"Transmisión restablecida"$'\t'"$server vuelve a emitir tras "[0-9]+\ (s|min)" sin señal."$ ]] ||
    fail "the message of the return was: $back"
(($(messages | wc -l) == 2)) || fail "more than two messages: $(messages)"
wait_for 10 "a request for attention after the message of the return" "$TRAY_SPY_LOG" \
    flashed_after "Transmisión restablecida" 0x2
wait_for 10 "the tooltip with the listeners again" "$TRAY_SPY_LOG" tooltip_is "$tooltip_on_air"
echo "ok: activated, the window stopped asking for attention; the return showed \"$(shown "$back")\" and asked again"

# A click on the icon, as the shell sends it, brings the window back from the
# taskbar as it was: maximized, then minimized, it comes back maximized and active.
window=$(window_id "$monitor_title")
wmctrl -r "$monitor_title" -b add,maximized_vert,maximized_horz
wait_for 10 "the window maximized" "$session_dir/stats.exe.err" in_state "$window" MAXIMIZED_HORZ
xdotool windowminimize "$window"
wait_for 10 "the window minimized" "$session_dir/stats.exe.err" in_state "$window" HIDDEN
# The window, id and callback message that the program gave for its icon's clicks.
read -r icon_window icon_id icon_message < <(awk -F'\t' '$1 == "notify" && $2 == 0 { print $8, $9, $10; exit }' \
    "$TRAY_SPY_LOG")
timeout 60 "$wine" "$build/tests/windows/tray_click.exe" "$icon_window" "$icon_id" "$icon_message" ||
    fail "tray_click.exe could not post the click to window $icon_window"
wait_for 10 "the window active after a click on its icon" "$session_dir/stats.exe.err" active_is "$window"
! in_state "$window" HIDDEN || fail "after a click on its icon the window is still minimized: $(window_state "$window")"
in_state "$window" MAXIMIZED_HORZ || fail "a click on its icon un-maximized the window: $(window_state "$window")"
echo "ok: a click on the icon brings the minimized window back maximized, and active"

[ -z "$(tray_calls | grep -x deleted)" ] && icon_shown || fail "the icon left the notification area while the program ran"
close_program
[ "$(tray_calls | tail -n 1)" = deleted ] || fail "the icon stayed in the notification area after the program ended"
echo "ok: the icon stayed in the notification area until the program ended"
kill "$other_window_pid"
wait_for 10 "the end of the other window" "$session_dir/xmessage.log" none_alive "$other_window_pid"
rm "$program_dir/wtsapi32.dll"
unset TRAY_SPY_LOG
serve_first_status
