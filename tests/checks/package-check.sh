#!/usr/bin/env bash
# Builds the Debian package with Debian's hardening flags, checks it with
# lintian, installs it on this machine, starts the installed `stats` under Xvfb
# from a scratch working directory (pointed at a loopback server) and checks
# that its window opens. Leaves a screenshot in build-pkg/. A package that was
# not installed before is removed again, whatever the outcome.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-pkg"
source "$root/tests/desktop/session.sh"

bash "$root/scripts/build-deb.sh" "$build"
package=$(ls "$build"/quentova-stats_*.deb)

lintian --fail-on error,warning --display-info "$package"

depends=$(dpkg-deb --field "$package" Depends)
grep -qE '(^|, )qt6-qpa-plugins(,|$| )' <<<"$depends" ||
    fail "the package does not depend on Qt's platform plugins: $depends"

if ! dpkg-query -W -f='${Status}' quentova-stats 2>/dev/null | grep -q 'install ok installed'; then
    trap 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quentova-stats >/dev/null; end_session' EXIT
fi
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends --reinstall "$package"

start_status_server
start_xvfb
(cd "$scratch" && exec /usr/bin/stats) >"$session_dir/stats.out" 2>&1 &
session_pids+=($!)
if ! wait_for_window "$monitor_title"; then
    echo "FAILED: the installed stats opened no window" >&2
    cat "$session_dir/stats.out" >&2
    exit 1
fi
sleep 1
import -window root "$build/installed-window.png"
echo "The installed stats opened its window; screenshot: $build/installed-window.png"
