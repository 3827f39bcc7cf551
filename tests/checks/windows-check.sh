#!/usr/bin/env bash
# Runs the Windows build (scripts/windows-build.sh) under Wine:
# - the GoogleTest suite, through ctest, in a Wine prefix of its own;
# - the program from its zip, unpacked into a new Wine prefix with nothing else
#   on its PATH, on an Xvfb display under openbox, with the host's fonts
#   (Noto Color Emoji among them) and Symbola visible to it. It must open its
#   window, send its User-Agent to a loopback Icecast status server, draw the
#   card and keep running, write stats.json in the working folder in the exact
#   layout (CR LF line ends), print "Error detallado: " on the standard output
#   it was started with once the server answers badly, load exactly the DLLs
#   its folder holds, and save and end with status 0 when the window manager
#   closes it; a renamed copy keeps its own settings file;
# - the same program at 125 %, 150 % and 200 % display scaling, on screens of
#   several sizes: three restarts keep the stored geometry and the window within
#   the screen, and the card is no taller than at 100 %;
# - its resources and notices, and, when signing is set up, its signatures;
# - the installer, in a new prefix, from a silent install to a silent uninstall.
# Leaves screenshots of the window, at 100 % and at 150 %, in build-windows/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"
build="$root/build-windows"
version=$(project_version "$build")
name=quentova-stats-$version-windows-x64
source "$root/tests/desktop/session.sh"

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
export WINEDEBUG=-all
# No prompts to install Wine's Mono and Gecko, which nothing here uses, and no
# menu entries on the Linux desktop for the installer's shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

prefixes=()
stop_wine() {
    for prefix in "${prefixes[@]}"; do WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true; done
}
trap 'stop_wine; end_session' EXIT

# A new, empty Wine prefix in the session folder, made the current one.
new_wine_prefix() {
    export WINEPREFIX="$session_dir/$1"
    prefixes+=("$WINEPREFIX")
    "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w
}

# A Unix path as Windows programs under Wine see it.
windows_path() {
    local path="Z:$1"
    echo "${path//\//\\}"
}

echo "== the test suite under Wine"
new_wine_prefix tests
dll_path=""
while read -r dir; do dll_path+="$(windows_path "$dir");"; done <"$build/dll-dirs.txt"
export WINEPATH=$dll_path
# One program alone first: parallel first starts in a new prefix were seen to
# stall for minutes.
"$wine" "$build/tests/test_readers.exe" --gtest_list_tests >/dev/null
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
unset WINEPATH

echo "== the program from its zip"
new_wine_prefix desktop
unzip -q "$build/$name.zip" -d "$WINEPREFIX/drive_c"
program_dir="$WINEPREFIX/drive_c/$name"
# An outline emoji font that Wine can draw, Debian's Symbola, made visible to
# this prefix only: unpacked from its package, not installed on the machine.
(cd "$session_dir" && apt-get download -qq -o APT::Sandbox::User=root fonts-symbola &&
    dpkg-deb -x fonts-symbola_*.deb symbola)
find "$session_dir/symbola" -name 'Symbola*.ttf' -exec cp {} "$WINEPREFIX/drive_c/windows/Fonts/" \;
# Windows' own fonts, which the window asks for, drawn with the closest of the host's.
"$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Segoe UI" /d "DejaVu Sans" /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Consolas" /d "DejaVu Sans Mono" /f >/dev/null 2>&1

start_status_server
start_xvfb
start_window_manager

# Starts C:\$name\$1 in the working folder $scratch; its standard output goes
# to $session_dir/$1.out and Wine's log of loaded DLLs to $session_dir/$1.err.
open_program() {
    program=$1
    (cd "$scratch" && WINEDEBUG=+loaddll exec "$wine" "C:\\$name\\$program") \
        >"$session_dir/$program.out" 2>"$session_dir/$program.err" &
    program_pid=$!
    wait_until 60 window_mapped "$monitor_title" ||
        fail "$program opened no window: $(tail -n 20 "$session_dir/$program.err")"
}

# Closes the window as its close button does; the program must end with status 0.
close_program() {
    wmctrl -c "$monitor_title"
    local status=0
    wait "$program_pid" || status=$?
    ((status == 0)) || fail "$program ended with status $status: $(tail -n 20 "$session_dir/$program.err")"
}


diagnostic_printed() {
    grep -q "^Error detallado: " "$session_dir/$program.out"
}

open_program stats.exe
wait_until 30 answered 1 || fail "stats.exe asked the status server nothing"
user_agent=$(head -n1 "$session_dir/user-agents")
[ "$user_agent" = "Mozilla/5.0 (Windows NT 10.0; Win64; x64)" ] || fail "the request's User-Agent was '$user_agent'"
sleep 2
kill -0 "$program_pid" 2>/dev/null || fail "stats.exe ended after drawing the card: $(tail -n 20 "$session_dir/stats.exe.err")"
import -frame -window "$(window_id "$monitor_title")" "$build/window-under-wine.png"
echo "ok: the window opens, asks with its User-Agent and draws the card; screenshot: $build/window-under-wine.png"

/usr/bin/python3 - "$scratch/stats.json" <<'PYTHON' || fail "stats.json is not in the exact layout: $(od -c "$scratch/stats.json" | head)"
import json, sys
written = open(sys.argv[1], "rb").read()
settings = json.loads(written)
assert list(settings) == ["geometry", "url", "puerto", "tipo"], list(settings)
expected = json.dumps(settings, indent=4, ensure_ascii=False).replace("\n", "\r\n").encode()
sys.exit(0 if written == expected else 1)
PYTHON
echo "ok: stats.json is written in the working folder, with CR LF line ends"

printf 'not a status document' >"$session_dir/www/status-json.xsl"
wait_until 30 diagnostic_printed || fail "no 'Error detallado: ' line on standard output after a bad answer"
echo "ok: a bad answer prints: $(grep -m1 '^Error detallado: ' "$session_dir/stats.exe.out")"
close_program
echo "ok: closed by the window manager, stats.exe ends with status 0"

# The DLLs Wine loaded from the program's folder are exactly those the folder holds.
loaded=$(/usr/bin/python3 - "$session_dir/stats.exe.err" "$name" <<'PYTHON'
import re, sys
log, folder = open(sys.argv[1], errors="replace").read(), sys.argv[2]
paths = {path.replace("\\\\", "/") for path in re.findall(r'Loaded L"([^"]+)"', log)}
prefix = ("C:/" + folder + "/").lower()
print("\n".join(sorted(path[3:] for path in paths if path.lower().startswith(prefix) and path.lower().endswith(".dll"))))
PYTHON
)
shipped=$(cd "$WINEPREFIX/drive_c" && find "$name" -name '*.dll' | sort)
[ "$loaded" = "$shipped" ] || fail "loaded DLLs differ from the shipped ones: $(diff <(echo "$loaded") <(echo "$shipped"))"
echo "ok: the program loads each of its $(wc -l <<<"$shipped") DLLs and no other from its folder"

# The renamed copy reads its own file, which points it at the status server too.
cp "$program_dir/stats.exe" "$program_dir/Monitor.Beta.exe"
printf '{"url": "127.0.0.1", "puerto": "%s", "tipo": "Icecast"}' "$status_port" >"$scratch/Monitor.Beta.json"
cp "$scratch/stats.json" "$session_dir/stats.json.before"
open_program Monitor.Beta.exe
close_program
grep -q '"geometry"' "$scratch/Monitor.Beta.json" || fail "Monitor.Beta.exe did not save Monitor.Beta.json"
cmp -s "$scratch/stats.json" "$session_dir/stats.json.before" || fail "Monitor.Beta.exe changed stats.json"
echo "ok: a renamed copy keeps Monitor.Beta.json"

echo "== at 125 %, 150 % and 200 % display scaling"
# Windows' display scaling as its Settings set it: the DPI in LogPixels, taken
# by the programs started once Wine's server has restarted.
set_scaling() {
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$((96 * $1 / 100))" /f >/dev/null 2>&1
    "$wineserver" -k
    "$wineserver" -w
}

# The card's height in the window's own pixels: the longest run of its colour,
# #1e1e1e, down a line just inside its left edge, in a picture of the window
# taken at $2 percent.
card_height() {
    /usr/bin/python3 - "$1" "$2" <<'PYTHON'
import re, subprocess, sys
picture = subprocess.run(["convert", sys.argv[1], "ppm:-"], capture_output=True, check=True).stdout
header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", picture)
width, height = int(header[1]), int(header[2])
pixels, scale = picture[header.end():], int(sys.argv[2]) / 100
column = round(20 * scale)
longest = run = 0
for row in range(height):
    start = (row * width + column) * 3
    run = run + 1 if pixels[start:start + 3] == b"\x1e\x1e\x1e" else 0
    longest = max(longest, run)
print(round(longest / scale))
PYTHON
}

# Opens and closes the program three times at $1 percent on the current
# display; the stored geometry must stay $2, the window with its frame must
# lie within the screen, and the card's height is printed. Leaves a picture of
# the window in $session_dir/scaled-$1.png.
three_restarts() {
    local percent=$1 geometry=$2 run screen frame
    screen=$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p')
    write_settings "$geometry"
    for run in 1 2 3; do
        open_program stats.exe
        sleep 2
        local id
        id=$(window_id "$monitor_title")
        frame=$(/usr/bin/python3 - "$(frame_position "$id")" "$(xwininfo -id "$id")" "$(xprop -id "$id" _NET_FRAME_EXTENTS)" "$screen" <<'PYTHON'
import re, sys
x, y = map(int, sys.argv[1].split())
width = int(re.search(r"Width: (\d+)", sys.argv[2])[1])
height = int(re.search(r"Height: (\d+)", sys.argv[2])[1])
left, right, top, bottom = map(int, re.findall(r"\d+", sys.argv[3].split("=")[1]))
screen_width, screen_height = map(int, sys.argv[4].split("x"))
inside = x >= 0 and y >= 0 and x + left + width + right <= screen_width and y + top + height + bottom <= screen_height
print(f"{x},{y} {left + width + right}x{top + height + bottom}", "inside" if inside else "outside")
PYTHON
)
        import -window "$id" "$session_dir/scaled-$percent.png"
        ((run > 1)) || import -frame -window "$id" "$session_dir/scaled-$percent-framed.png"
        close_program
        [[ $frame == *inside ]] || fail "at $percent % on $screen, run $run: the window lies outside the screen: $frame"
        [ "$(stored_geometry)" = "${geometry//,/}" ] ||
            fail "at $percent % on $screen, run $run: the stored geometry became $(stored_geometry), not $geometry"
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
    echo "ok: at $percent % on a $2 screen ($(xdpyinfo | sed -n 's/.*dimensions: *\([0-9x]*\) pixels.*/\1/p')), three restarts keep $geometry; the card is $card px high"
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

echo "== the program's resources and notices"
/usr/bin/python3 - "$build/$name/stats.exe" <<'PYTHON' || fail "stats.exe's resources are not as they should be"
import struct, sys
import pefile
pe = pefile.PE(sys.argv[1])
assert pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"], "not a GUI program"
strings = {}
for info in pe.FileInfo:
    for entry in info:
        for table in getattr(entry, "StringTable", []):
            strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
expected = {"CompanyName": "QUENTOVA", "ProductName": "Monitor Streaming QUENTOVA"}
for key, value in expected.items():
    assert strings.get(key) == value, f"{key}: {strings.get(key)!r}"
assert strings.get("FileDescription") and "QUENTOVA" in strings.get("LegalCopyright", ""), strings
groups = [entry for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries
          if entry.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"]]
data = groups[0].directory.entries[0].directory.entries[0].data.struct
group = pe.get_data(data.OffsetToData, data.Size)
count = struct.unpack_from("<HHH", group)[2]
sizes = sorted(group[6 + 14 * index] or 256 for index in range(count))
assert sizes == [16, 24, 32, 48, 64, 128, 256], sizes
print(f"ok: stats.exe is a GUI program with its version information and an icon of {sizes} px")
PYTHON
for notice in LICENSE.txt licenses/Qt.txt licenses/Qt-LGPL-3.0.txt licenses/GPL-3.0.txt licenses/Qt-third-party.txt \
    licenses/qtbase-gdi-font-without-outlines.patch licenses/curl.txt licenses/nlohmann-json.txt \
    licenses/MinGW-GCC-runtime.txt licenses/MinGW-w64-runtime.txt; do
    unzip -l "$build/$name.zip" "$name/$notice" >/dev/null || fail "the zip lacks $notice"
done
for piece in "(zlib)" PCRE2 HarfBuzz "Freetype 2" LibPNG; do
    grep -qF "$piece" "$build/$name/licenses/Qt-third-party.txt" || fail "Qt's third-party notices lack $piece"
done
grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$build/$name/licenses/MinGW-GCC-runtime.txt" ||
    fail "the MinGW runtime's notice lacks the GCC Runtime Library Exception"
echo "ok: the zip carries the notices of Qt, its third-party code, libcurl, nlohmann-json and the MinGW runtime"

# With signing set up (the test command makes a throwaway certificate), each
# signed file must verify against the signer's certificate, read from the key
# file without its key.
signed=false
if [[ -n ${STATS_SIGN_PKCS12:-} && -n ${STATS_SIGN_PASSWORD_FILE:-} ]]; then
    signed=true
    openssl pkcs12 -in "$STATS_SIGN_PKCS12" -passin "file:$STATS_SIGN_PASSWORD_FILE" -nokeys -out "$session_dir/signer.pem"
fi
verify_signature() {
    osslsigncode verify -CAfile "$session_dir/signer.pem" -in "$1" >"$session_dir/verify.log" 2>&1 ||
        fail "the signature of $1 does not verify: $(tail -n 5 "$session_dir/verify.log")"
}
if $signed; then
    echo "== the signatures"
    verify_signature "$build/$name/stats.exe"
    unzip -q -o "$build/$name.zip" "$name/stats.exe" -d "$session_dir/zipped"
    verify_signature "$session_dir/zipped/$name/stats.exe"
    verify_signature "$build/quentova-stats-$version-setup.exe"
    echo "ok: stats.exe, in its folder and in the zip, and the installer are signed by the signing certificate"
fi

echo "== the installer"
new_wine_prefix installer
# A Windows folder as Wine's Unix path.
unix_path() {
    "$wine" winepath -u "$1" 2>/dev/null
}
# The value of a Windows environment variable, such as APPDATA.
windows_variable() {
    "$wine" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'
}
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QUENTOVA.MonitorStreaming'
registry_value() {
    "$wine" reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

"$wine" "$(windows_path "$build/quentova-stats-$version-setup.exe")" /S || fail "the silent install failed"
"$wineserver" -w
install_dir_windows="$(windows_variable LOCALAPPDATA)\\Programs\\$monitor_title"
install_dir=$(unix_path "$install_dir_windows")
settings_dir=$(unix_path "$(windows_variable APPDATA)\\QUENTOVA")
shortcut=$(unix_path "$(windows_variable APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\$monitor_title.lnk")
diff -r "$build/$name" "$install_dir" --exclude=uninstall.exe >/dev/null || fail "the installed files differ from the zip's"
[ -e "$install_dir/uninstall.exe" ] || fail "no uninstaller was installed"
[ -e "$shortcut" ] || fail "no Start Menu shortcut"
[ -d "$settings_dir" ] || fail "the settings folder was not made"
[ "$(registry_value DisplayName)" = "$monitor_title" ] || fail "DisplayName is '$(registry_value DisplayName)'"
[ "$(registry_value DisplayVersion)" = "$version" ] || fail "DisplayVersion is '$(registry_value DisplayVersion)'"
[ "$(registry_value Publisher)" = "QUENTOVA" ] || fail "Publisher is '$(registry_value Publisher)'"
[[ $(registry_value DisplayIcon) == *'\stats.exe,0' ]] || fail "DisplayIcon is '$(registry_value DisplayIcon)'"
[[ $(registry_value UninstallString) == *'\uninstall.exe"' ]] || fail "UninstallString is '$(registry_value UninstallString)'"
echo "ok: a silent install puts the program, its shortcut and its entry in Apps in place, for this user"
if $signed; then
    verify_signature "$install_dir/uninstall.exe"
    echo "ok: the uninstaller that the installer wrote is signed by the signing certificate"
fi

# Started from its shortcut, the program works in the settings folder.
printf '{"url": "127.0.0.1", "puerto": "%s", "tipo": "Icecast"}' "$status_port" >"$settings_dir/stats.json"
printf '%s' '{"icestats":{"source":{"listeners":27,"title":"Manu Chao"}}}' >"$session_dir/www/status-json.xsl"
"$wine" start /unix "$shortcut" >/dev/null 2>&1 || fail "the shortcut could not be started"
wait_until 60 window_mapped "$monitor_title" || fail "the shortcut opened no window"
sleep 2
wmctrl -c "$monitor_title"
wait_until 30 bash -c "! xwininfo -name '$monitor_title' >/dev/null 2>&1" || fail "the window did not close"
"$wineserver" -w
grep -q '"geometry"' "$settings_dir/stats.json" || fail "the program started from its shortcut did not save in $settings_dir"
[ ! -e "$install_dir/stats.json" ] || fail "the program wrote its settings in its own folder"
echo "ok: started from its shortcut, the program keeps stats.json in the settings folder"

"$wine" "$install_dir_windows\\uninstall.exe" /S || fail "the silent uninstall failed"
wait_until 60 test ! -e "$install_dir" || fail "the uninstaller left $(ls "$install_dir")"
"$wineserver" -w
[ ! -e "$shortcut" ] || fail "the uninstaller left the shortcut"
[ -z "$(registry_value DisplayName)" ] || fail "the uninstaller left the entry in Apps"
[ -s "$settings_dir/stats.json" ] || fail "the uninstaller removed the settings"
echo "ok: a silent uninstall removes the program, its shortcut and its entry, and keeps the settings"
