#!/usr/bin/env python3
"""Vote storm: N door processes (JXVoTe on ptys, as a BBS starts them, one node directory with
its own DOOR.SYS each) vote at once through the real screens on one shared data directory with
a 700-question file: each caller casts 50 votes, all on the same first 50 questions, so every
vote contends for the same records. Reports votes a second with 1 and with 16 processes, then
checks the files: every vote counted, every voter's voted bytes set, every record whole.
Prints figures; it never fails a build.

    bench/vote_storm.py [path/to/JXVoTe] [votes per caller, default 50]
"""
import fcntl
import os
import pty
import re
import select
import struct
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


def door_sys(name):
    return ("COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\n%s\nAnytown\n555-1212\n555-1213\n"
            "SECRET\n100\n5\n01/01/26\n3600\n60\nGR\n24\nY\n\n\n12/31/99\n1\nY\n0\n0\n0\n9999\n"
            % name)


def question_file(path):
    with open(path, "wb") as f:
        for q in range(QUESTIONS):
            answers = b"".join(("Answer %d" % (a + 1)).encode().ljust(31, b"\0")
                               for a in range(30) if a < ANSWERS).ljust(930, b"\0")
            f.write(RECORD.pack(("Storm question %d" % q).encode(), answers, ANSWERS, bytes(60),
                                0, 0, 0, b"Sysop", 1700000000))


class Node:
    """One door process and where its caller is in the script."""

    def __init__(self, program, data, number, votes):
        self.number = number
        self.votes_left = votes
        self.cast = 0
        node_dir = os.path.join(data, "node%d" % number)
        os.mkdir(node_dir)
        with open(os.path.join(node_dir, "DOOR.SYS"), "w") as f:
            f.write(door_sys("STORM VOTER %d" % number))
        config = os.path.join(node_dir, "jxv%d.cfg" % number)
        with open(config, "w") as f:
            f.write("BBSDir %s\nNode %d\n" % (node_dir, number))
        master, slave = pty.openpty()
        pid = os.fork()
        if pid == 0:
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.chdir(data)
            os.execve(program, [program, config],
                      {"PATH": "/usr/bin:/bin", "TERM": "xterm", "TZ": "UTC"})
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


def storm(program, processes, votes):
    with tempfile.TemporaryDirectory() as data:
        question_file(os.path.join(data, "JXV30.QST"))
        nodes = [Node(program, data, n + 1, votes) for n in range(processes)]
        start = None
        deadline = time.monotonic() + 600
        running = {node.fd: node for node in nodes}
        while running and time.monotonic() < deadline:
            ready, _, _ = select.select(list(running), [], [], 1.0)
            for fd in ready:
                node = running[fd]
                try:
                    chunk = os.read(fd, 65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    del running[fd]
                    continue
                node.seen += chunk
                if start is None:
                    # Every caller waits at the main menu until all doors have started.
                    if all(n.state == "menu" and MENU_END in n.seen for n in nodes):
                        start = time.monotonic()
                        for n in nodes:
                            n.step()
                    continue
                node.step()
        elapsed = time.monotonic() - (start or time.monotonic())
        codes = []
        for node in nodes:
            _, status = os.waitpid(node.pid, 0)
            codes.append(os.waitstatus_to_exitcode(status))
            os.close(node.fd)
        cast = sum(node.cast for node in nodes)
        print("%2d processes: %5d votes in %6.2f s = %7.1f votes a second; exit codes %s"
              % (processes, cast, elapsed, cast / elapsed if elapsed > 0 else 0.0,
                 sorted(set(codes))))
        check(data, nodes, votes)


def check(data, nodes, votes):
    with open(os.path.join(data, "JXV30.QST"), "rb") as f:
        questions = f.read()
    with open(os.path.join(data, "JXV30.US1"), "rb") as f:
        users = f.read()
    problems = []
    if len(questions) != QUESTIONS * RECORD.size:
        problems.append("question file is %d bytes" % len(questions))
    for q in range(min(votes, QUESTIONS)):
        fields = RECORD.unpack_from(questions, q * RECORD.size)
        counts = struct.unpack("<30H", fields[3])
        expected = [sum(1 for n in nodes if (n.number + q) % ANSWERS == a) for a in range(ANSWERS)]
        if fields[4] != len(nodes) or list(counts[:ANSWERS]) != expected:
            problems.append("question %d: total %d, votes %s, expected %s"
                            % (q, fields[4], counts[:ANSWERS], expected))
    if len(users) != len(nodes) * USER:
        problems.append("user file is %d bytes for %d callers" % (len(users), len(nodes)))
    for u in range(len(users) // USER):
        record = users[u * USER:(u + 1) * USER]
        voted = record[36:36 + 700]
        if sum(voted) != votes or any(voted[q] != 1 for q in range(votes)):
            problems.append("user %r: %d voted bytes set" % (record[:36].rstrip(b"\0"), sum(voted)))
    print("    check: " + ("every vote counted, every voted byte set, every record whole"
                           if not problems else "; ".join(problems[:5])))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "JXVoTe")
    votes = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    program = os.path.abspath(program)
    for processes in (1, 16):
        storm(program, processes, votes)
    return 0


if __name__ == "__main__":
    sys.exit(main())
