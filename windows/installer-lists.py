"""Writes the installer's lists of the program's files, so that uninstalling
removes exactly what was installed: install-files.nsh (File lines, by folder)
and uninstall-files.nsh (Delete lines, then the folders, each before its parent).

Usage: installer-lists.py PROGRAM_FOLDER OUTPUT_FOLDER
"""
import os
import sys


def windows(relative):
    return relative.replace("/", "\\")


def in_install_dir(relative):
    return "$INSTDIR" if relative == "." else f"$INSTDIR\\{windows(relative)}"


def main(program, output):
    # Each folder, parents before children, with its files, all relative to the program's folder.
    folders = []
    for directory, subdirectories, names in os.walk(program):
        subdirectories.sort()
        folder = os.path.relpath(directory, program)
        folders.append((folder, [os.path.normpath(os.path.join(folder, name)) for name in sorted(names)]))

    with open(os.path.join(output, "install-files.nsh"), "w", encoding="utf-8") as install:
        for folder, files in folders:
            install.write(f'SetOutPath "{in_install_dir(folder)}"\n')
            install.writelines(f'File "{os.path.join(program, name)}"\n' for name in files)

    with open(os.path.join(output, "uninstall-files.nsh"), "w", encoding="utf-8") as uninstall:
        for _, files in folders:
            uninstall.writelines(f'Delete "{in_install_dir(name)}"\n' for name in files)
        # Children before their parents; the program's folder itself goes last, in the script.
        uninstall.writelines(f'RMDir "{in_install_dir(folder)}"\n' for folder, _ in reversed(folders[1:]))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
