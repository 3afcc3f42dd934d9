#!/usr/bin/env python3
"""Vote storm: door processes (JXVoTe on ptys, as a BBS starts them, each node with a DOOR.SYS
of its own) vote at once through the real screens, on a 700-question file. Every caller casts
the same number of votes (300 by default) on the same first questions, so on shared files
every vote contends for the same records. Each door has a driver process of its own, so that
the driver is not what is measured. Three storms, side by side:

  1 node               one door alone;
  16 nodes, shared     16 doors on one data directory (the way a BBS runs the door);
  16 nodes, own files  16 doors, each on a data directory of its own: what the machine can
                       do when nothing is shared.

For each: votes a second, the doors' CPU per vote (from /proc/<pid>/schedstat, storm only,
start-up and exit left out) and the drivers' CPU per vote for comparison; then the same storm
again with bench/lock_wait_probe.c preloaded into the doors for the longest time a door waited
for a data file's lock (the probe's own work, a stat and two clock reads for every lock, is
kept out of the first storm's figures); and the check of the files of both storms: every vote
counted, every voter's voted bytes set, every record whole. Prints figures; it never fails a
build.

    bench/vote_storm.py [path/to/JXVoTe] [votes per caller, default 300] [nodes, default 16]
"""
import fcntl
import json
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

QUESTIONS = 700
ANSWERS = 4
RECORD = struct.Struct("<71s930sh60sHBB36si")  # the question record, 1107 bytes
USER = 736
MENU_END = b"\x1b[23;17H"
ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
HERE = os.path.dirname(os.path.abspath(__file__))


def door_sys(name, node):
    """A node's DOOR.SYS as its BBS writes it: line 4 is the node's number, so each door of a
    storm is a node of its own (its own sysop monitor socket among them)."""
    return ("COM1:\n38400\n8\n%d\n38400\nY\nY\nY\nY\n%s\nAnytown\n555-1212\n555-1213\n"
            "SECRET\n100\n5\n01/01/26\n3600\n60\nGR\n24\nY\n\n\n12/31/99\n1\nY\n0\n0\n0\n9999\n"
            % (node, name))


def question_file(path):
    with open(path, "wb") as f:
        for q in range(QUESTIONS):
            answers = b"".join(("Answer %d" % (a + 1)).encode().ljust(31, b"\0")
                               for a in range(30) if a < ANSWERS).ljust(930, b"\0")
            f.write(RECORD.pack(("Storm question %d" % q).encode(), answers, ANSWERS, bytes(60),
                                0, 0, 0, b"Sysop", 1700000000))


class Node:
    """One door process and where its caller is in the script."""

    def __init__(self, program, data, number, votes, environment=None):
        self.number = number
        self.votes_left = votes
        self.cast = 0
        node_dir = os.path.join(data, "node%d" % number)
        os.mkdir(node_dir)
        with open(os.path.join(node_dir, "DOOR.SYS"), "w") as f:
            f.write(door_sys("STORM VOTER %d" % number, number))
        config = os.path.join(node_dir, "jxv%d.cfg" % number)
        with open(config, "w") as f:
            f.write("BBSDir %s\nNode %d\n" % (node_dir, number))
        env = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "TZ": "UTC"}
        env.update(environment or {})
        master, slave = pty.openpty()
        pid = os.fork()
        if pid == 0:
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.chdir(data)
            os.execve(program, [program, config], env)
        os.close(slave)
        self.pid, self.fd = pid, master
        self.seen = b""
        self.state = "menu"
        self.done = False

    def expect(self, text):
        """True once `text` has been shown; what came before it is dropped."""
        visible = ANSI.sub(b"", self.seen)
        at = visible.find(text)
        if at < 0:
            return False
        self.seen = b""
        return True

    def send(self, data):
        os.write(self.fd, data)

    def step(self):
        """Acts on what the door has shown; the script of one caller."""
        if self.state == "menu" and MENU_END in self.seen:
            self.seen = b""
            if self.votes_left > 0:
                self.send(b"V")
                self.state = "picker"
            else:
                self.send(b"Q")
                self.state = "quit"
        elif self.state == "picker" and self.expect(b"You have voted on all the questions."):
            self.send(b"\r")  # the notice's pause; then the main menu
            self.state = "menu"
        elif self.state == "picker" and self.expect(b"[Q]uit.\n\r"):
            if self.votes_left > 0:
                self.send(b"1")
                self.state = "question"
            else:
                self.send(b"q")
                self.state = "menu"
        elif self.state == "question" and self.expect(b"to quit: "):
            self.send(b"%d\r" % ((self.number + self.cast) % ANSWERS + 1))
            self.state = "results"
        elif self.state == "results" and self.expect(b"Press [ENTER] to continue"):
            self.cast += 1
            self.votes_left -= 1
            self.send(b"\r")
            self.state = "picker"
        elif self.state == "quit" and self.expect(b"Press [ENTER] to continue"):
            self.send(b"\r")
            self.state = "exit"

    def read(self):
        """Reads what the door sent; False once it has closed the line."""
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            chunk = b""
        self.seen += chunk
        return bool(chunk)


def cpu_ns(pid):
    """Nanoseconds process `pid` has run on a processor, from /proc/<pid>/schedstat."""
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def drive(program, data, number, votes, environment, ready_fd, go_fd, report_fd):
    """The driver of one node (a process of its own): starts the door, waits at the main menu
    until every node is there, then votes, and reports its figures as one JSON line."""
    node = Node(program, data, number, votes, environment)
    report = {"number": number, "cast": 0}
    deadline = time.monotonic() + 60
    while MENU_END not in node.seen and time.monotonic() < deadline:
        if select.select([node.fd], [], [], 1.0)[0] and not node.read():
            break
    os.write(ready_fd, b"r")
    os.read(go_fd, 1)
    report["start"] = time.monotonic()
    door_start, driver_start = cpu_ns(node.pid), os.times()
    node.step()
    deadline = time.monotonic() + 600
    storm_over = False
    while node.state != "exit" and time.monotonic() < deadline:
        if not select.select([node.fd], [], [], 1.0)[0]:
            continue
        if not node.read():
            break
        node.step()
        if not storm_over and node.votes_left == 0:
            storm_over = True
            report["end"] = time.monotonic()
            door_end, driver_end = cpu_ns(node.pid), os.times()
            if door_start is not None and door_end is not None:
                report["door_cpu_ns"] = door_end - door_start
            report["driver_cpu_s"] = ((driver_end.user - driver_start.user) +
                                      (driver_end.system - driver_start.system))
    while node.read():  # the rest of the session, until the door closes the line
        pass
    _, status = os.waitpid(node.pid, 0)
    report["exit"] = os.waitstatus_to_exitcode(status)
    report["cast"] = node.cast
    report["pid"] = node.pid
    os.close(node.fd)
    os.write(report_fd, (json.dumps(report) + "\n").encode())


def build_probe(directory):
    """Compiles the lock-wait probe; returns its path, or None without a C compiler."""
    source = os.path.join(HERE, "lock_wait_probe.c")
    target = os.path.join(directory, "lock_wait_probe.so")
    compiler = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if compiler is None or not os.path.exists(source):
        return None
    result = subprocess.run([compiler, "-shared", "-fPIC", "-O2", "-o", target, source, "-ldl"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return target if result.returncode == 0 else None


def run_storm(program, nodes, votes, shared, probe, work):
    """Runs one storm, with the lock-wait probe preloaded when `probe` is given; returns its
    figures and the problems the check of its files found."""
    base = tempfile.mkdtemp(prefix="storm-", dir=work)
    directories = []
    for n in range(nodes):
        data = base if shared else os.path.join(base, "files%d" % (n + 1))
        if data not in directories:
            os.makedirs(data, exist_ok=True)
            question_file(os.path.join(data, "JXV30.QST"))
            directories.append(data)
    reports_base = os.path.join(base, "lock-waits")
    environment = {"LD_PRELOAD": probe, "LOCK_WAIT_REPORT": reports_base} if probe else {}
    ready, go, reports = os.pipe(), os.pipe(), os.pipe()
    drivers = []
    for n in range(nodes):
        data = directories[0] if shared else directories[n]
        pid = os.fork()
        if pid == 0:
            try:
                for fd in (ready[0], go[1], reports[0]):
                    os.close(fd)
                drive(program, data, n + 1, votes, environment, ready[1], go[0], reports[1])
            finally:
                os._exit(0)
        drivers.append(pid)
    for fd in (ready[1], go[0], reports[1]):
        os.close(fd)
    for _ in range(nodes):
        os.read(ready[0], 1)
    os.write(go[1], b"g" * nodes)
    lines = b""
    while True:
        chunk = os.read(reports[0], 65536)
        if not chunk:
            break
        lines += chunk
    for pid in drivers:
        os.waitpid(pid, 0)
    for fd in (ready[0], go[1], reports[0]):
        os.close(fd)
    results = [json.loads(line) for line in lines.decode().splitlines() if line.strip()]

    cast = sum(r["cast"] for r in results)
    starts = [r["start"] for r in results if "start" in r]
    ends = [r["end"] for r in results if "end" in r]
    elapsed = max(ends) - min(starts) if starts and ends and len(ends) == nodes else 0.0
    door_cpu = [r["door_cpu_ns"] for r in results if "door_cpu_ns" in r]
    driver_cpu = sum(r.get("driver_cpu_s", 0.0) for r in results)
    problems = []
    for data in directories:
        voters = nodes if shared else 1
        numbers = list(range(1, nodes + 1)) if shared else [directories.index(data) + 1]
        problems += check(data, numbers, votes, voters)
    figures = {
        "cast": cast,
        "elapsed": elapsed,
        "rate": cast / elapsed if elapsed > 0 else 0.0,
        "codes": sorted(set(r.get("exit") for r in results)),
        "door_ms": (sum(door_cpu) / 1e6 / cast) if cast and len(door_cpu) == nodes else None,
        "driver_ms": driver_cpu * 1000.0 / cast if cast else 0.0,
        "waits": lock_waits(reports_base, [r.get("pid") for r in results]) if probe else None,
        "problems": problems,
    }
    shutil.rmtree(base, ignore_errors=True)
    return figures


def storm(program, label, nodes, votes, shared, probe, work):
    """Runs one storm as the doors run (its rate and the doors' CPU: the probe's own work is
    not the door's), then the same storm again with the probe preloaded for its lock waits;
    prints its lines and the check of the files of both."""
    plain = run_storm(program, nodes, votes, shared, None, work)
    timed = run_storm(program, nodes, votes, shared, probe, work) if probe else None
    print("%-20s %5d votes in %6.2f s = %8.1f votes a second; exit codes %s"
          % (label, plain["cast"], plain["elapsed"], plain["rate"], plain["codes"]))
    waits = timed["waits"] if timed else None
    if waits is not None:
        cast = timed["cast"]
        print("    lock waits: longest %.2f ms; %d of %d lock acquisitions waited, %.3f ms a vote "
              "(readers %d for %.0f ms, writers %d for %.0f ms; a second storm, probe loaded)"
              % (waits["longest_us"] / 1000.0, waits["waited"], waits["acquisitions"],
                 waits["total_wait_us"] / 1000.0 / cast if cast else 0.0,
                 waits["shared_waited"], waits["shared_wait_us"] / 1000.0,
                 waits["exclusive_waited"], waits["exclusive_wait_us"] / 1000.0))
    else:
        print("    lock waits: not measured (no lock-wait probe: no C compiler, or none asked for)")
    door_ms = plain["door_ms"]
    print("    door CPU per vote: %s; driver CPU per vote: %.3f ms"
          % ("%.3f ms" % door_ms if door_ms is not None else "not measured", plain["driver_ms"]))
    problems = plain["problems"] + (timed["problems"] if timed else [])
    print("    check: " + ("every vote counted, every voted byte set, every record whole"
                           if not problems else "; ".join(problems[:5])))
    return {"rate": plain["rate"], "waits": waits, "door_ms": door_ms, "ok": not problems}


def lock_waits(base, pids):
    total = {"acquisitions": 0, "waited": 0, "longest_us": 0, "total_wait_us": 0,
             "shared_waited": 0, "shared_wait_us": 0, "exclusive_waited": 0,
             "exclusive_wait_us": 0}
    for pid in pids:
        try:
            with open("%s.%d" % (base, pid)) as f:
                words = f.read().split()
        except (OSError, TypeError):
            continue
        values = dict(zip(words[0::2], (int(w) for w in words[1::2])))
        for key in ("acquisitions", "waited", "total_wait_us", "shared_waited", "shared_wait_us",
                    "exclusive_waited", "exclusive_wait_us"):
            total[key] += values.get(key, 0)
        total["longest_us"] = max(total["longest_us"], values.get("longest_us", 0))
    return total


def check(data, numbers, votes, voters):
    """The files of one data directory after the storm: a list of what is wrong."""
    with open(os.path.join(data, "JXV30.QST"), "rb") as f:
        questions = f.read()
    try:
        with open(os.path.join(data, "JXV30.US1"), "rb") as f:
            users = f.read()
    except OSError:
        users = b""
    problems = []
    if len(questions) != QUESTIONS * RECORD.size:
        problems.append("question file is %d bytes" % len(questions))
    for q in range(min(votes, QUESTIONS)):
        fields = RECORD.unpack_from(questions, q * RECORD.size)
        counts = struct.unpack("<30H", fields[3])
        expected = [sum(1 for n in numbers if (n + q) % ANSWERS == a) for a in range(ANSWERS)]
        if fields[4] != voters or list(counts[:ANSWERS]) != expected:
            problems.append("question %d: total %d, votes %s, expected %s"
                            % (q, fields[4], counts[:ANSWERS], expected))
    if len(users) != voters * USER:
        problems.append("user file is %d bytes for %d callers" % (len(users), voters))
    for u in range(len(users) // USER):
        record = users[u * USER:(u + 1) * USER]
        voted = record[36:36 + 700]
        if sum(voted) != votes or any(voted[q] != 1 for q in range(votes)):
            problems.append("user %r: %d voted bytes set" % (record[:36].rstrip(b"\0"), sum(voted)))
    return problems


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "JXVoTe")
    votes = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    nodes = int(sys.argv[3]) if len(sys.argv) > 3 else 16
    program = os.path.abspath(program)
    votes = max(1, min(votes, QUESTIONS))
    with tempfile.TemporaryDirectory(prefix="vote-storm-") as work:
        probe = build_probe(work)
        print("machine: %d processors, load average %s before the storms"
              % (os.cpu_count() or 0, " ".join("%.2f" % v for v in os.getloadavg())))
        one = storm(program, "1 node", 1, votes, True, probe, work)
        many = storm(program, "%d nodes, shared" % nodes, nodes, votes, True, probe, work)
        own = storm(program, "%d nodes, own files" % nodes, nodes, votes, False, probe, work)
        if one["rate"] > 0:
            print("scaling: %d nodes shared %.2fx one node; %d nodes on own files %.2fx one node"
                  % (nodes, many["rate"] / one["rate"], nodes, own["rate"] / one["rate"]))
        if own["rate"] > 0:
            print("sharing: %d nodes shared %.2f of %d nodes on own files (goal 0.9)"
                  % (nodes, many["rate"] / own["rate"], nodes))
        print("machine: load average %s after the storms"
              % " ".join("%.2f" % v for v in os.getloadavg()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
