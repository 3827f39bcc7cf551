# Part of tests/checks/windows-check.sh, sourced by it: the window's place when
# it is maximized or minimized, and its dark title bar.

echo "== the window's place and frame"
# Moves the window as its user does, its frame to $1 $2 (gravity 1: the
# frame's corner, whatever gravity Wine gives the window).
move_program_window() {
    wmctrl -r "$monitor_title" -e "1,$1,$2,-1,-1"
    wait_until 10 frame_at_position "$1 $2" ||
        fail "the window manager moved the window to $(frame_position "$window"), not to $1 $2"
    sleep 1
}

frame_at_position() {
    [ "$(frame_position "$window")" = "$1" ]
}

# Each time moved by its user first, so that what is stored differs from what
# the check wrote, and the move stored by a refresh (Wine reckons the frame
# otherwise than the X server shows it); the file is given a place no check
# expects before the close, so that what is read after it was written by the
# close, which must store the same normal window.
serve_first_status # the program's part left a bad answer to serve
write_settings "200, 150, 450, 520"
open_program stats.exe
sleep 2
window=$(window_id "$monitor_title")
move_program_window 240 170
press_refresh "$window"
moved=$(stored_geometry)
[ "$moved" != "200 150 450 520" ] || fail "a refresh after a move stored the old place"
wmctrl -r "$monitor_title" -b add,maximized_vert,maximized_horz
wait_until 10 in_state "$window" MAXIMIZED_HORZ || fail "the window was not maximized"
press_refresh "$window"
in_state "$window" MAXIMIZED_HORZ || fail "a refresh un-maximized the window: $(window_state "$window")"
forget_stored_place
close_program
[ "$(stored_geometry)" = "$moved" ] || fail "closing while maximized stored $(stored_geometry), not $moved"
open_program stats.exe
sleep 2
window=$(window_id "$monitor_title")
move_program_window 220 160
press_refresh "$window"
moved=$(stored_geometry)
xdotool windowminimize "$window"
wait_until 10 in_state "$window" HIDDEN || fail "the window was not minimized"
sleep 1
forget_stored_place
close_program
[ "$(stored_geometry)" = "$moved" ] || fail "closing while minimized stored $(stored_geometry), not $moved"
echo "ok: moved, then maximized, the window stays so through a refresh; closed maximized or minimized, it stores its normal place"

# What the window asks the Desktop Window Manager for, logged by a stand-in
# dwmapi.dll beside the program (Wine's relay trace shows no values): its last
# word on immersive dark mode (20, or 19 before Windows 10 20H1) must be 1,
# after Qt's own 0, and stay 1 when the apps' theme switches to dark and to light.
cp "$build/tests/windows/dwmapi.dll" "$program_dir/"
export DWM_SPY_LOG="$session_dir/dwm.log"
# Prints the values that the window, named by its title once Qt has given it
# one, set for attribute $1, in order.
dark_modes() {
    awk -F'\t' -v title="$monitor_title" -v attribute="$1" '
        $2 == title { window = $1 }
        { windows[NR] = $1; attributes[NR] = $3; values[NR] = $4 }
        END { for (line = 1; line <= NR; ++line) if (windows[line] == window && attributes[line] == attribute) print values[line] }' \
        "$DWM_SPY_LOG" 2>/dev/null
}
dark_frame_kept() {
    [ "$(dark_modes "$1" | tail -n 1)" = 1 ]
}
# True once attribute $1 was set more than $2 times.
set_again() {
    (($(dark_modes "$1" | wc -l) > $2))
}
for windows in 20H1 before-20H1; do
    attribute=20
    [[ $windows == 20H1 ]] || attribute=19
    rm -f "$DWM_SPY_LOG"
    if [[ $windows == before-20H1 ]]; then export DWM_SPY_BEFORE_20H1=1; fi
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;dwmapi=n" open_program stats.exe
    wait_until 10 dark_frame_kept "$attribute" ||
        fail "on Windows $windows the window set dark mode to: $(dark_modes "$attribute" | xargs)"
    [ "$(dark_modes "$attribute" | head -n 1)" = 0 ] || fail "Qt set no dark mode of its own to win over"
    for theme in dark light; do
        # The switch must reach the window: Qt resets the attribute, and the window sets it again.
        settings_before=$(dark_modes "$attribute" | wc -l)
        timeout 300 "$wine" "$build/tests/windows/theme_switch.exe" "$theme"
        wait_until 10 set_again "$attribute" "$settings_before" ||
            fail "on Windows $windows, a switch to the $theme theme set nothing: $(dark_modes "$attribute" | xargs)"
        sleep 1
        dark_frame_kept "$attribute" ||
            fail "on Windows $windows, after a switch to the $theme theme, the window set: $(dark_modes "$attribute" | xargs)"
    done
    resets=$(dark_modes "$attribute" | grep -c '^0$' || true)
    close_program
    unset DWM_SPY_BEFORE_20H1
    echo "ok: on Windows $windows the window asks for a dark title bar (attribute $attribute), and keeps it through two switches of the theme, over $resets settings of 0 by Qt"
done
rm "$program_dir/dwmapi.dll"
unset DWM_SPY_LOG
