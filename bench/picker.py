#!/usr/bin/env python3
"""Picker: time from the caller's "V" at the main menu until the first page of the question
picker has arrived, with a 700-question file that the picker reads whole on every entry. Runs
JXVoTe on a pty as a BBS would and repeats the round trip; the figure includes the pty's own
latency, measured beside it with the "?" key (the menu redrawn, no file read).
Prints figures; it never fails a build.

    bench/picker.py [path/to/JXVoTe] [rounds, default 200]
"""
import os
import select
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vote_storm import ANSI, MENU_END, Node, question_file  # noqa: E402


def wait_for(node, text, visible=True, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        shown = ANSI.sub(b"", node.seen) if visible else node.seen
        if text in shown:
            node.seen = b""
            return True
        ready, _, _ = select.select([node.fd], [], [], 0.5)
        if ready:
            node.seen += os.read(node.fd, 65536)
    return False


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "JXVoTe")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    program = os.path.abspath(program)
    with tempfile.TemporaryDirectory() as data:
        question_file(os.path.join(data, "JXV30.QST"))
        node = Node(program, data, 1, 0)
        if not wait_for(node, MENU_END, visible=False):
            print("the main menu did not appear")
            return 0
        picker, redraw = [], []
        for _ in range(rounds):
            start = time.monotonic()
            os.write(node.fd, b"V")
            if not wait_for(node, b"[Q]uit.\n\r"):
                print("the picker did not appear")
                return 0
            picker.append(time.monotonic() - start)
            os.write(node.fd, b"q")
            wait_for(node, MENU_END, visible=False)
            start = time.monotonic()
            os.write(node.fd, b"?")
            wait_for(node, MENU_END, visible=False)
            redraw.append(time.monotonic() - start)
        os.write(node.fd, b"Q")
        wait_for(node, b"Press [ENTER] to continue")
        os.write(node.fd, b"\r")
        os.waitpid(node.pid, 0)

    def show(label, samples):
        ms = sorted(s * 1000 for s in samples)
        print("  %-44s median %6.2f ms, mean %6.2f ms, 95th %6.2f ms"
              % (label, statistics.median(ms), statistics.mean(ms), ms[int(len(ms) * 0.95) - 1]))

    print("%d rounds on a %d-question file:" % (rounds, 700))
    show("V to the picker's first page:", picker)
    show("? to the menu redrawn (pty round trip):", redraw)
    return 0


if __name__ == "__main__":
    sys.exit(main())
