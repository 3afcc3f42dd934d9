#!/usr/bin/env python3
"""The door as a process, each figure beside a reference measured in the same run:

  launch   JXVoTe started on a cooked pty with a DOOR.SYS, as a BBS starts it: time until the
           first byte arrives and until the whole main menu has arrived; beside /bin/cat
           writing the very bytes the door sent up to that point, started the same way.
  rss      VmRSS and RssAnon (memory no other node shares) of a door waiting at the main menu,
           beside a /bin/cat waiting for input on a pty; and RssAnon again with 1000 callers
           in the user file.
  idle     (run beside bench/door_idle.py) the CPU seconds and wake-ups of that waiting cat
           over the same seconds: the floor a waiting process can reach.
  output   a 1 MiB burst through display_bytes in a remote session on -HANDLE (the helper
           bench/output_burst) read off a socket pair, beside `cat` of the same bytes into
           a socket pair: time from the first byte to the last.

Prints "name value unit reference ratio" lines for bench/run_benchmarks.sh; asserts nothing.

    bench/door_process.py launch|rss|output JXVoTe [rounds | output_burst]
    bench/door_process.py idle SECONDS
"""
import fcntl
import os
import pty
import select
import socket
import statistics
import sys
import tempfile
import termios
import time

MENU_END = b"\x1b[23;17H"
DOOR_SYS = ("COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\nJOHN DOE\nAnytown\n555-1212\n555-1213\n"
            "SECRET\n100\n5\n01/01/26\n3600\n60\nGR\n24\nY\n\n\n12/31/99\n1\nY\n0\n0\n0\n9999\n")
USER_RECORD = 736  # bytes of a user record
ENVIRONMENT = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "TZ": "UTC"}


def spawn_on_pty(argv, directory):
    """Starts argv with a new session and a cooked pty as stdin, stdout and stderr."""
    master, slave = pty.openpty()
    pid = os.fork()
    if pid == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.chdir(directory)
        os.execve(argv[0], argv, ENVIRONMENT)
    os.close(slave)
    return pid, master


def read_until(fd, marker, started, timeout=10.0):
    """Reads until marker (or, with marker None, until end of file); returns the bytes, the
    seconds from `started` to the first byte and to the marker."""
    seen, first, last = b"", None, None
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            chunk = b""
        now = time.monotonic()
        if not chunk:
            last = now
            break
        if first is None:
            first = now
        seen += chunk
        if marker is not None and marker in seen:
            last = now
            break
    if first is None or last is None:
        raise RuntimeError("no complete output within %.0f s" % timeout)
    return seen, first - started, last - started


def finish(pid, master):
    try:
        os.kill(pid, 1)  # the caller hangs up
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    os.close(master)


def door_directory():
    directory = tempfile.mkdtemp(prefix="jx_bench_")
    with open(os.path.join(directory, "JXV30.CFG"), "w") as f:
        f.write("\n")
    with open(os.path.join(directory, "DOOR.SYS"), "w") as f:
        f.write(DOOR_SYS)
    return directory


def launch(program, rounds):
    directory = door_directory()
    door_first, door_menu, cat_first, cat_menu = [], [], [], []
    menu_file = os.path.join(directory, "menu.bytes")
    for round_number in range(rounds):
        started = time.monotonic()
        pid, master = spawn_on_pty([program, "JXV30.CFG"], directory)
        seen, first, menu = read_until(master, MENU_END, started)
        finish(pid, master)
        door_first.append(first)
        door_menu.append(menu)
        if round_number == 0:
            # Bytes as the door wrote them, before the pty's output processing.
            with open(menu_file, "wb") as f:
                f.write(seen.replace(b"\r\n", b"\n"))
        started = time.monotonic()
        pid, master = spawn_on_pty(["/bin/cat", menu_file], directory)
        _, first, menu = read_until(master, MENU_END, started)
        finish(pid, master)
        cat_first.append(first)
        cat_menu.append(menu)
    df, dm = statistics.median(door_first), statistics.median(door_menu)
    cf, cm = statistics.median(cat_first), statistics.median(cat_menu)
    print("launch_first_byte %.2f ms %.2f %.2f" % (df * 1e3, cf * 1e3, df / cf))
    print("launch_whole_menu %.2f ms %.2f %.2f" % (dm * 1e3, cm * 1e3, dm / cm))
    print("launch_rounds %d" % rounds)


def memory(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "RssAnon"):
                values[key] = int(rest.split()[0])
    return values


def rss(program):
    directory = door_directory()
    pid, master = spawn_on_pty([program, "JXV30.CFG"], directory)
    read_until(master, MENU_END, time.monotonic())
    time.sleep(0.5)
    door = memory(pid)
    cat_pid, cat_master = spawn_on_pty(["/bin/cat"], directory)
    time.sleep(0.5)
    cat = memory(cat_pid)
    finish(pid, master)
    finish(cat_pid, cat_master)
    for key in ("VmRSS", "RssAnon"):
        print("rss_%s %d KiB %d %.2f" % (key, door[key], cat[key], door[key] / cat[key]))
    # The same door on a BBS that has had callers: 1000 records in the user file, which the
    # door scans at start-up for its caller.
    directory = door_directory()
    with open(os.path.join(directory, "JXV30.US1"), "wb") as f:
        for number in range(1000):
            f.write(("CALLER %d" % number).encode().ljust(USER_RECORD, b"\0"))
    pid, master = spawn_on_pty([program, "JXV30.CFG"], directory)
    read_until(master, MENU_END, time.monotonic())
    time.sleep(0.5)
    callers = memory(pid)
    finish(pid, master)
    print("rss_RssAnon_callers %d KiB %d %.2f"
          % (callers["RssAnon"], cat["RssAnon"], callers["RssAnon"] / cat["RssAnon"]))


def cpu_and_switches(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    seconds = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    switches = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                switches += int(line.split()[1])
    return seconds, switches


def idle(seconds):
    directory = tempfile.mkdtemp(prefix="jx_bench_")
    pid, master = spawn_on_pty(["/bin/cat"], directory)
    time.sleep(0.2)
    cpu_before, switches_before = cpu_and_switches(pid)
    started = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - started
    cpu_after, switches_after = cpu_and_switches(pid)
    finish(pid, master)
    print("idle_reference_cpu %.4f %%" % (100.0 * (cpu_after - cpu_before) / elapsed))
    print("idle_reference_wakeups %.2f /s" % ((switches_after - switches_before) / elapsed))


def timed_socket_read(argv, expected, pass_fd):
    """Runs argv with one end of a socket pair (as -HANDLE n, or as stdout) and times the
    bytes arriving at the other end, from the first byte to the last."""
    ours, theirs = socket.socketpair()
    directory = tempfile.mkdtemp(prefix="jx_bench_")
    pid = os.fork()
    if pid == 0:
        os.setsid()
        null = os.open("/dev/null", os.O_RDWR)
        os.dup2(null, 0)
        os.dup2(theirs.fileno() if not pass_fd else null, 1)
        os.dup2(null, 2)
        os.chdir(directory)
        full = argv + (["-HANDLE", str(theirs.fileno())] if pass_fd else [])
        os.set_inheritable(theirs.fileno(), True)
        os.execve(full[0], full, ENVIRONMENT)
    theirs.close()
    chunks, first, last = [], None, None
    while True:
        chunk = ours.recv(1 << 16)
        if not chunk:
            break
        if first is None:
            first = time.monotonic()
        chunks.append(chunk)
        last = time.monotonic()
    os.waitpid(pid, 0)
    ours.close()
    return last - first, b"".join(chunks).count(b"The quick brown fox")


def output(helper, rounds):
    text = b""
    while len(text) < (1 << 20):
        text += b"The quick brown fox jumps over the lazy dog, again and again and again.\r\n"
    text = text[:1 << 20]
    burst_file = os.path.join(tempfile.mkdtemp(prefix="jx_bench_"), "burst.txt")
    with open(burst_file, "wb") as f:
        f.write(text)
    lines = text.count(b"The quick brown fox")
    door_times, cat_times = [], []
    for _ in range(rounds):
        seconds, got = timed_socket_read([helper], lines, True)
        if got != lines:
            raise RuntimeError("the door sent %d of %d lines" % (got, lines))
        door_times.append(seconds)
        seconds, got = timed_socket_read(["/bin/cat", burst_file], lines, False)
        cat_times.append(seconds)
    door, cat = statistics.median(door_times), statistics.median(cat_times)
    print("output_1MiB %.2f ms %.2f %.2f" % (door * 1e3, cat * 1e3, door / cat))
    print("output_MiB_per_s %.1f MiB/s %.1f %.2f" % (1 / door, 1 / cat, (1 / door) / (1 / cat)))


def main():
    what = sys.argv[1]
    if what == "launch":
        launch(os.path.abspath(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) > 3 else 20)
    elif what == "rss":
        rss(os.path.abspath(sys.argv[2]))
    elif what == "idle":
        idle(float(sys.argv[2]))
    elif what == "output":
        output(os.path.abspath(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) > 3 else 10)
    return 0


if __name__ == "__main__":
    sys.exit(main())
