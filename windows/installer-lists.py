"""Writes the installer's lists of the program's files, so that uninstalling
removes exactly what was installed: install-files.nsh (File lines, by folder)
and uninstall-files.nsh (Delete lines, then the folders, deepest first).

Usage: installer-lists.py PROGRAM_FOLDER OUTPUT_FOLDER
"""
import os
import sys


def windows(relative):
    return relative.replace("/", "\\")


def main(program, output):
    folders, files = [], []
    for directory, subdirectories, names in os.walk(program):
        subdirectories.sort()
        folders.append(os.path.relpath(directory, program))
        files += [os.path.relpath(os.path.join(directory, name), program) for name in sorted(names)]

    with open(os.path.join(output, "install-files.nsh"), "w", encoding="utf-8") as install:
        for folder in folders:
            target = "$INSTDIR" if folder == "." else f"$INSTDIR\\{windows(folder)}"
            install.write(f'SetOutPath "{target}"\n')
            for name in files:
                if os.path.dirname(name) == ("" if folder == "." else folder):
                    install.write(f'File "{os.path.join(program, name)}"\n')

    with open(os.path.join(output, "uninstall-files.nsh"), "w", encoding="utf-8") as uninstall:
        for name in files:
            uninstall.write(f'Delete "$INSTDIR\\{windows(name)}"\n')
        for folder in sorted((f for f in folders if f != "."), key=lambda f: -f.count("/")):
            uninstall.write(f'RMDir "$INSTDIR\\{windows(folder)}"\n')


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
