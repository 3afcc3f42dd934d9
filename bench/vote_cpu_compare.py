#!/usr/bin/env python3
"""Door CPU per vote of two builds of the door, in one run: each build is compiled from its own
source (a git revision, or the work tree as it stands, uncommitted changes and all), then the
vote storm of bench/vote_storm.py (16 nodes on one data directory by default) runs with each
build in turn, several times, the order switched every repetition so that a change in the
machine's load falls on both. The figure is vote_storm.py's own: the doors' CPU per vote from
/proc/<pid>/schedstat, storm only. Prints every storm, then for each build the median and the
spread, and the second build against the first: the ratio of the medians and the median of the
ratios of the storms run side by side. Figures only: it never fails a build.

    bench/vote_cpu_compare.py [options] FIRST [SECOND]

    FIRST, SECOND     a git revision, or "." for the work tree (SECOND defaults to ".")
    --repetitions N   storms with each build (default 7)
    --votes N         votes a caller (default 300)
    --nodes N         nodes on one data directory (default 16)

For example, the work tree against the main branch: bench/vote_cpu_compare.py main
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import vote_storm  # noqa: E402


def build(source_name, index, work):
    """Compiles JXVoTe (optimised, as run_benchmarks.sh builds it) from a revision or the work
    tree; returns the program's path and a name for it, or None and the reason."""
    if source_name == ".":
        source, name = TOP, "work tree"
        state = subprocess.run(["git", "-C", TOP, "describe", "--always", "--dirty"],
                               capture_output=True, text=True)
        if state.returncode == 0:
            name += " (%s)" % state.stdout.strip()
    else:
        commit = subprocess.run(["git", "-C", TOP, "rev-parse", "--short", source_name + "^{commit}"],
                                capture_output=True, text=True)
        if commit.returncode != 0:
            return None, "%s is not a revision" % source_name
        name = "%s (%s)" % (source_name, commit.stdout.strip())
        source = os.path.join(work, "source-" + commit.stdout.strip())
        if not os.path.isdir(source):
            os.makedirs(source)
            archive = subprocess.Popen(["git", "-C", TOP, "archive", source_name],
                                       stdout=subprocess.PIPE)
            unpacked = subprocess.run(["tar", "-x", "-C", source], stdin=archive.stdout)
            archive.stdout.close()
            if archive.wait() != 0 or unpacked.returncode != 0:
                return None, "%s could not be unpacked" % source_name
    binary = os.path.join(work, "build-%d" % index)
    for step in (["cmake", "-S", source, "-B", binary, "-DJX_BUILD_TESTS=OFF",
                  "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
                 ["cmake", "--build", binary, "-j8", "--target", "JXVoTe"]):
        result = subprocess.run(step, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                text=True)
        if result.returncode != 0:
            return None, "%s did not build: %s" % (name, result.stderr.strip()[-300:])
    return os.path.join(binary, "JXVoTe"), name


def summary(values):
    """Median, lowest, highest and the spread (highest less lowest against the median)."""
    median = statistics.median(values)
    low, high = min(values), max(values)
    return median, low, high, (high - low) / median * 100.0 if median > 0 else 0.0


def main():
    arguments = sys.argv[1:]
    repetitions, votes, nodes, sources = 7, 300, 16, []
    while arguments:
        word = arguments.pop(0)
        if word in ("--repetitions", "--votes", "--nodes") and arguments:
            value = int(arguments.pop(0))
            if word == "--repetitions":
                repetitions = max(1, value)
            elif word == "--votes":
                votes = max(1, min(value, vote_storm.QUESTIONS))
            else:
                nodes = max(1, value)
        elif word.startswith("-") and word != ".":
            print(__doc__.strip())
            return 2
        else:
            sources.append(word)
    if not 1 <= len(sources) <= 2:
        print(__doc__.strip())
        return 2
    if len(sources) == 1:
        sources.append(".")

    with tempfile.TemporaryDirectory(prefix="vote-cpu-") as work:
        builds = []
        for index, source in enumerate(sources):
            program, name = build(source, index + 1, work)
            if program is None:
                print(name + "; no figures")
                return 0
            builds.append((program, name))
        storms = os.path.join(work, "storms")
        os.mkdir(storms)
        print("machine: %d processors, load average %s before the storms"
              % (os.cpu_count() or 0, " ".join("%.2f" % v for v in os.getloadavg())))
        print("%d storms a build: %d nodes on one data directory, %d votes a caller"
              % (repetitions, nodes, votes))
        figures = [[], []]
        problems = []
        for repetition in range(repetitions):
            order = (0, 1) if repetition % 2 == 0 else (1, 0)
            for which in order:
                program, name = builds[which]
                storm = vote_storm.run_storm(program, nodes, votes, True, None, storms)
                problems += storm["problems"]
                door_ms = storm["door_ms"]
                print("  %-2d %-40s door CPU per vote %s, %7.1f votes a second"
                      % (repetition + 1, name,
                         "%.4f ms" % door_ms if door_ms is not None else "not measured",
                         storm["rate"]))
                figures[which].append(door_ms)
        print("machine: load average %s after the storms"
              % " ".join("%.2f" % v for v in os.getloadavg()))
        if any(v is None for column in figures for v in column):
            print("some storms measured no door CPU; no comparison")
            return 0
        for which in (0, 1):
            median, low, high, spread = summary(figures[which])
            print("%-40s median %.4f ms, lowest %.4f, highest %.4f (spread %.1f %% of the median)"
                  % (builds[which][1], median, low, high, spread))
        first, second = statistics.median(figures[0]), statistics.median(figures[1])
        paired = [b / a for a, b in zip(figures[0], figures[1]) if a > 0]
        print("second against first: medians %+.1f %%; storms side by side, median %+.1f %% "
              "(from %+.1f to %+.1f %%)"
              % ((second / first - 1) * 100.0, (statistics.median(paired) - 1) * 100.0,
                 (min(paired) - 1) * 100.0, (max(paired) - 1) * 100.0))
        print("check: " + ("every vote counted, every voted byte set, every record whole"
                           if not problems else "; ".join(problems[:5])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
