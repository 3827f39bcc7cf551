# Part of tests/checks/windows-check.sh, sourced by it: the program at 125 %, 150 % and 200 %
# display scaling.

echo "== at 125 %, 150 % and 200 % display scaling"
# Windows' display scaling as its Settings set it: the DPI in LogPixels, taken
# by the programs started once Wine's server has restarted.
set_scaling() {
    timeout 300 "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$((96 * $1 / 100))" /f >/dev/null 2>&1
    "$wineserver" -k
    wine_settle
}

# The card's height in the window's own pixels, in a picture of the window
# taken at $2 percent; a card without text fails (tests/desktop/picture.py).
card_height() {
    /usr/bin/python3 "$root/tests/desktop/picture.py" card "$1" "$2"
}

# Opens and closes the program three times at $1 percent on the current
# display; the stored geometry must stay $2, the window with its frame must
# lie within the screen, and the card's height is printed. Leaves a picture of
# the window in $session_dir/scaled-$1.png.
three_restarts() {
    local percent=$1 geometry=$2 run screen_width screen_height id x y width height
    read -r screen_width screen_height < <(screen_size)
    write_settings "$geometry"
    for run in 1 2 3; do
        open_program stats.exe
        sleep 2
        id=$(window_id "$monitor_title")
        [ -n "$id" ] || fail "at $percent %, run $run: no window to read"
        framed_geometry "$id" >"$session_dir/frame"
        read -r x y width height <"$session_dir/frame"
        ((width > 0 && height > 0)) || fail "at $percent %, run $run: the window's frame could not be read"
        rm -f "$session_dir/scaled-$percent.png"
        import -window "$id" "$session_dir/scaled-$percent.png" || fail "at $percent %, run $run: no picture of the window"
        ((run > 1)) || import -frame -window "$id" "$session_dir/scaled-$percent-framed.png" ||
            fail "at $percent %: no picture of the window with its frame"
        forget_stored_place
        close_program
        ((x >= 0 && y >= 0 && x + width <= screen_width && y + height <= screen_height)) ||
            fail "at $percent % on ${screen_width}x$screen_height, run $run: the frame, $x,$y ${width}x$height, lies outside the screen"
        [ "$(stored_geometry)" = "${geometry//,/}" ] ||
            fail "at $percent % on ${screen_width}x$screen_height, run $run: the stored geometry became $(stored_geometry), not $geometry"
    done
    card_height "$session_dir/scaled-$percent.png" "$percent"
}

# At 100 %, the place and size the window takes with this card, kept from then on.
# Wine's server restarts with each new display, whose screen it then reads.
serve_first_status
start_xvfb 1280x800
start_window_manager
set_scaling 100
write_settings "200, 200, 450, 520"
open_program stats.exe
sleep 2
close_program
geometry=$(stored_geometry | tr ' ' ',' | sed 's/,/, /g')
card_at_100=$(three_restarts 100 "$geometry")
# Five lines of text, one of them wrapped, in an 11-pt font.
((card_at_100 >= 120)) || fail "at 100 % the card is only $card_at_100 px high"
echo "ok: at 100 %, three restarts keep $geometry; the card is $card_at_100 px high"

# check_scaling PERCENT SCREEN: the card no taller than at 100 %; on a screen
# large enough for the whole window, as tall.
check_scaling() {
    local percent=$1 card
    set_scaling "$percent"
    card=$(three_restarts "$percent" "$geometry")
    ((card * 100 <= card_at_100 * 110)) || fail "at $percent % on $2 the card is $card px high, against $card_at_100 at 100 %"
    if [[ $2 == large ]]; then
        ((card * 100 >= card_at_100 * 90)) || fail "at $percent % on a large screen the card is $card px high, against $card_at_100"
    fi
    echo "ok: at $percent % on a $2 screen ($(screen_size | tr ' ' x)), three restarts keep $geometry; the card is $card px high"
}
check_scaling 125 small
check_scaling 150 small
start_xvfb 1920x1080
start_window_manager
check_scaling 125 large
check_scaling 150 large
cp "$session_dir/scaled-150-framed.png" "$build/window-under-wine-150.png"
start_xvfb 2560x1600
start_window_manager
check_scaling 200 large
set_scaling 100
