#!/usr/bin/env bash
# Checks the release command: it refuses a work tree with uncommitted changes
# before building anything, and, on this work tree when it is clean (as in CI),
# writes the Debian package, the Windows zip and installer, the source archive
# and SHA256SUMS, whose checksums verify.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'git -C "$root" worktree remove --force "$scratch/tree" 2>/dev/null || true; rm -rf "$scratch"' EXIT
source "$root/scripts/common.sh"

# A second work tree of the same commit, with one file changed.
git -C "$root" worktree add -q --detach "$scratch/tree" HEAD
echo "A change." >>"$scratch/tree/README.md"
refusal=$(bash "$scratch/tree/scripts/release.sh" "$scratch/refused" 2>&1) && fail "release.sh ran on a work tree with changes"
[[ $refusal == *"uncommitted changes"* ]] || fail "release.sh refused with: $refusal"
[ ! -e "$scratch/refused" ] || fail "the refused release.sh wrote $scratch/refused"
echo "ok: release.sh refuses a work tree with uncommitted changes"

if [[ -n $(git -C "$root" status --porcelain) ]]; then
    echo "skipped: this work tree has uncommitted changes, so release.sh is not run on it"
    exit 0
fi
bash "$root/scripts/release.sh" "$scratch/dist"
version=$(project_version "$root/build-pkg")
expected="SHA256SUMS
quentova-stats-$version-setup.exe
quentova-stats-$version-windows-x64.zip
quentova-stats-$version.tar.gz
quentova-stats_${version}_amd64.deb"
[ "$(ls "$scratch/dist" | LC_ALL=C sort)" = "$expected" ] || fail "dist holds: $(ls "$scratch/dist")"
(cd "$scratch/dist" && sha256sum --quiet --strict -c SHA256SUMS) || fail "the checksums do not verify"
commit_time=$(date -u -d "@$(git -C "$root" log -1 --format=%ct)" '+%Y-%m-%d %H:%M')
[ "$(tar -tvzf "$scratch/dist/quentova-stats-$version.tar.gz" --utc | awk '{ print $4, $5 }' | sort -u)" = "$commit_time" ] ||
    fail "the source archive holds other file times than the commit's, $commit_time"
echo "ok: release.sh writes the four files and SHA256SUMS, and the checksums verify"
