#!/usr/bin/env python3
"""Fails when a folder includes a header from a folder above it.

The folders, lowest first: each may include its own headers and those of the folders below it.
The ui/ subfolders (Qt Widgets) sit above every plain folder: they include any plain header, and
among themselves follow the same order; plain code never includes a ui/ header. The link transports under ports/
(serial, hid, bluetooth) do not include one another. The desktop's link is the application's: below
it, and beside it, code is handed a Link and never includes the desktop's.

Usage: check_layers.py [SOURCE_ROOT]
"""
import pathlib
import re
import sys

LAYERS = ["base", "ports", "protocol", "logo", "download", "printtest", "provision", "ledger", "sim", "app", "cli"]
TRANSPORTS = {"serial", "hid", "bluetooth"}
APPLICATION_ONLY = {"app/DesktopLink.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def place(path):
    """(layer rank, is ui, transport) of a path relative to the root, or None outside the layers."""
    parts = pathlib.PurePosixPath(path).parts
    if not parts or parts[0] not in LAYERS:
        return None
    transport = parts[1] if parts[0] == "ports" and len(parts) > 2 and parts[1] in TRANSPORTS else None
    return LAYERS.index(parts[0]), "ui" in parts[1:-1], transport


def problems(root):
    found = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".h", ".cpp") or not source.is_file():
            continue
        relative = source.relative_to(root).as_posix()
        here = place(relative)
        if here is None:
            continue
        rank, ui, transport = here
        for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            there = place(match.group(1))
            if there is None:
                continue
            their_rank, their_ui, their_transport = there
            why = None
            if match.group(1) in APPLICATION_ONLY and not relative.startswith("app/"):
                why = "only the application holds the desktop's link"
            elif their_ui and not ui:
                why = "plain code includes desktop code"
            elif their_rank > rank and (their_ui or not ui):
                why = f"{LAYERS[rank]} is below {LAYERS[their_rank]}"
            elif transport and their_transport and transport != their_transport:
                why = "one link transport includes another"
            if why:
                found.append(f"{relative}:{number}: includes {match.group(1)}: {why}")
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    found = problems(root)
    for line in found:
        print(line)
    print(f"{len(found)} include(s) against the layer order " + " < ".join(LAYERS))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
