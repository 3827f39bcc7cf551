#!/usr/bin/env bash
# Runs the Windows build (scripts/windows-build.sh) under Wine, in one session
# (an Xvfb display under openbox, a loopback Icecast status server), through
# the parts in tests/checks/windows/, in this order:
# - suite.sh: the GoogleTest suite, through ctest, in a Wine prefix of its own,
#   compared test by test with the Linux build's in build/,
#   and its console test once more on a pseudo-terminal, where Wine gives a console;
# - program.sh: the program from its zip, unpacked into a new Wine prefix with
#   nothing else on its PATH, with the host's fonts (Noto Color Emoji among
#   them) and Symbola visible to it. It must open its window, send its
#   User-Agent to the status server, draw the card and keep running, write
#   stats.json in the working folder in the exact layout (CR LF line ends),
#   print "Error detallado: " on the standard output it was started with once
#   the server answers badly, save and end with status 0 when the window
#   manager closes it, keep both refreshes in its listener history in
#   %LOCALAPPDATA% with no failure printed, and load exactly the DLLs its
#   folder holds; a renamed copy keeps its own settings file;
# - window.sh: maximized, the window stays so through a refresh; closed while
#   maximized or minimized, it stores its normal place; it asks the Desktop
#   Window Manager for a dark title bar, and asks again when Qt resets it;
# - alerts.sh: its icon in the notification area, whose tooltip names the
#   server and its listeners; the third refresh without the stream shows the
#   icon's message "Transmisión caída", the return "Transmisión restablecida",
#   each followed by a request for attention in the taskbar; a click on the
#   icon brings the window back; the icon goes when the program ends;
# - scaling.sh: the same program at 125 %, 150 % and 200 % display scaling, on
#   screens of several sizes: three restarts keep the stored geometry and the
#   window within the screen, and the card is no taller than at 100 %;
# - resources.sh: its resources and notices, and, when signing is set up, its signatures;
# - installer.sh: the installer, in a new prefix, from a silent install to a silent uninstall.
# Leaves screenshots of the window, at 100 % and at 150 %, in build-windows/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"
build="$root/build-windows"
version=$(project_version "$build")
name=quentova-stats-$version-windows-x64
source "$root/tests/desktop/session.sh"
source "$root/tests/desktop/wine.sh"

for part in suite program window alerts scaling resources installer; do
    source "$root/tests/checks/windows/$part.sh"
done
