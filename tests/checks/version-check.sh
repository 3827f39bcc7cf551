#!/usr/bin/env bash
# Checks that every artifact that the test command built carries the one
# version, CMake's project version: the file names of the Debian package and of
# the Windows zip and installer, the package's Version field, its AppStream
# release, manual page and changelog, and the version information of stats.exe
# and of the installer. (The installer's entry in "Apps" is checked against the
# same version by windows-check.sh, once installed.) Also that CHANGELOG.md has
# a section for that version, and that the manual page, the AppStream release
# and the package's changelog carry that section's date (docs/releases.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

version=$(project_version "$root/build-pkg")
[[ -n $version ]] || fail "no project version in build-pkg/CMakeCache.txt"

deb="$root/build-pkg/quentova-stats_${version}_amd64.deb"
[ -e "$deb" ] || fail "no Debian package named for $version: $(ls "$root"/build-pkg/*.deb)"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "the package's Version is $(dpkg-deb --field "$deb" Version)"
packaged() {
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/$1"
}
release=$(packaged metainfo/com.quentova.stats.metainfo.xml |
    /usr/bin/python3 -c 'import sys, xml.etree.ElementTree as tree; print(tree.parse(sys.stdin).find("releases/release").get("version"))')
[ "$release" = "$version" ] || fail "the AppStream release is $release"
[[ $(packaged man/man1/stats.1.gz | gunzip | head -n 1) == *"\"stats $version\""* ]] || fail "the manual page names another version"
[[ $(packaged doc/quentova-stats/changelog.gz | gunzip | head -n 1) == "quentova-stats ($version) "* ]] ||
    fail "the package's changelog names another version"

windows="$root/build-windows"
zip="$windows/quentova-stats-$version-windows-x64.zip"
installer="$windows/quentova-stats-$version-setup.exe"
[ -e "$zip" ] || fail "no Windows zip named for $version: $(ls "$windows"/*.zip)"
[ -e "$installer" ] || fail "no Windows installer named for $version"
/usr/bin/python3 - "$version" "$windows/quentova-stats-$version-windows-x64/stats.exe" "$installer" <<'PYTHON' || fail "a Windows version resource names another version"
import sys
import pefile
version = sys.argv[1]
major, minor, patch = (int(part) for part in version.split("."))
for path in sys.argv[2:]:
    pe = pefile.PE(path)
    strings = {}
    for info in pe.FileInfo:
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
    fixed = pe.VS_FIXEDFILEINFO[0]
    found = (strings.get("FileVersion"), strings.get("ProductVersion"), fixed.FileVersionMS, fixed.FileVersionLS)
    assert found == (version, version, major << 16 | minor, patch << 16), f"{path}: {found}"
PYTHON
date=$(sed -n "s/^## $version - \([0-9-]*\)\$/\1/p" "$root/CHANGELOG.md")
[[ -n $date ]] || fail "CHANGELOG.md has no section \"## $version - YYYY-MM-DD\""
[[ $(packaged man/man1/stats.1.gz | gunzip | head -n 1) == ".TH STATS 1 \"$date\""* ]] ||
    fail "the manual page is not dated $date, the date of $version in CHANGELOG.md"
[ "$(packaged metainfo/com.quentova.stats.metainfo.xml |
    /usr/bin/python3 -c 'import sys, xml.etree.ElementTree as tree; print(tree.parse(sys.stdin).find("releases/release").get("date"))')" = "$date" ] ||
    fail "the AppStream release is not dated $date"
entry_date=$(packaged doc/quentova-stats/changelog.gz | gunzip | sed -n 's/^ -- .*>  //p' | head -n 1)
[[ -n $entry_date ]] || fail "the package's changelog entry has no date"
[ "$(date -u -d "$entry_date" +%F)" = "$date" ] || fail "the package's changelog entry is not dated $date"
echo "ok: the Debian package, its AppStream release, manual page and changelog, and the Windows files all carry $version, dated $date as in CHANGELOG.md"

# Every release keeps its record: the dated sections of CHANGELOG.md, the
# package's changelog entries and the AppStream releases name the same
# versions and dates, newest first, and each changelog entry reads as it did
# in the commit that dated its release in CHANGELOG.md.
packaged doc/quentova-stats/changelog.gz | gunzip >"$scratch/changelog"
packaged metainfo/com.quentova.stats.metainfo.xml >"$scratch/metainfo.xml"
/usr/bin/python3 - "$root" "$scratch/changelog" "$scratch/metainfo.xml" <<'PYTHON' || fail "a release's record changed"
import email.utils, re, subprocess, sys, xml.etree.ElementTree as tree
root, changelog, metainfo = sys.argv[1:]


def entries(text):
    """The Debian changelog's entries, newest first: version -> text."""
    blocks = re.split(r"\n(?=quentova-stats \()", text.strip())
    return {re.match(r"quentova-stats \((\S+)\)", block)[1]: block for block in blocks}


def dated(block):
    return email.utils.parsedate_to_datetime(re.search(r"^ -- .*>  (.*)$", block, re.M)[1]).date().isoformat()


def git(*arguments):
    return subprocess.run(["git", "-C", root, *arguments], capture_output=True, text=True, check=True).stdout


sections = re.findall(r"^## (\S+) - (\d{4}-\d{2}-\d{2})$", open(f"{root}/CHANGELOG.md").read(), re.M)
packaged = [(version, dated(block)) for version, block in entries(open(changelog).read()).items()]
releases = [(release.get("version"), release.get("date")) for release in tree.parse(metainfo).iterfind("releases/release")]
for name, listed in (("the package's changelog", packaged), ("the AppStream releases", releases)):
    if listed != sections:
        sys.exit(f"FAILED: {name} list {listed}, CHANGELOG.md {sections}")
current = entries(open(f"{root}/packaging/changelog.in").read())
for version, date in sections:
    dating = git("log", "--reverse", "--format=%H", "-S", f"## {version} - {date}", "--", "CHANGELOG.md").split()
    if not dating:
        continue  # dated in this work tree, not committed yet
    then = entries(git("show", f"{dating[0]}:packaging/changelog.in").replace("@PROJECT_VERSION@", version))
    if then.get(version) != current[version]:
        sys.exit(f"FAILED: the changelog entry of {version} differs from the one of its release, {dating[0][:7]}")
print(f"ok: {len(sections)} releases, each with its changelog entry and AppStream release, as released")
PYTHON
