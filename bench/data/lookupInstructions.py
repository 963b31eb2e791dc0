#!/usr/bin/env python3
"""A package lookup's instructions, counted by callgrind, and its verdict.

Runs bench_data_zpf_bench's cached hit (BM_OpenFileCachedHit, one
repetition of one iteration: the set-up opens each of the 160,000 names of
four packages once, then the one timed lookup) under callgrind, collecting
inside the package's OpenFile, and divides the inclusive instructions of its
calls of the lookup (FindEntry) by their number: the goal is at most 241 a lookup. The count
does not move with the machine's load; the index's key is drawn per process,
so it moves a little from run to run (each run is printed, the median
judged). Takes about a minute and a half a run.

  bench/data/lookupInstructions.py build/release/bench/bench_data_zpf_bench
  bench/data/lookupInstructions.py --runs 3 build/release/bench/bench_data_zpf_bench
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

GOAL = 241.0
FUNCTION = "FindEntry"
CALLER = "zavPakFile::OpenFile*"


def count(binary, scratch):
    """The instructions of the lookups made by the package's OpenFile, and their number, from one run."""
    out = os.path.join(scratch, "callgrind.out")
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "--collect-atstart=no",
                           "--toggle-collect=" + CALLER, binary, "--benchmark_filter=BM_OpenFileCachedHit$",
                           "--benchmark_min_time=0.000001", "--benchmark_repetitions=1"],
                          capture_output=True, text=True, check=False)
    if done.returncode != 0 or not os.path.exists(out):
        sys.exit("callgrind run failed (exit %d):\n%s" % (done.returncode, done.stderr[-3000:]))
    with open(out, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    os.remove(out)
    # Each arc into the lookup: "cfn=(id) name" (the name at the id's first
    # use), "calls=N target", then "position inclusive-cost".
    names = {}
    calls = 0
    instructions = 0
    callee = None
    for i, line in enumerate(lines):
        m = re.match(r"^c?fn=\((\d+)\)(?: (.*))?$", line)
        if m:
            if m.group(2):
                names[m.group(1)] = m.group(2)
            if line.startswith("cfn="):
                callee = names.get(m.group(1), "")
            continue
        m = re.match(r"^calls=(\d+)", line)
        if m and callee is not None and FUNCTION in callee and i + 1 < len(lines):
            calls += int(m.group(1))
            instructions += int(lines[i + 1].split()[-1])
    if calls == 0:
        sys.exit("no call of %s in the callgrind output (inlined away?)" % FUNCTION)
    return instructions, calls


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("binary", help="a bench_data_zpf_bench")
    args = ap.parse_args()
    per = []
    with tempfile.TemporaryDirectory(prefix="zavlookup") as scratch:
        for r in range(args.runs):
            total, calls = count(args.binary, scratch)
            per.append(total / calls)
            print("run %d: %d instructions in %d lookups: %.1f a lookup" % (r + 1, total, calls, per[-1]), flush=True)
    med = statistics.median(per)
    print("\nVerdict (median of %d runs):" % len(per))
    print("  %-40s %7.1f  target <= %g  %s" % ("instructions a package lookup", med, GOAL,
                                               "holds" if med <= GOAL else "MISSED"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
