#!/usr/bin/env bash
# Makes the release files of the commit checked out, as root on Debian 12, into
# dist/ (or the folder given as $1), and prints what it wrote:
# - the Debian package, built as the test command builds it;
# - the Windows zip and installer;
# - the source of the commit, quentova-stats-VERSION.tar.gz (git archive);
# - SHA256SUMS over them, as `sha256sum -c` reads it.
# Every file time in them is the commit's (SOURCE_DATE_EPOCH), so two runs on
# one commit give the same bytes. With STATS_SIGN_PKCS12 and
# STATS_SIGN_PASSWORD_FILE set, the Windows program, installer and uninstaller
# are signed (windows/sign.sh). A work tree with uncommitted changes is refused;
# a version that CHANGELOG.md does not date, or a commit not tagged with it, is
# built and said to be no release (docs/releases.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
dist=$(realpath -m "${1:-$root/dist}")

if [[ -n $(git -C "$root" status --porcelain) ]]; then
    echo "release.sh: the work tree has uncommitted changes; a release is made from a commit alone. Commit or stash them first:" >&2
    git -C "$root" status --short >&2
    exit 1
fi
export SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)

bash "$root/scripts/install-deps.sh" release
bash "$root/scripts/build-deb.sh" "$root/build-pkg"
bash "$root/scripts/windows-build.sh" "$root/build-windows" >/dev/null
version=$(project_version "$root/build-pkg")

rm -rf "$dist"
mkdir -p "$dist"
cp "$root/build-pkg/quentova-stats_${version}_amd64.deb" \
    "$root/build-windows/quentova-stats-$version-windows-x64.zip" \
    "$root/build-windows/quentova-stats-$version-setup.exe" "$dist/"
git -C "$root" archive --format=tar.gz --prefix="quentova-stats-$version/" -o "$dist/quentova-stats-$version.tar.gz" HEAD
(cd "$dist" && sha256sum -- * >SHA256SUMS)

echo "Release $version of commit $(git -C "$root" rev-parse --short HEAD), in $dist:"
(cd "$dist" && for file in *; do printf '  %-45s %10s bytes\n' "$file" "$(stat -c %s "$file")"; done)
heading=$(grep -m 1 '^## ' "$root/CHANGELOG.md" || true)
if [[ $heading != "## $version - "[0-9]* ]]; then
    echo "Not a release: CHANGELOG.md's first section reads \"$heading\"; these files are a build of the commit."
elif [[ -z $(git -C "$root" tag --points-at HEAD "v$version") ]]; then
    echo "Not a release yet: the commit is not tagged v$version."
fi
if [[ -n ${STATS_SIGN_PKCS12:-} && -n ${STATS_SIGN_PASSWORD_FILE:-} ]]; then
    echo "The Windows program, installer and uninstaller are signed with $(basename "$STATS_SIGN_PKCS12")."
else
    echo "Not signed: set STATS_SIGN_PKCS12 and STATS_SIGN_PASSWORD_FILE to sign the Windows files."
fi
