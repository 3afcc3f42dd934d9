#!/usr/bin/env python3
"""Vote profile: one storm of the vote storm's callers with every door started under a tool
(a profiler, a tracer), to see where a vote's work goes. The doors vote through the real
screens on a pty as in bench/vote_storm.py; the tool's own output is wherever its options put
it. Prints the storm's lines and its check; the figures measured under a tool are the tool's,
not the door's, and the lock-wait probe is not loaded (its line says it is not measured).

    bench/vote_profile.py [options] path/to/JXVoTe -- tool [tool options]

    --votes N    votes a caller (default 300)
    --nodes N    nodes on one data directory (default 1)

For example, instructions by function, one output file a node:

    bench/vote_profile.py build/JXVoTe -- valgrind --tool=callgrind \\
        --callgrind-out-file=/tmp/vote.%p.callgrind
    callgrind_annotate --inclusive=yes /tmp/vote.*.callgrind

or the system calls of a vote: -- strace -f -c -o /tmp/vote.strace
"""
import os
import shlex
import shutil
import stat
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vote_storm  # noqa: E402


def main():
    arguments = sys.argv[1:]
    if "--" not in arguments:
        print(__doc__.strip())
        return 2
    split = arguments.index("--")
    options, tool = arguments[:split], arguments[split + 1:]
    votes, nodes, program = 300, 1, None
    while options:
        option = options.pop(0)
        if option == "--votes" and options:
            votes = int(options.pop(0))
        elif option == "--nodes" and options:
            nodes = int(options.pop(0))
        elif program is None:
            program = os.path.abspath(option)
        else:
            print("unknown option %s" % option)
            return 2
    if program is None or not tool:
        print(__doc__.strip())
        return 2
    votes = max(1, min(votes, vote_storm.QUESTIONS))
    tool[0] = shutil.which(tool[0]) or tool[0]
    with tempfile.TemporaryDirectory(prefix="vote-profile-") as work:
        # The storm starts its doors with a small environment: the tool goes by its full path.
        wrapper = os.path.join(work, "door-under-tool")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\nexec %s %s \"$@\"\n"
                    % (" ".join(shlex.quote(word) for word in tool), shlex.quote(program)))
        os.chmod(wrapper, stat.S_IRWXU)
        vote_storm.storm(wrapper, "%d node%s under %s" % (nodes, "s" if nodes > 1 else "",
                                                           os.path.basename(tool[0])),
                         nodes, votes, True, None, work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
