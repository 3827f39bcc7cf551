#!/usr/bin/env bash
# Checks that every artifact that the test command built carries the one
# version, CMake's project version, and that version's date (docs/releases.md):
# - CHANGELOG.md's first section is that version's, "## VERSION - YYYY-MM-DD"
#   once released or "## VERSION - unreleased" before, and every other section
#   is an older version, dated;
# - the Debian package's file name and Version field, its manual page, the
#   newest AppStream release and the newest entry of its changelog name the
#   version, and the last three its date: the section's, or for an unreleased
#   version the day of SOURCE_DATE_EPOCH (by default the commit's time); the
#   changelog entry takes the start of a released version's day, or an
#   unreleased one's SOURCE_DATE_EPOCH to the second;
# - the older AppStream releases and changelog entries are the older sections,
#   with their dates, and each entry reads as in the commit that dated it;
# - the file names of the Windows zip and installer, and the version
#   information of stats.exe and of the installer, name the version. (The
#   installer's entry in "Apps" is checked by windows-check.sh, once installed.)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

version=$(project_version "$root/build-pkg")
[[ -n $version ]] || fail "no project version in build-pkg/CMakeCache.txt"

heading=$(grep -m 1 '^## ' "$root/CHANGELOG.md" || true)
case $heading in
"## $version - unreleased")
    epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
    date=$(date -u -d "@$epoch" +%F)
    dated_by="unreleased, so the commit's day"
    ;;
"## $version - "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])
    date=${heading##* - }
    epoch=$(date -u -d "$date 00:00" +%s)
    dated_by="its date in CHANGELOG.md"
    ;;
*) fail "CHANGELOG.md's first section is \"$heading\", not \"## $version - YYYY-MM-DD\" or \"## $version - unreleased\"" ;;
esac

deb="$root/build-pkg/quentova-stats_${version}_amd64.deb"
[ -e "$deb" ] || fail "no Debian package named for $version: $(ls "$root"/build-pkg/*.deb)"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "the package's Version is $(dpkg-deb --field "$deb" Version)"
packaged() {
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/$1"
}
packaged doc/quentova-stats/changelog.gz | gunzip >"$scratch/changelog"
packaged metainfo/com.quentova.stats.metainfo.xml >"$scratch/metainfo.xml"
manual=$(packaged man/man1/stats.1.gz | gunzip | head -n 1)
[ "$manual" = ".TH STATS 1 \"$date\" \"stats $version\" \"User Commands\"" ] ||
    fail "the manual page begins \"$manual\", not with $version and $date"

# The newest AppStream release and changelog entry are this version's, on its
# date; the older ones are CHANGELOG.md's older sections, each as it was dated.
/usr/bin/python3 - "$root" "$version" "$date" "$epoch" "$scratch/changelog" "$scratch/metainfo.xml" <<'PYTHON' || exit 1
import datetime, email.utils, re, subprocess, sys, xml.etree.ElementTree as tree
root, version, date, epoch, changelog, metainfo = sys.argv[1:]


def entries(text):
    """The Debian changelog's entries, newest first: version -> text."""
    blocks = re.split(r"\n(?=quentova-stats \()", text.strip())
    return {re.match(r"quentova-stats \((\S+)\)", block)[1]: block for block in blocks}


def written(block):
    return email.utils.parsedate_to_datetime(re.search(r"^ -- .*>  (.*)$", block, re.M)[1])


def dated(block):
    return written(block).date().isoformat()


def numbers(version):
    return tuple(int(part) for part in version.split("."))


def git(*arguments):
    return subprocess.run(["git", "-C", root, *arguments], capture_output=True, text=True, check=True).stdout


headings = re.findall(r"^## .*$", open(f"{root}/CHANGELOG.md").read(), re.M)
sections = [(version, date)]
for heading in headings[1:]:
    match = re.fullmatch(r"## (\d+\.\d+\.\d+) - (\d{4}-\d{2}-\d{2})", heading)
    if not match:
        sys.exit(f'FAILED: CHANGELOG.md has a section "{heading}" below the first, not "## VERSION - YYYY-MM-DD"')
    sections.append(match.groups())
versions = [numbers(section[0]) for section in sections]
if versions != sorted(set(versions), reverse=True):
    sys.exit(f"FAILED: CHANGELOG.md's versions are not each older than the one above: {[s[0] for s in sections]}")
packaged_entries = entries(open(changelog).read())
packaged = [(entry, dated(block)) for entry, block in packaged_entries.items()]
releases = [(release.get("version"), release.get("date")) for release in tree.parse(metainfo).iterfind("releases/release")]
for name, listed in (("the package's changelog", packaged), ("the AppStream releases", releases)):
    if listed != sections:
        sys.exit(f"FAILED: {name} list {listed}, not CHANGELOG.md's {sections} with {version} on {date}")
newest = written(packaged_entries[version])
if newest.timestamp() != int(epoch):
    expected = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)
    sys.exit(f"FAILED: the changelog entry of {version} is dated {newest}, not {expected}")
for older, day in sections[1:] if headings[0].endswith(" - unreleased") else sections:
    dating = git("log", "--reverse", "--format=%H", "-S", f"## {older} - {day}", "--", "CHANGELOG.md").split()
    if not dating:
        continue  # dated in this work tree, not committed yet
    start = datetime.datetime.fromisoformat(day).replace(tzinfo=datetime.timezone.utc)
    then = git("show", f"{dating[0]}:packaging/changelog.in").replace("@PROJECT_VERSION@", older)
    then = entries(then.replace("@version_changelog_date@", email.utils.format_datetime(start)))
    if then.get(older) != packaged_entries[older]:
        sys.exit(f"FAILED: the changelog entry of {older} differs from the one of its release, {dating[0][:7]}")
print(f"ok: {len(sections) - 1} older releases, each with its changelog entry and AppStream release, as released")
PYTHON
echo "ok: the Debian package, its manual page, newest AppStream release and changelog entry carry $version and $date ($dated_by)"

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
echo "ok: the Windows zip, installer and stats.exe carry $version"
