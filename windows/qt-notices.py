"""Writes the notices of the third-party code built into our Qt for Windows,
from the qt_attribution.json files of the qtbase source tree: for each piece,
its name, version, license and copyright, then its license text.

Usage: qt-notices.py QTBASE_SOURCE OUTPUT_FILE
"""
import json
import os
import sys

# The folders whose code our build of Core, Gui, Widgets and the windows
# platform compiles; the others (xcb, Android, Vulkan, networking, ...) are off.
BUILT = [
    "src/3rdparty/blake2",
    "src/3rdparty/double-conversion",
    "src/3rdparty/easing",
    "src/3rdparty/freetype",
    "src/3rdparty/harfbuzz-ng",
    "src/3rdparty/icc",
    "src/3rdparty/libpng",
    "src/3rdparty/md4",
    "src/3rdparty/md4c",
    "src/3rdparty/md5",
    "src/3rdparty/pcre2",
    "src/3rdparty/rfc6234",
    "src/3rdparty/sha1",
    "src/3rdparty/sha3",
    "src/3rdparty/tinycbor",
    "src/3rdparty/zlib",
    "src/corelib/kernel",
    "src/corelib/text",
    "src/corelib/tools",
    "src/gui/painting",
    "src/gui/text",
]


def license_files(entry):
    files = entry.get("LicenseFiles") or entry.get("LicenseFile") or []
    return [files] if isinstance(files, str) else files


def main(source, output):
    sections = []
    for folder in BUILT:
        directory = os.path.join(source, folder)
        with open(os.path.join(directory, "qt_attribution.json"), encoding="utf-8") as attribution:
            entries = json.loads(attribution.read(), strict=False)
        for entry in entries if isinstance(entries, list) else [entries]:
            copyright_lines = entry.get("Copyright", "")
            if isinstance(copyright_lines, list):
                copyright_lines = "\n".join(copyright_lines)
            lines = [
                "=" * 78,
                f"{entry['Name']} {entry.get('Version', '')}".rstrip(),
                f"Used in Qt: {entry.get('QtUsage', '').strip()}",
                f"License: {entry.get('License', '')}",
                "",
                copyright_lines.strip(),
                "",
            ]
            for name in license_files(entry):
                with open(os.path.join(directory, name), encoding="utf-8", errors="replace") as text:
                    lines += [text.read().strip(), ""]
            sections.append("\n".join(lines))
    with open(output, "w", encoding="utf-8", newline="\r\n") as out:
        out.write("Third-party code built into the Qt libraries shipped with this program\n\n")
        out.write("\n".join(sections))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
