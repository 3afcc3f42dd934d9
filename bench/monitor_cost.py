#!/usr/bin/env python3
"""What a sysop monitor costs the node: starts JXVoTe on a cooked pty as a BBS would and measures
  1. the idle node at its main menu with one monitor attached (CPU and wake-ups a second, as
     bench/door_idle.py measures the node without one);
  2. the caller's menu round trips (results key, Enter, the whole menu redrawn) with no monitor,
     with a monitor that reads everything, and with a monitor that never reads (as one stopped
     with SIGSTOP): the time per round trip and the bytes the monitor was sent.
The monitor is played by this script over the node's socket. Prints figures; asserts nothing.

    bench/monitor_cost.py [path/to/JXVoTe] [idle seconds, default 30] [round trips, default 300]
"""
import os
import select
import socket
import struct
import sys
import tempfile
import threading
import time

from door_idle import sample
from door_process import DOOR_SYS, MENU_END, spawn_on_pty

NOTICE_END = b"tinue"  # the end of "Press [ENTER] to continue", between colour codes
ATTACH = struct.pack("<BBHBB", 0x81, 0, 2, 1, 1)


class Node:
    def __init__(self, program, directory):
        with open(os.path.join(directory, "JXV30.CFG"), "w") as f:
            f.write("\n")
        with open(os.path.join(directory, "DOOR.SYS"), "w") as f:
            f.write(DOOR_SYS)
        self.directory = directory
        self.pid, self.master = spawn_on_pty([program, "JXV30.CFG"], directory)
        self.output = b""

    def read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if ready:
            try:
                self.output += os.read(self.master, 65536)
            except OSError:
                pass

    def wait_menus(self, count, timeout=20):
        return wait_count(self, MENU_END, count, timeout)

    def quit(self):
        os.write(self.master, b"Q")
        time.sleep(0.3)
        os.write(self.master, b"\r")
        _, status = os.waitpid(self.pid, 0)
        os.close(self.master)
        return os.waitstatus_to_exitcode(status)


def socket_path(directory, node=1):
    """Where the node offers its socket, for the door's environment (no XDG_RUNTIME_DIR and no
    TMPDIR): its user's socket directory for the data directory in /run/user/<uid>, else /tmp."""
    uid = os.geteuid()
    info = os.stat(directory)
    base = "/run/user/%d" % uid
    if not (os.path.isdir(base) and os.stat(base).st_uid == uid):
        base = "/tmp"
    name = "jxvmon-%d-%d-%d" % (uid, info.st_dev, info.st_ino)
    return os.path.join(base, name, "jxvmon-%d.sock" % node)


class Monitor:
    """Attaches to node 1; a reading monitor drains the socket in a thread."""

    def __init__(self, directory, reading):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(socket_path(directory))
        self.sock.sendall(ATTACH)
        self.received = 0
        self.running = True
        self.thread = None
        if reading:
            self.thread = threading.Thread(target=self.drain, daemon=True)
            self.thread.start()

    def drain(self):
        self.sock.settimeout(0.5)
        while self.running:
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            if not data:
                return
            self.received += len(data)

    def close(self):
        self.running = False
        if self.thread:
            self.thread.join()
        self.sock.close()


def wait_count(node, marker, count, timeout=20):
    deadline = time.monotonic() + timeout
    while node.output.count(marker) < count and time.monotonic() < deadline:
        node.read(0.5)
    return node.output.count(marker) >= count


def round_trips(node, count):
    """The results key, its notice ("No questions ... Press [ENTER] to continue"), Enter, the
    menu: two whole screens drawn a round trip."""
    menus = node.output.count(MENU_END)
    notices = node.output.count(NOTICE_END)
    start = time.monotonic()
    for i in range(count):
        os.write(node.master, b"S")
        if not wait_count(node, NOTICE_END, notices + i + 1):
            return None
        os.write(node.master, b"\r")
        if not wait_count(node, MENU_END, menus + i + 1):
            return None
    return (time.monotonic() - start) / count


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "JXVoTe")
    idle_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
    trips = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    program = os.path.abspath(program)

    with tempfile.TemporaryDirectory() as directory:
        node = Node(program, directory)
        if not node.wait_menus(1):
            print("the main menu did not appear")
            return 1
        monitor = Monitor(directory, reading=True)
        time.sleep(1)  # the status line appears, the first screen is sent
        cpu_before, switches_before = sample(node.pid)
        start = time.monotonic()
        while time.monotonic() - start < idle_seconds:
            node.read(1.0)
        elapsed = time.monotonic() - start
        cpu_after, switches_after = sample(node.pid)
        print(f"idle at the main menu for {elapsed:.1f} s with one monitor attached")
        print(f"  CPU used:   {cpu_after - cpu_before:.3f} s "
              f"({100 * (cpu_after - cpu_before) / elapsed:.4f} % of a core; clock tick "
              f"{1 / os.sysconf('SC_CLK_TCK'):.3f} s)")
        print(f"  wake-ups:   {(switches_after - switches_before) / elapsed:.2f} a second")
        monitor.close()
        node.quit()

    print(f"{trips} menu round trips (results key, its notice, Enter, menu redrawn):")
    for label, kind in (("no monitor", None), ("a reading monitor", True),
                        ("a monitor that never reads", False)):
        with tempfile.TemporaryDirectory() as directory:
            node = Node(program, directory)
            if not node.wait_menus(1):
                print("the main menu did not appear")
                return 1
            monitor = Monitor(directory, reading=kind) if kind is not None else None
            time.sleep(0.5)
            per_trip = round_trips(node, trips)
            sent = ""
            if monitor is not None:
                sent = (f", monitor received {monitor.received} bytes" if kind else
                        ", monitor read nothing")
                monitor.close()
            code = node.quit()
            figure = f"{per_trip * 1000:.2f} ms each" if per_trip is not None else "stalled"
            print(f"  {label:28} {figure}{sent} (exit code {code})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
