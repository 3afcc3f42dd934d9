#!/usr/bin/env python3
"""JxVRes: the time to write each output form for a full question file (700 questions of 30
answers, every answer voted on), against a plain read of the same file by `cat` in the same
run (both whole processes, started the same way); the delay from a stored vote to the
rewritten output under --watch; and --watch's CPU and wake-ups over a minute with no votes,
beside a `sleep` waiting the same seconds. A vote is stored as the door stores it: the
question file locked exclusively, the record rewritten in place with one write, the lock let
go. Prints figures; it never fails a build.

    bench/results_program.py [path/to/JxVRes] [runs a form, default 30] [idle seconds, 60]
"""
import fcntl
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

RECORD = 1107


def question(number):
    record = bytearray(RECORD)
    text = ("Question number %d: which of these thirty answers?" % number).encode()
    record[0:len(text)] = text
    total = 0
    for i in range(30):
        answer = ("Answer %d of question %d" % (i + 1, number)).encode()[:30]
        record[71 + 31 * i:71 + 31 * i + len(answer)] = answer
        votes = (number * 7 + i * 13) % 50 + 1
        struct.pack_into("<H", record, 1003 + 2 * i, votes)
        total += votes
    struct.pack_into("<h", record, 1001, 30)
    struct.pack_into("<H", record, 1063, total)
    record[1065] = 1
    creator = b"Bench Caller"
    record[1067:1067 + len(creator)] = creator
    struct.pack_into("<i", record, 1103, 1700000000 + number * 3600)
    return bytes(record)


def median_ms(command, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def store_vote(path, number, answer):
    """One vote as the door stores it: exclusive lock, read, count, write back, unlock."""
    with open(path, "r+b") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        f.seek(number * RECORD)
        record = bytearray(f.read(RECORD))
        votes = struct.unpack_from("<H", record, 1003 + 2 * answer)[0]
        struct.pack_into("<H", record, 1003 + 2 * answer, votes + 1)
        total = struct.unpack_from("<H", record, 1063)[0]
        struct.pack_into("<H", record, 1063, total + 1)
        os.pwrite(f.fileno(), bytes(record), number * RECORD)
        stored = time.perf_counter()
        fcntl.flock(f, fcntl.LOCK_UN)
    return stored


def ticks_and_wakeups(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    switches = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if "ctxt_switches" in line:
                switches += int(line.split()[1])
    return ticks, switches


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "JxVRes")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    idle_seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 60.0
    program = os.path.abspath(program)
    with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as out:
        path = os.path.join(data, "JXV30.QST")
        with open(path, "wb") as f:
            for number in range(700):
                f.write(question(number))
        size = os.path.getsize(path)
        print("question file: 700 questions of 30 answers, %d bytes" % size)
        reference = median_ms(["cat", path], runs)
        print("results_read_ms %.2f ms (cat of the question file, median of %d)" % (reference, runs))
        for form in ("utf8", "ansi", "ascii", "html", "json", "csv"):
            target = os.path.join(out, "results." + form)
            ms = median_ms([program, "-D", data, "-f", form, "-o", target], runs)
            print("results_%s_ms %.2f ms %.2f %.2f %d bytes" % (
                form, ms, reference, ms / reference, os.path.getsize(target)))

        # The watch: a vote stored, then the page renamed into place.
        page = os.path.join(out, "watch.html")
        watcher = subprocess.Popen([program, "-D", data, "-f", "html", "-o", page, "--watch"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 10
            while not os.path.exists(page) and time.monotonic() < deadline:
                time.sleep(0.01)
            delays = []
            for vote in range(50):
                before = os.stat(page).st_ino
                stored = store_vote(path, vote * 13 % 700, vote % 30)
                while True:
                    try:
                        if os.stat(page).st_ino != before:
                            break
                    except FileNotFoundError:
                        pass
                    if time.perf_counter() - stored > 5:
                        break
                    time.sleep(0.0002)
                delays.append((time.perf_counter() - stored) * 1000)
                time.sleep(0.05)
            print("results_watch_delay_ms %.2f ms median, %.2f ms longest of %d votes (html, "
                  "700 x 30)" % (statistics.median(delays), max(delays), len(delays)))

            time.sleep(0.5)
            sleeper = subprocess.Popen(["sleep", str(idle_seconds + 5)])
            tick = os.sysconf("SC_CLK_TCK")
            start = ticks_and_wakeups(watcher.pid)
            reference_start = ticks_and_wakeups(sleeper.pid)
            time.sleep(idle_seconds)
            end = ticks_and_wakeups(watcher.pid)
            reference_end = ticks_and_wakeups(sleeper.pid)
            sleeper.kill()
            print("results_watch_idle_cpu_s %.3f s %.3f wake-ups %d %d over %.0f s, clock tick "
                  "%.3f s" % ((end[0] - start[0]) / tick, (reference_end[0] - reference_start[0])
                              / tick, end[1] - start[1], reference_end[1] - reference_start[1],
                              idle_seconds, 1.0 / tick))
        finally:
            watcher.terminate()
            watcher.wait(timeout=5)
    return 0


if __name__ == "__main__":
    sys.exit(main())
