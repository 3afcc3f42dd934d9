#!/bin/sh
# Runs every benchmark of the door and prints one table: each figure beside a reference
# measured in the same run, and their ratio. Figures only: this never fails a build.
#
#   bench/run_benchmarks.sh              the whole set (idle for 60 s: about 1.5 minutes)
#   BENCH_IDLE_SECONDS=10 bench/run_benchmarks.sh
#
# Builds JXVoTe and JxVRes in build/ (optimised, as run_tests.sh does) and the compiled helpers in
# build/bench/. Raw outputs of the single benchmarks are kept in build/bench/*.out.
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"
out="$build/bench"
idle_seconds=${BENCH_IDLE_SECONDS:-60}
mkdir -p "$out"

cmake -S "$top" -B "$build" >/dev/null &&
    cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target JXVoTe JxVRes jxkit >/dev/null || {
    echo "the door did not build; no figures"
    exit 0
}
door="$build/JXVoTe"
g++ -std=c++17 -O2 -I"$top" "$top/bench/output_burst.cpp" "$build/libjxkit.a" "$build/libjxscreen.a" -lncursesw \
    -o "$out/output_burst" || echo "output_burst did not build" >&2
if [ -f "$top/bench/link_throughput.cpp" ]; then
    g++ -std=c++17 -O2 -I"$top" "$top/bench/link_throughput.cpp" "$build/libjxkit.a" "$build/libjxscreen.a" \
        -lncursesw -lpthread -o "$out/link_throughput" || echo "link_throughput did not build" >&2
fi

run() { # name, command...: output kept in $out/<name>.out
    name=$1
    shift
    echo "running $name ..." >&2
    "$@" >"$out/$name.out" 2>&1 || echo "($name ended with status $?)" >>"$out/$name.out"
}

run launch python3 "$top/bench/door_process.py" launch "$door" 20
run rss python3 "$top/bench/door_process.py" rss "$door"
# The door and the reference wait side by side for the same seconds.
python3 "$top/bench/door_process.py" idle "$idle_seconds" >"$out/idle_reference.out" 2>&1 &
reference=$!
run idle python3 "$top/bench/door_idle.py" "$door" "$idle_seconds"
wait "$reference"
run output python3 "$top/bench/door_process.py" output "$out/output_burst" 10
[ -x "$out/link_throughput" ] && run link "$out/link_throughput"
run picker python3 "$top/bench/picker.py" "$door" 200
run storm python3 "$top/bench/vote_storm.py" "$door" 300 16
run results python3 "$top/bench/results_program.py" "$build/JxVRes" 30 "$idle_seconds"

python3 - "$out" "$idle_seconds" <<'PYTHON'
import os
import re
import sys

out, idle_seconds = sys.argv[1], sys.argv[2]


def text(name):
    try:
        with open(os.path.join(out, name + ".out")) as f:
            return f.read()
    except OSError:
        return ""


def fields(name):
    values = {}
    for line in text(name).splitlines():
        parts = line.split()
        if len(parts) >= 2 and re.match(r"^[A-Za-z_0-9]+$", parts[0]):
            values[parts[0]] = parts[1:]
    return values


rows = []


def row(figure, value, unit, reference, reference_value, ratio):
    rows.append((figure, value, unit, reference, reference_value, ratio))


def ratio(a, b):
    try:
        a, b = float(a), float(b)
    except (TypeError, ValueError):
        return "-"
    return "%.2f" % (a / b) if b > 0 else "- (ref 0)"


def missing(figure, name):
    tail = (text(name).strip().splitlines() or ["no output"])[-1]
    row(figure, "failed", "", tail[:60], "", "")


values = fields("launch")
for key, label in (("launch_first_byte", "launch to first byte of the menu"),
                   ("launch_whole_menu", "launch to the whole main menu")):
    if key in values:
        v = values[key]
        row(label, v[0], v[1], "cat of the same bytes, same pty", v[2], v[3])
    else:
        missing(label, "launch")

values = fields("rss")
for key, label in (("rss_VmRSS", "RSS of a node at the menu"),
                   ("rss_RssAnon", "unshared memory of a node"),
                   ("rss_RssAnon_callers", "  same, 1000 callers in the user file")):
    if key in values:
        v = values[key]
        row(label, v[0], v[1], "cat waiting on a pty", v[2], v[3])
        if key == "rss_RssAnon":
            row("  same, against the 284 KiB goal", v[0], v[1], "goal", "284", ratio(v[0], 284))
    else:
        missing(label, "rss")

idle = text("idle")
reference = fields("idle_reference")
cpu = re.search(r"CPU used:\s+([0-9.]+) s \(([0-9.]+) %", idle)
wakes = re.search(r"wake-ups:\s+([0-9.]+) a second", idle)
if cpu and wakes and reference:
    ref_cpu = reference["idle_reference_cpu"][0]
    ref_wakes = reference["idle_reference_wakeups"][0]
    # /proc counts CPU time in clock ticks: no tick in the whole wait means less than one.
    tick = re.search(r"clock tick ([0-9.]+) s", idle)
    shown = cpu.group(2)
    if float(cpu.group(1)) == 0 and tick:
        shown = "<%.4f" % (100.0 * float(tick.group(1)) / float(idle_seconds))
    row("idle CPU at the menu (%s s)" % idle_seconds, shown, "% core",
        "cat waiting, same seconds", ref_cpu, ratio(cpu.group(2), ref_cpu))
    row("  same, against the 0.05 % goal", shown, "% core", "goal", "0.05",
        "<" + ratio(shown[1:], 0.05) if shown.startswith("<") else ratio(shown, 0.05))
    row("idle wake-ups at the menu", wakes.group(1), "/s", "cat waiting, same seconds",
        ref_wakes, ratio(wakes.group(1), ref_wakes))
else:
    missing("idle at the menu", "idle")

values = fields("output")
if "output_1MiB" in values:
    v = values["output_1MiB"]
    row("1 MiB through display_bytes", v[0], v[1], "cat into a socket pair", v[2], v[3])
    v = values["output_MiB_per_s"]
    row("  as throughput", v[0], v[1], "cat into a socket pair", v[2], v[3])
else:
    missing("1 MiB through display_bytes", "output")

link = text("link")
plain = re.search(r"plain write \(cat\):\s+([0-9.]+) ms", link)
ring = re.search(r"link, 3072-byte ring:\s+([0-9.]+) ms", link)
telnet = re.search(r"link with telnet escape:\s+([0-9.]+) ms", link)
if plain and ring:
    row("1 MiB through the link layer", ring.group(1), "ms", "write() into a socket pair",
        plain.group(1), ratio(ring.group(1), plain.group(1)))
if plain and telnet:
    row("  with telnet escaping", telnet.group(1), "ms", "write() into a socket pair",
        plain.group(1), ratio(telnet.group(1), plain.group(1)))

picker = text("picker")
first_page = re.search(r"first page:\s+median\s+([0-9.]+) ms", picker)
round_trip = re.search(r"round trip\):\s+median\s+([0-9.]+) ms", picker)
if first_page and round_trip:
    row("picker, 700 questions: V to page 1", first_page.group(1), "ms",
        "? menu redraw (pty round trip)", round_trip.group(1),
        ratio(first_page.group(1), round_trip.group(1)))
else:
    missing("picker, 700 questions", "picker")

storm = text("storm")
storms = {}
for m in re.finditer(r"^(1 node|\d+ nodes, shared|\d+ nodes, own files)\s+(\d+) votes in\s+[0-9.]+ s ="
                     r"\s+([0-9.]+) votes a second.*\n\s+lock waits: (?:longest ([0-9.]+) ms)?.*\n"
                     r"\s+door CPU per vote: ([0-9.]+|not measured).*\n\s+check: (.*)", storm, re.M):
    kind = "one" if m.group(1) == "1 node" else "shared" if "shared" in m.group(1) else "own"
    storms[kind] = {"label": m.group(1), "votes": m.group(2), "rate": m.group(3),
                    "wait": m.group(4), "cpu": m.group(5), "check": m.group(6)}
if len(storms) == 3:
    one, shared, own = storms["one"], storms["shared"], storms["own"]
    row("vote storm, 1 node (300 votes)", one["rate"], "votes/s", "-", "", "")
    # The cost of sharing: the same nodes on one data directory against each on files of its
    # own, in the same run, which any machine can show whatever its core count; beside it the
    # gain over one node, which needs as many cores as nodes.
    sharing = ratio(shared["rate"], own["rate"])
    row("vote storm, " + shared["label"], shared["rate"], "votes/s", own["label"], own["rate"],
        sharing)
    row("  against the 0.9 goal", sharing, "x", "goal", "0.90", ratio(sharing, 0.9))
    row("  same storm against 1 node", shared["rate"], "votes/s", "1 node", one["rate"],
        ratio(shared["rate"], one["rate"]))
    row("  against the 8x goal", ratio(shared["rate"], one["rate"]), "x", "goal", "8.00",
        ratio(ratio(shared["rate"], one["rate"]), 8))
    row("vote storm, " + own["label"], own["rate"], "votes/s", "1 node", one["rate"],
        ratio(own["rate"], one["rate"]))
    if shared["wait"] is not None:
        row("  longest lock wait, shared", shared["wait"], "ms", "goal", "20",
            ratio(shared["wait"], 20))
    for kind in ("one", "shared", "own"):
        row("  door CPU per vote, " + storms[kind]["label"], storms[kind]["cpu"], "ms", "goal",
            "0.2", ratio(storms[kind]["cpu"], 0.2))
    lost = [s["check"] for s in storms.values() if not s["check"].startswith("every vote counted")]
    row("  votes lost (all three storms)", "none" if not lost else "; ".join(lost)[:40], "",
        "%s + %s + %s votes cast" % (one["votes"], shared["votes"], own["votes"]), "", "")
else:
    missing("vote storm", "storm")

values = fields("results")
forms = [f for f in ("utf8", "ansi", "ascii", "html", "json", "csv") if "results_%s_ms" % f in values]
if forms and "results_read_ms" in values:
    for form in forms:
        v = values["results_%s_ms" % form]
        row("JxVRes -f %s, 700 x 30 answers" % form, v[0], v[1], "cat of the question file",
            v[2], v[3])
else:
    missing("JxVRes, 700 x 30 answers", "results")
if "results_watch_delay_ms" in values:
    v = values["results_watch_delay_ms"]
    row("JxVRes --watch: stored vote to new page", v[0], "ms", "longest of 50", v[3], "")
else:
    missing("JxVRes --watch: stored vote to new page", "results")
if "results_watch_idle_cpu_s" in values:
    v = values["results_watch_idle_cpu_s"]
    row("JxVRes --watch idle CPU (%s s)" % idle_seconds, v[0], "s", "sleep, same seconds", v[2],
        ratio(v[0], v[2]))
    row("JxVRes --watch idle wake-ups", v[4], "", "sleep, same seconds", v[5], ratio(v[4], v[5]))
else:
    missing("JxVRes --watch idle", "results")

widths = [max(len(str(r[i])) for r in rows + [("figure", "value", "unit", "reference",
                                                "ref value", "ratio")]) for i in range(6)]
header = ("figure", "value", "unit", "reference", "ref value", "ratio")
for line in [header] + rows:
    print("  ".join(str(cell).ljust(widths[i]) if i in (0, 2, 3) else str(cell).rjust(widths[i])
                    for i, cell in enumerate(line)).rstrip())
PYTHON
exit 0
