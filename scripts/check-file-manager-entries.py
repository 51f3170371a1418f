#!/usr/bin/env python3
"""Checks the entries that let file managers start Quillet on a folder.

The menu entry takes a folder (desktop-file-validate checks the rest of it) but declares no
folder type: an entry that declares inode/directory can become the desktop's default opener of
folders (xdg-mime picks among equals by name), and then "Show in folder" and xdg-open open
Quillet instead of the file manager. Dolphin's service menu and Nemo's action offer "Rename with
Quillet…" on one local folder and start the program with it. Dolphin runs a service menu outside the system's folders only when it is executable,
so the service menu must be.

Usage: scripts/check-file-manager-entries.py BINARY MENU_ENTRY SERVICE_MENU NEMO_ACTION
  BINARY: the program's path as the entries must name it
"""
import configparser
import os
import stat
import sys

ACTION_NAME = "Rename with Quillet…"
ICON = "org.example.Quillet"


def read(path):
    parser = configparser.ConfigParser(delimiters=("=",), comment_prefixes=("#",), interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return parser


def items(value):
    return [item for item in value.split(";") if item]


def check(failures, path, group, key, expected, entry):
    actual = entry.get(group, key, fallback=None)
    if actual != expected:
        failures.append(f"{path}: [{group}] {key} is {actual!r}, not {expected!r}")


def main(argv):
    if len(argv) != 5:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    binary, menu_entry, service_menu, nemo_action = argv[1:]
    failures = []

    entry = read(menu_entry)
    check(failures, menu_entry, "Desktop Entry", "Exec", f"{binary} %f", entry)
    folder_types = [t for t in items(entry.get("Desktop Entry", "MimeType", fallback=""))
                    if t == "inode/directory" or t.startswith("x-directory/")]
    if folder_types:
        failures.append(f"{menu_entry}: [Desktop Entry] MimeType declares {folder_types!r}: "
                        "it could become the default opener of folders")

    menu = read(service_menu)
    group = "Desktop Entry"
    check(failures, service_menu, group, "Type", "Service", menu)
    check(failures, service_menu, group, "MimeType", "inode/directory;", menu)
    actions = items(menu.get(group, "Actions", fallback=""))
    if not actions:
        failures.append(f"{service_menu}: [{group}] names no Actions")
    for action in actions:
        action_group = f"Desktop Action {action}"
        if not menu.has_section(action_group):
            failures.append(f"{service_menu}: no [{action_group}] for the action {action!r}")
            continue
        check(failures, service_menu, action_group, "Name", ACTION_NAME, menu)
        check(failures, service_menu, action_group, "Exec", f"{binary} %f", menu)
        check(failures, service_menu, action_group, "Icon", ICON, menu)
    unnamed = [s for s in menu.sections() if s.startswith("Desktop Action ")
               and s[len("Desktop Action "):] not in actions]
    if unnamed:
        failures.append(f"{service_menu}: groups no action names: {unnamed}")
    mode = os.stat(service_menu).st_mode
    if not mode & stat.S_IXUSR or not mode & stat.S_IXOTH:
        failures.append(f"{service_menu}: not executable (mode {stat.filemode(mode)})")

    nemo = read(nemo_action)
    group = "Nemo Action"
    check(failures, nemo_action, group, "Name", ACTION_NAME, nemo)
    # The path list of a single selection, quoted against blanks in folder names.
    check(failures, nemo_action, group, "Exec", f"{binary} %F", nemo)
    check(failures, nemo_action, group, "Selection", "s", nemo)
    check(failures, nemo_action, group, "Extensions", "dir;", nemo)
    check(failures, nemo_action, group, "Quote", "double", nemo)
    check(failures, nemo_action, group, "UriScheme", "file", nemo)
    check(failures, nemo_action, group, "Icon-Name", ICON, nemo)

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("file manager entries are right")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
