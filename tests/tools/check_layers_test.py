#!/usr/bin/env python3
"""The layer check on small trees: what it refuses, and that it names each offending include."""
import pathlib
import subprocess
import sys
import tempfile

SOURCE = pathlib.Path(__file__).resolve().parents[2]
CHECK = SOURCE / "tools" / "check_layers.py"

CASES = [
    # (file, its include, refused)
    ("download/Job.cpp", "app/DesktopLink.h", True),
    ("cli/cmd_send.cpp", "app/DesktopLink.h", True),
    ("app/ui/QuillonDlg.cpp", "app/DesktopLink.h", False),
    ("app/DemoLink.cpp", "app/DesktopLink.h", False),
    ("ports/hid/DeviceChange.cpp", "app/ui/QuillonDlg.h", True),
    ("cli/cmd_send.cpp", "ports/Link.h", False),
]

failures = 0
for source, header, refused in CASES:
    with tempfile.TemporaryDirectory() as root:
        path = pathlib.Path(root, source)
        path.parent.mkdir(parents=True)
        path.write_text(f'#include "{header}"\n')
        # The check reads the layer order from the tree it checks.
        (pathlib.Path(root) / "cmake").mkdir(exist_ok=True)
        (pathlib.Path(root) / "cmake" / "layers.txt").write_text((SOURCE / "cmake" / "layers.txt").read_text())
        run = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        named = f"{source}:1: includes {header}" in run.stdout
        if (run.returncode != 0) != refused or named != refused:
            failures += 1
            print(f"{source} including {header}: exit {run.returncode}\n{run.stdout}")
sys.exit(1 if failures else 0)
