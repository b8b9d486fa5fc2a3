#!/usr/bin/env python3
"""Fails when a folder includes a header from a folder above it.

The folders, lowest first, are those of cmake/layers.txt (the list CMake builds from): each may
include its own headers and those of the folders below it.
The ui/ subfolders (Qt Widgets) sit above every plain folder: they include any plain header, and
among themselves follow the same order; plain code never includes a ui/ header. The link transports under ports/
(serial, hid, bluetooth) do not include one another. The desktop's link is the application's: below
it, and beside it, code is handed a Link and never includes the desktop's.

Usage: check_layers.py [SOURCE_ROOT]
"""
import pathlib
import re
import sys

APPLICATION_ONLY = {"app/DesktopLink.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_layers(root):
    """(top-level folders lowest first, transport names under ports/) from cmake/layers.txt."""
    layers, transports = [], set()
    for line in (root / "cmake" / "layers.txt").read_text().splitlines():
        folder = line.strip()
        if not folder or folder.startswith("#"):
            continue
        if folder.startswith("ports/"):
            transports.add(folder.split("/", 1)[1])
        elif "/" not in folder:
            layers.append(folder)
    return layers, transports


def place(path, layers, transports):
    """(layer rank, is ui, transport) of a path relative to the root, or None outside the layers."""
    parts = pathlib.PurePosixPath(path).parts
    if not parts or parts[0] not in layers:
        return None
    transport = parts[1] if parts[0] == "ports" and len(parts) > 2 and parts[1] in transports else None
    return layers.index(parts[0]), "ui" in parts[1:-1], transport


def problems(root, layers, transports):
    found = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".h", ".cpp") or not source.is_file():
            continue
        relative = source.relative_to(root).as_posix()
        here = place(relative, layers, transports)
        if here is None:
            continue
        rank, ui, transport = here
        for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            there = place(match.group(1), layers, transports)
            if there is None:
                continue
            their_rank, their_ui, their_transport = there
            why = None
            if match.group(1) in APPLICATION_ONLY and not relative.startswith("app/"):
                why = "only the application holds the desktop's link"
            elif their_ui and not ui:
                why = "plain code includes desktop code"
            elif their_rank > rank and (their_ui or not ui):
                why = f"{layers[rank]} is below {layers[their_rank]}"
            elif transport and their_transport and transport != their_transport:
                why = "one link transport includes another"
            if why:
                found.append(f"{relative}:{number}: includes {match.group(1)}: {why}")
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    layers, transports = read_layers(root)
    found = problems(root, layers, transports)
    for line in found:
        print(line)
    print(f"{len(found)} include(s) against the layer order " + " < ".join(layers))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
