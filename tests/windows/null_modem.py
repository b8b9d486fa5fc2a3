#!/usr/bin/python3
"""Pseudo-terminals for the Windows serial tests: two joined like a null-modem cable (what one
side writes the other reads) and one that nobody ever reads, so a writer there must wait.
Prints the three slave paths on one line, then forwards until it is ended. Every slave stays
open here too, so a port closed by the program under test never hangs the line up."""
import os
import pty
import select
import sys
import tty

ends = [pty.openpty() for _ in range(3)]
for _, slave in ends:
    tty.setraw(slave)
print(" ".join(os.ttyname(slave) for _, slave in ends), flush=True)
a, b, _stalled = (master for master, _ in ends)
peer = {a: b, b: a}
while True:
    ready, _, _ = select.select([a, b], [], [])
    for source in ready:
        try:
            data = os.read(source, 65536)
        except OSError:
            continue
        # Blocking: when the other side reads nothing, its writer waits as on a real line.
        os.write(peer[source], data)
