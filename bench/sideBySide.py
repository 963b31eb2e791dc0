#!/usr/bin/env python3
"""A figure of this build against a named build's, side by side, and its verdict.

Runs the two builds' benchmark program in turn, never both at once (A B,
B A, A B ...: the order swapped every other pair, so neither always runs
right after the other), each run a fresh process that writes its figures as
Google Benchmark's JSON; divides this build's figure by the other's pair by
pair and judges the pairs' median against the goal:

  frame-p99    bench_game_frame_bench's p99 frame along the camera path
               (BM_Frame): at most 0.8x the named build's (2cdd4a72)
  map-reload   bench_game_play_bench's map loads after the first
               (BM_MapLoad/again, the median of each map's repetitions,
               added up over the demo's maps): at most 1.0x the named
               build's (2cdd4a72)

Both sides run on the cores this script is given (taskset), one after the
other; the other build's program must print the same benchmark.

  taskset -c 2,3 bench/sideBySide.py frame-p99 --runs 6 \\
      this=build/release/bench/bench_game_frame_bench base=/path/to/2cdd4a72/build/bench/bench_game_frame_bench
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile


def frame_p99(report):
    for b in report["benchmarks"]:
        if b["name"].startswith("BM_Frame/") and "p99_ms" in b:
            return {"p50 frame (ms)": b["p50_ms"], "p90 frame (ms)": b["p90_ms"], "p99 frame (ms)": b["p99_ms"]}
    return {}


def map_reloads(report):
    loads = {}
    for b in report["benchmarks"]:
        if b["name"].startswith("BM_MapLoad/again/") and b.get("aggregate_name") == "median":
            name = b["run_name"][len("BM_MapLoad/again/"):].split("/iterations")[0]
            loads[name] = b["real_time"]
    if loads:
        loads["all maps (ms, the goal)"] = sum(loads.values())
    return loads


# name: (filter, reader, the figure judged, goal as a ratio, the named build)
FIGURES = {
    "frame-p99": ("^BM_Frame/", frame_p99, "p99 frame (ms)", 0.8, "2cdd4a72"),
    "map-reload": ("^BM_MapLoad/again/", map_reloads, "all maps (ms, the goal)", 1.0, "2cdd4a72"),
}


def run_once(path, flt, reader, scratch):
    out = os.path.join(scratch, "report.json")
    done = subprocess.run([path, "--benchmark_filter=" + flt, "--benchmark_out=" + out,
                           "--benchmark_out_format=json"], capture_output=True, text=True, check=False)
    figures = {}
    if done.returncode == 0 and os.path.exists(out):
        with open(out, encoding="utf-8") as f:
            figures = reader(json.load(f))
    if not figures:
        sys.exit("%s printed no figure (exit %d):\n%s%s" % (path, done.returncode, done.stdout[-2000:],
                                                              done.stderr[-2000:]))
    return figures


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("figure", choices=sorted(FIGURES))
    ap.add_argument("--runs", type=int, default=6, help="pairs (default 6)")
    ap.add_argument("builds", nargs=2, help="this=PATH base=PATH: the benchmark program of this build, then of the "
                                            "named one")
    args = ap.parse_args()
    builds = [b.split("=", 1) for b in args.builds]
    if any(len(b) != 2 for b in builds):
        sys.exit("builds are name=path")
    flt, reader, judged, goal, named = FIGURES[args.figure]
    print("load average at the start: %.1f %.1f %.1f; cores %s" %
          (os.getloadavg() + (sorted(os.sched_getaffinity(0)),)), flush=True)
    runs = {name: [] for name, _ in builds}
    with tempfile.TemporaryDirectory(prefix="zavside") as scratch:
        for r in range(args.runs):
            order = builds if r % 2 == 0 else list(reversed(builds))
            for name, path in order:
                figures = run_once(path, flt, reader, scratch)
                runs[name].append(figures)
                print("pair %d %-6s %s" % (r + 1, name, "  ".join("%s %.3f" % kv for kv in sorted(figures.items()))),
                      flush=True)
    print("load average at the end: %.1f %.1f %.1f" % os.getloadavg())
    (this, _), (base, _) = builds
    keys = sorted(set(runs[this][0]) & set(runs[base][0]))
    print("\n| figure | %s: median (min - max) | %s: median (min - max) | %s / %s per pair: median (min - max) |" %
          (this, base, this, base))
    print("|---|---|---|---|")
    verdict = None
    for key in keys:
        a = [x[key] for x in runs[this]]
        b = [x[key] for x in runs[base]]
        ratios = [x / y for x, y in zip(a, b)]
        print("| %s | %.3f (%.3f - %.3f) | %.3f (%.3f - %.3f) | %.2fx (%.2f - %.2f) |" %
              (key, statistics.median(a), min(a), max(a), statistics.median(b), min(b), max(b),
               statistics.median(ratios), min(ratios), max(ratios)))
        if key == judged:
            verdict = statistics.median(ratios)
    if verdict is None:
        sys.exit("the judged figure (%s) is missing" % judged)
    print("\nVerdict (median of %d pairs; the base should be build %s):" % (args.runs, named))
    print("  %-40s %6.2fx target <= %.1fx  %s" % ("%s, %s / %s" % (judged, this, base), verdict, goal,
                                                 "holds" if verdict <= goal else "MISSED"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
