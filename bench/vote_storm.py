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

A vote counts when the door has shown its stored result: the results screen of the question
just voted on. A notice that the door could not store it ("Unable to ...", then the pause) is
counted apart, and the caller goes back to the main menu and votes on that question again, as a
caller would.

For each: votes a second, the doors' CPU per vote (from /proc/<pid>/schedstat, storm only,
start-up and exit left out) and the drivers' CPU per vote for comparison; then the same storm
again with bench/lock_wait_probe.c preloaded into the doors for the longest time a door waited
for a data file's lock (the probe's own work, a stat and two clock reads for every lock, is
kept out of the first storm's figures); and the check of the files of both storms: every vote
counted, every voter's voted bytes set, every record whole. Prints figures; it never fails a
build.

    bench/vote_storm.py [path/to/JXVoTe] [votes per caller, default 300] [nodes, default 16]

Other benchmarks (bench/several_machines.sh) use `storm` with more: doors spread over several
mounts of one data directory, doors killed mid-vote and started again, and a process that holds
the question file for part of every second.
"""
import fcntl
import json
import os
import pty
import random
import re
import select
import shutil
import signal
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
PAUSE = b"Press [ENTER] to continue"
# The question screen's first line, and the results screen's first line and column heading.
QUESTION_SHOWN = re.compile(rb"Question: Storm question (\d+)\r?\n")
RESULTS_SHOWN = re.compile(rb"\[=- Storm question (\d+) -=\].*?Graph", re.S)
# What the door prints where the cursor stands when a data file could not be used.
FAILURE_SHOWN = re.compile(rb"Unable to [^\r\n]*?\.")
HERE = os.path.dirname(os.path.abspath(__file__))


def door_sys(name, node):
    """A node's DOOR.SYS as its BBS writes it: line 4 is the node's number, so each door of a
    storm is a node of its own (its own sysop monitor socket among them)."""
    return ("COM1:\n38400\n8\n%d\n38400\nY\nY\nY\nY\n%s\nAnytown\n555-1212\n555-1213\n"
            "SECRET\n100\n5\n01/01/26\n3600\n60\nGR\n24\nY\n\n\n12/31/99\n1\nY\n0\n0\n0\n9999\n"
            % (node, name))


def question_text(q):
    return ("Storm question %d" % q).encode()


def answer_texts():
    return b"".join(("Answer %d" % (a + 1)).encode().ljust(31, b"\0")
                    for a in range(ANSWERS)).ljust(930, b"\0")


def question_file(path):
    with open(path, "wb") as f:
        for q in range(QUESTIONS):
            f.write(RECORD.pack(question_text(q), answer_texts(), ANSWERS, bytes(60), 0, 0, 0,
                                b"Sysop", 1700000000))


def answer_of(number, question):
    """The answer (0 to ANSWERS - 1) that node `number` gives to `question`."""
    return (number + question) % ANSWERS


class Node:
    """One door process and where its caller is in the script. The caller votes on the first
    question the picker lists, up to `votes` votes and only on the questions below `votes`."""

    def __init__(self, program, data, number, votes, environment=None):
        self.number = number
        self.votes_left = votes
        self.limit = votes  # questions from this number on are not the storm's
        self.cast = 0  # votes whose stored result the door has shown
        self.confirmed = []  # their question numbers
        self.failures = []  # the notices of votes the door could not store
        self.odd = []  # screens that were not what the script expects
        self.question = None  # the question being voted on
        self.answered_at = None  # when its answer was sent
        self.vote_seconds = []  # from the answer sent to its stored result shown
        node_dir = os.path.join(data, "node%d" % number)
        os.makedirs(node_dir, exist_ok=True)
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

    def carry_on_from(self, earlier):
        """Takes over the caller's progress from the session of a door that was killed."""
        for name in ("votes_left", "limit", "cast", "confirmed", "failures", "odd",
                     "vote_seconds"):
            setattr(self, name, getattr(earlier, name))

    def expect(self, text, visible):
        """True once `text` has been shown; what came before it is dropped."""
        if text not in visible:
            return False
        self.seen = b""
        return True

    @staticmethod
    def paused_after(pattern, visible):
        """The match of `pattern` once it has been shown and the pause after it too."""
        found = pattern.search(visible)
        if found and visible.find(PAUSE, found.end()) >= 0:
            return found
        return None

    def send(self, data):
        os.write(self.fd, data)

    def step(self):
        """Acts on what the door has shown; the script of one caller."""
        visible = ANSI.sub(b"", self.seen) if self.state != "menu" else b""
        if self.state in ("picker", "question", "results"):
            # A data file the door could not use: it has said so, paused, and goes back to the
            # main menu. The vote was not shown stored; the caller will try it again.
            failure = self.paused_after(FAILURE_SHOWN, visible)
            if failure:
                self.failures.append(failure.group(0).decode("latin-1"))
                self.seen = b""
                self.send(b"\r")
                self.state = "menu"
                return
        if self.state == "menu" and MENU_END in self.seen:
            self.seen = b""
            if self.votes_left > 0:
                self.send(b"V")
                self.state = "picker"
            else:
                self.send(b"Q")
                self.state = "quit"
        elif self.state == "picker" and self.expect(b"You have voted on all the questions.",
                                                    visible):
            self.send(b"\r")  # the notice's pause; then the main menu
            self.state = "menu"
        elif self.state == "picker" and self.expect(b"[Q]uit.\n\r", visible):
            if self.votes_left > 0:
                self.send(b"1")
                self.state = "question"
            else:
                self.send(b"q")
                self.state = "menu"
        elif self.state == "question" and b"to quit: " in visible:
            shown = QUESTION_SHOWN.search(visible)
            self.seen = b""
            self.question = int(shown.group(1)) if shown else None
            if self.question is None or self.question >= self.limit:
                # Every question of the storm is voted on (a vote whose result a killed door
                # never showed was stored after all): back to the main menu.
                if self.question is None:
                    self.odd.append("a question screen without the storm's question text")
                self.votes_left = 0
                self.send(b"q\r")
                self.state = "menu"
                return
            self.send(b"%d\r" % (answer_of(self.number, self.question) + 1))
            self.answered_at = time.monotonic()
            self.state = "results"
        elif self.state == "results" and self.paused_after(RESULTS_SHOWN, visible):
            shown = self.paused_after(RESULTS_SHOWN, visible)
            self.seen = b""
            if int(shown.group(1)) != self.question:
                self.odd.append("results of question %s after a vote on question %s"
                                % (shown.group(1).decode(), self.question))
            self.cast += 1
            self.votes_left -= 1
            self.confirmed.append(self.question)
            self.vote_seconds.append(time.monotonic() - self.answered_at)
            self.question = None
            self.send(b"\r")
            self.state = "picker"
        elif self.state == "quit" and self.expect(PAUSE, visible):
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


def wait_for_menu(node, seconds):
    deadline = time.monotonic() + seconds
    while MENU_END not in node.seen and time.monotonic() < deadline:
        if select.select([node.fd], [], [], 1.0)[0] and not node.read():
            break


def drive(program, data, number, votes, environment, ready_fd, go_fd, report_fd,
          kill_after=None, seconds=600):
    """The driver of one node (a process of its own): starts the door, waits at the main menu
    until every node is there, then votes, and reports its figures as one JSON line. With
    `kill_after`, the door is killed (SIGKILL) while it stores the vote after that many votes,
    and the caller calls again: a new door goes on from where the killed one was."""
    node = Node(program, data, number, votes, environment)
    report = {"number": number, "cast": 0, "pids": [node.pid], "killed_on": []}
    wait_for_menu(node, 60)
    os.write(ready_fd, b"r")
    os.read(go_fd, 1)
    report["start"] = time.monotonic()
    door_start, driver_start = cpu_ns(node.pid), os.times()
    node.step()
    deadline = time.monotonic() + seconds
    storm_over = False
    while node.state != "exit" and time.monotonic() < deadline:
        if (kill_after is not None and node.cast >= kill_after and node.state == "results" and
                not report["killed_on"]):
            # The answer is sent: the door is storing the vote, within about one vote's time.
            typical = sorted(node.vote_seconds)[len(node.vote_seconds) // 2]
            time.sleep(random.uniform(0, 1.5 * typical))
            os.kill(node.pid, signal.SIGKILL)
            os.waitpid(node.pid, 0)
            os.close(node.fd)
            report["killed_on"].append(node.question)
            earlier = node
            node = Node(program, data, number, votes, environment)
            node.carry_on_from(earlier)
            report["pids"].append(node.pid)
            door_start = None  # the doors' CPU is not measured across a killed door
            wait_for_menu(node, 60)
            node.step()
            continue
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
    if node.state != "exit":
        os.kill(node.pid, signal.SIGTERM)  # out of time: the caller hangs up
        report["out_of_time"] = True
        report.setdefault("end", time.monotonic())
    while node.read():  # the rest of the session, until the door closes the line
        pass
    _, status = os.waitpid(node.pid, 0)
    report["exit"] = os.waitstatus_to_exitcode(status)
    report["cast"] = node.cast
    report["pid"] = node.pid
    report["confirmed"] = node.confirmed
    report["failures"] = node.failures
    report["odd"] = node.odd
    os.close(node.fd)
    os.write(report_fd, (json.dumps(report) + "\n").encode())


def hold(path, held_ms, period_ms, stop_fd, report_fd):
    """Another program on the data files: holds an exclusive lock on `path` for `held_ms` of
    every `period_ms` until `stop_fd` is closed; reports how much it held as one JSON line."""
    fd = os.open(path, os.O_RDWR)
    holds, held, longest_wait = 0, 0.0, 0.0
    start = time.monotonic()
    while True:
        asked = time.monotonic()
        fcntl.flock(fd, fcntl.LOCK_EX)
        got = time.monotonic()
        longest_wait = max(longest_wait, got - asked)
        time.sleep(held_ms / 1000.0)
        fcntl.flock(fd, fcntl.LOCK_UN)
        holds += 1
        held += time.monotonic() - got
        if select.select([stop_fd], [], [], (period_ms - held_ms) / 1000.0)[0]:
            break
    report = {"holds": holds, "held_s": held, "seconds": time.monotonic() - start,
              "longest_wait_s": longest_wait}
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


def run_storm(program, nodes, votes, shared, probe, work, places=None, kills=0, holder=None,
              seconds=600):
    """Runs one storm, with the lock-wait probe preloaded when `probe` is given; returns its
    figures and the problems the check of its files found.

    `places`: mount points of one shared file system, one a machine. The storm's data directory
    is made through the first; the nodes are spread over them in equal blocks (the first nodes
    on the first machine), each door working through its machine's mount, and the files are
    checked through every mount. `kills`: that many doors are killed while they store a vote
    and started again. `holder`: (held ms, period ms): another program holds the question file,
    through the first mount, for that part of every period while the storm runs."""
    base = tempfile.mkdtemp(prefix="storm-", dir=work)
    if places:
        name = os.path.basename(tempfile.mkdtemp(prefix="storm-", dir=places[0]))
        roots = [os.path.join(place, name) for place in places]
        question_file(os.path.join(roots[0], "JXV30.QST"))
        directories = [roots[0]]
        node_data = [roots[n * len(roots) // nodes] for n in range(nodes)]
    else:
        roots = None
        directories = []
        for n in range(nodes):
            data = base if shared else os.path.join(base, "files%d" % (n + 1))
            if data not in directories:
                os.makedirs(data, exist_ok=True)
                question_file(os.path.join(data, "JXV30.QST"))
                directories.append(data)
        node_data = [directories[0] if shared else directories[n] for n in range(nodes)]
    reports_base = os.path.join(base, "lock-waits")
    environment = {"LD_PRELOAD": probe, "LOCK_WAIT_REPORT": reports_base} if probe else {}
    killed = set(random.sample(range(nodes), min(kills, nodes)))
    ready, go, reports = os.pipe(), os.pipe(), os.pipe()
    drivers = []
    for n in range(nodes):
        kill_after = random.randint(1, max(1, votes - 1)) if n in killed and votes > 1 else None
        pid = os.fork()
        if pid == 0:
            try:
                for fd in (ready[0], go[1], reports[0]):
                    os.close(fd)
                random.seed()
                drive(program, node_data[n], n + 1, votes, environment, ready[1], go[0],
                      reports[1], kill_after, seconds)
            finally:
                os._exit(0)
        drivers.append(pid)
    for fd in (ready[1], go[0], reports[1]):
        os.close(fd)
    for _ in range(nodes):
        os.read(ready[0], 1)
    holding = None
    if holder:
        stop, held = os.pipe(), os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                for fd in (stop[1], held[0], ready[0], go[1], reports[0]):
                    os.close(fd)
                hold(os.path.join(directories[0], "JXV30.QST"), holder[0], holder[1], stop[0],
                     held[1])
            finally:
                os._exit(0)
        os.close(stop[0])
        os.close(held[1])
        holding = (pid, stop[1], held[0])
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
    held = None
    if holding:
        pid, stop_fd, held_fd = holding
        os.close(stop_fd)
        held_lines = b""
        while True:
            chunk = os.read(held_fd, 65536)
            if not chunk:
                break
            held_lines += chunk
        os.waitpid(pid, 0)
        os.close(held_fd)
        held = json.loads(held_lines) if held_lines.strip() else None
    results = [json.loads(line) for line in lines.decode().splitlines() if line.strip()]

    cast = sum(r["cast"] for r in results)
    starts = [r["start"] for r in results if "start" in r]
    ends = [r["end"] for r in results if "end" in r]
    elapsed = max(ends) - min(starts) if starts and ends and len(ends) == nodes else 0.0
    door_cpu = [r["door_cpu_ns"] for r in results if "door_cpu_ns" in r]
    driver_cpu = sum(r.get("driver_cpu_s", 0.0) for r in results)
    problems = driver_problems(results, nodes, votes)
    stored_twice = 0
    for data in directories:
        voters = nodes if shared else 1
        numbers = list(range(1, nodes + 1)) if shared else [directories.index(data) + 1]
        # A door killed after it wrote the question record but before the caller's voted byte
        # leaves the question offered again: the caller's next session votes on it a second
        # time (the door's documented behaviour), so that answer may hold one vote more.
        again = [(q, answer_of(r["number"], q)) for r in results if r["number"] in numbers
                 for q in r["killed_on"] if q is not None]
        views = [os.path.normpath(os.path.join(root, os.path.relpath(data, roots[0])))
                 for root in roots] if roots else [data]
        found, twice = check(views, numbers, votes, voters, again)
        problems += found
        stored_twice += twice
    figures = {
        "cast": cast,
        "elapsed": elapsed,
        "rate": cast / elapsed if elapsed > 0 else 0.0,
        "codes": sorted(set(r.get("exit") for r in results)),
        "door_ms": (sum(door_cpu) / 1e6 / cast) if cast and len(door_cpu) == nodes else None,
        "driver_ms": driver_cpu * 1000.0 / cast if cast else 0.0,
        "waits": lock_waits(reports_base, [p for r in results for p in r.get("pids", [])])
        if probe else None,
        "problems": problems,
        "failures": sum(len(r.get("failures", [])) for r in results),
        "killed": sum(len(r.get("killed_on", [])) for r in results),
        "stored_twice": stored_twice,
        "holder": held,
    }
    if roots:
        shutil.rmtree(roots[0], ignore_errors=True)
    shutil.rmtree(base, ignore_errors=True)
    return figures


def driver_problems(results, nodes, votes):
    """What the drivers saw go wrong: store failures shown, votes never shown stored, screens
    out of the script."""
    problems = []
    if len(results) != nodes:
        problems.append("%d of %d drivers reported" % (len(results), nodes))
    notices = [text for r in results for text in r.get("failures", [])]
    if notices:
        kinds = sorted(set(notices))
        problems.append("%d votes not stored at the first try (%s)"
                        % (len(notices), "; ".join('"%s" %d times' % (k, notices.count(k))
                                                   for k in kinds)))
    for r in sorted(results, key=lambda r: r["number"]):
        # Every question of the storm was shown stored, but for one whose door was killed
        # before it could show the result.
        missing = sorted(set(range(votes)) - set(r.get("confirmed", [])) -
                         set(r.get("killed_on", [])))
        if missing or r.get("out_of_time"):
            problems.append("node %d: %d votes shown stored%s" % (
                r["number"], r["cast"], ", out of time" if r.get("out_of_time") else ""))
        for text in r.get("odd", [])[:2]:
            problems.append("node %d: %s" % (r["number"], text))
    return problems


def storm(program, label, nodes, votes, shared, probe, work, places=None, kills=0, holder=None,
          twice=True, seconds=600):
    """Runs one storm as the doors run (its rate and the doors' CPU: the probe's own work is
    not the door's), then the same storm again with the probe preloaded for its lock waits;
    prints its lines and the check of the files of both. With `twice` false, only the storm
    with the probe runs, and all its figures come from it."""
    options = {"places": places, "kills": kills, "holder": holder, "seconds": seconds}
    plain = run_storm(program, nodes, votes, shared, None if twice else probe, work, **options)
    timed = run_storm(program, nodes, votes, shared, probe, work, **options) \
        if probe and twice else plain if probe else None
    print("%-20s %5d votes in %6.2f s = %8.1f votes a second; exit codes %s"
          % (label, plain["cast"], plain["elapsed"], plain["rate"], plain["codes"]))
    waits = timed["waits"] if timed else None
    if waits is not None:
        cast = timed["cast"]
        print("    lock waits: longest %.2f ms; %d of %d lock acquisitions waited, %.3f ms a vote "
              "(readers %d for %.0f ms, writers %d for %.0f ms; %s)"
              % (waits["longest_us"] / 1000.0, waits["waited"], waits["acquisitions"],
                 waits["total_wait_us"] / 1000.0 / cast if cast else 0.0,
                 waits["shared_waited"], waits["shared_wait_us"] / 1000.0,
                 waits["exclusive_waited"], waits["exclusive_wait_us"] / 1000.0,
                 "a second storm, probe loaded" if twice else "probe loaded"))
    else:
        print("    lock waits: not measured (no lock-wait probe: no C compiler, or none asked for)")
    door_ms = plain["door_ms"]
    print("    door CPU per vote: %s; driver CPU per vote: %.3f ms"
          % ("%.3f ms" % door_ms if door_ms is not None else "not measured", plain["driver_ms"]))
    runs = [plain] + ([timed] if timed is not None and timed is not plain else [])
    if kills:
        print("    killed: %d doors SIGKILLed while storing a vote, each called again; votes "
              "stored twice (question written, voted byte not): %d"
              % (sum(r["killed"] for r in runs), sum(r["stored_twice"] for r in runs)))
    for run in runs:
        if run["holder"]:
            h = run["holder"]
            print("    holder: question file held %d of every %d ms: %d holds, held %.0f %% of "
                  "%.1f s; its own longest wait %.0f ms"
                  % (holder[0], holder[1], h["holds"], 100.0 * h["held_s"] / h["seconds"],
                     h["seconds"], h["longest_wait_s"] * 1000.0))
    problems = [p for r in runs for p in r["problems"]]
    print("    check: " + ("every vote counted, every voted byte set, every record whole"
                           if not problems else "; ".join(problems[:5])))
    return {"rate": plain["rate"], "waits": waits, "door_ms": door_ms, "ok": not problems,
            "cast": plain["cast"], "failures": sum(r["failures"] for r in runs),
            "problems": problems}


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


def check(views, numbers, votes, voters, again=()):
    """The files of one data directory after the storm, read through each of `views` (paths of
    the same directory through different mounts; the bytes must agree). `again`: (question,
    answer) pairs that may hold one vote more. Returns a list of what is wrong, and how many
    of those extra votes are there."""
    problems = []
    contents = []
    for view in views:
        with open(os.path.join(view, "JXV30.QST"), "rb") as f:
            questions = f.read()
        try:
            with open(os.path.join(view, "JXV30.US1"), "rb") as f:
                users = f.read()
        except OSError:
            users = b""
        contents.append((questions, users))
    for view, seen in zip(views[1:], contents[1:]):
        if seen != contents[0]:
            problems.append("the files read through %s differ from those through %s"
                            % (view, views[0]))
    questions, users = contents[0]
    if len(questions) != QUESTIONS * RECORD.size:
        problems.append("question file is %d bytes" % len(questions))
    twice = 0
    for q in range(min(len(questions) // RECORD.size, QUESTIONS)):
        fields = RECORD.unpack_from(questions, q * RECORD.size)
        counts = struct.unpack("<30H", fields[3])
        if (fields[0].rstrip(b"\0") != question_text(q) or fields[1] != answer_texts() or
                fields[2] != ANSWERS or fields[5:7] != (0, 0) or
                fields[7].rstrip(b"\0") != b"Sysop" or
                fields[8] != 1700000000 or any(counts[ANSWERS:])):
            problems.append("question %d: record not whole" % q)
            continue
        expected = [sum(1 for n in numbers if answer_of(n, q) == a) if q < votes else 0
                    for a in range(ANSWERS)]
        extra = [c - e for c, e in zip(counts[:ANSWERS], expected)]
        allowed = [sum(1 for pair in again if pair == (q, a)) for a in range(ANSWERS)]
        if fields[4] != sum(counts) or any(x < 0 or x > allowed[a] for a, x in enumerate(extra)):
            problems.append("question %d: total %d, votes %s, expected %s"
                            % (q, fields[4], counts[:ANSWERS], expected))
        else:
            twice += sum(extra)
    if len(users) != voters * USER:
        problems.append("user file is %d bytes for %d callers" % (len(users), voters))
    names = set()
    for u in range(len(users) // USER):
        record = users[u * USER:(u + 1) * USER]
        name = record[:36].rstrip(b"\0")
        voted = record[36:36 + 700]
        # The door stores the caller's name as it capitalises it.
        if (name.upper() not in [("STORM VOTER %d" % n).encode() for n in numbers] or
                name in names):
            problems.append("user record %d: name %r" % (u, name))
        names.add(name)
        if sum(voted) != votes or any(voted[q] != 1 for q in range(votes)):
            problems.append("user %r: %d voted bytes set" % (name, sum(voted)))
    return problems, twice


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
