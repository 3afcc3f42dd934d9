#!/usr/bin/env python3
"""Idle cost of the door: starts JXVoTe on a cooked pty as a BBS would, waits for the main menu,
then lets it sit there and reports the CPU time it used and how often it woke up (context
switches a second). Prints figures; it asserts nothing.

    bench/door_idle.py [path/to/JXVoTe] [seconds, default 60]
"""
import os
import pty
import select
import sys
import tempfile
import termios
import time
import fcntl

MENU_END = b"\x1b[23;17H"
DOOR_SYS = ("COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\nJOHN DOE\nAnytown\n555-1212\n555-1213\n"
            "SECRET\n100\n5\n01/01/26\n3600\n60\nGR\n24\nY\n\n\n12/31/99\n1\nY\n0\n0\n0\n9999\n")


def sample(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime + stime
    switches = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                switches += int(line.split()[1])
    return ticks / os.sysconf("SC_CLK_TCK"), switches


def read_some(fd, timeout):
    ready, _, _ = select.select([fd], [], [], timeout)
    if not ready:
        return b""
    try:
        return os.read(fd, 65536)
    except OSError:
        return b""


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "JXVoTe")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    program = os.path.abspath(program)
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "JXV30.CFG"), "w") as f:
            f.write("\n")
        with open(os.path.join(directory, "DOOR.SYS"), "w") as f:
            f.write(DOOR_SYS)
        master, slave = pty.openpty()
        pid = os.fork()
        if pid == 0:
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.chdir(directory)
            os.execve(program, [program, "JXV30.CFG"],
                      {"PATH": "/usr/bin:/bin", "TERM": "xterm", "TZ": "UTC"})
        os.close(slave)
        output = b""
        deadline = time.monotonic() + 10
        while MENU_END not in output and time.monotonic() < deadline:
            output += read_some(master, 0.5)
        if MENU_END not in output:
            print("the main menu did not appear")
            os.kill(pid, 9)
            return 1
        cpu_before, switches_before = sample(pid)
        start = time.monotonic()
        while time.monotonic() - start < seconds:
            read_some(master, 1.0)
        elapsed = time.monotonic() - start
        cpu_after, switches_after = sample(pid)
        os.write(master, b"Q")
        time.sleep(0.5)
        os.write(master, b"\r")
        _, status = os.waitpid(pid, 0)
        cpu = cpu_after - cpu_before
        print(f"idle at the main menu for {elapsed:.1f} s")
        print(f"  CPU used:   {cpu:.3f} s ({100.0 * cpu / elapsed:.4f} % of a core; "
              f"clock tick {1.0 / os.sysconf('SC_CLK_TCK'):.3f} s)")
        print(f"  wake-ups:   {(switches_after - switches_before) / elapsed:.2f} a second")
        print(f"  exit code:  {os.waitstatus_to_exitcode(status)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
