# Part of tests/checks/windows-check.sh, sourced by it: the program from its zip.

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
timeout 300 "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Segoe UI" /d "DejaVu Sans" /f >/dev/null 2>&1
timeout 300 "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Consolas" /d "DejaVu Sans Mono" /f >/dev/null 2>&1

start_status_server
start_xvfb
start_window_manager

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
import -window "$(window_id "$monitor_title")" "$session_dir/window.png"
card=$(/usr/bin/python3 "$root/tests/desktop/picture.py" card "$session_dir/window.png" 100) ||
    fail "stats.exe drew no card with text"
((card >= 120)) || fail "stats.exe drew a card only $card px high"
echo "ok: the window opens, asks with its User-Agent and draws the card, $card px high with its text; screenshot: $build/window-under-wine.png"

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

# Each refresh, the good answer and the bad one, is in the listener history,
# kept in the user's local application data.
history=$(unix_path "$(windows_variable LOCALAPPDATA)\\quentova-stats\\historial.sqlite3")
! grep "^Error en el historial: " "$session_dir/stats.exe.out" || fail "stats.exe could not keep its listener history"
kept=$(/usr/bin/python3 - "$history" <<'PYTHON'
import sqlite3, sys
history = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True)
print(history.execute("SELECT COUNT(*) FROM refreshes").fetchone()[0])
PYTHON
) || fail "no listener history could be read at $history"
((kept >= 2)) || fail "the listener history holds $kept refreshes, not the good answer's and the bad one's"
echo "ok: the listener history in %LOCALAPPDATA%\\quentova-stats holds the $kept refreshes, with no failure printed"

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
