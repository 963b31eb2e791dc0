#!/usr/bin/env python3
"""The game tick's figures, each arena from a fresh game.

Runs bench_game_play_bench once per arena and build, in a process of its
own (an arena played after another one in the same process carries that
game's history and plays another game), repeated, the builds alternating
in each repetition and their order swapped every other one. Prints, per
arena and build, the median tick with its spread, the per-enemy cost, the
enemies engaged (moved, saw a target or died) and those that see a live
target at the end, the cost per seeing enemy, and whether every run of every
build printed the same play digests; then the per-enemy growth 1024 / 64
from the medians.

  bench/game/tick_runs.py --runs 5 before=/path/a/bench_game_play_bench after=build/bench/bench/bench_game_play_bench
  bench/game/tick_runs.py --arenas fixed/256,fixed/1024 after=...
"""

import argparse
import re
import statistics
import subprocess
import sys

KINDS = {"fixed": "BM_GameTick", "scaled": "BM_GameTickScaled", "engaged": "BM_GameTickEngaged"}
COUNTS = [16, 64, 256, 1024]
TICK = re.compile(r"game tick,\s+(\d+) enemies,\s+(\w+)\s+arena\s+([\d.]+) us/tick.*?\s([\d.]+) engaged\s+([\d.]+) seeing")
DIGEST = re.compile(r"play digest (\w+/\d+)\s+([0-9a-f]{16} [0-9a-f]{16})")


def run_once(binary, kind, n):
    """One fresh process playing one arena: (us per tick, engaged, seeing, digest)."""
    flt = "^%s/%d/" % (KINDS[kind], n)
    out = subprocess.run([binary, "--benchmark_filter=" + flt], capture_output=True, text=True, check=False).stdout
    tick = TICK.search(out)
    digest = DIGEST.search(out)
    if tick is None or digest is None:
        sys.exit("%s %s/%d printed no tick figure:\n%s" % (binary, kind, n, out[-2000:]))
    return float(tick.group(3)), int(float(tick.group(4))), int(float(tick.group(5))), digest.group(2)


def spread(values):
    med = statistics.median(values)
    return med, min(values), max(values), 100.0 * (max(values) - min(values)) / med if med else 0.0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--arenas", default="", help="kind/n,... (default: every kind at 16, 64, 256, 1024)")
    ap.add_argument("builds", nargs="+", help="name=path of a bench_game_play_bench")
    args = ap.parse_args()
    builds = [b.split("=", 1) for b in args.builds]
    if any(len(b) != 2 for b in builds):
        sys.exit("builds are name=path")
    if args.arenas:
        arenas = [(a.split("/")[0], int(a.split("/")[1])) for a in args.arenas.split(",")]
    else:
        arenas = [(k, n) for k in KINDS for n in COUNTS]

    results = {}  # (build, kind, n) -> list of (us, engaged, seeing, digest)
    for r in range(args.runs):
        for kind, n in arenas:
            order = builds if r % 2 == 0 else list(reversed(builds))
            for name, path in order:
                res = run_once(path, kind, n)
                results.setdefault((name, kind, n), []).append(res)
                print("run %d %-8s %-8s %4d  %9.1f us  %4d engaged  %4d seeing  %s" %
                      (r + 1, name, kind, n, res[0], res[1], res[2], res[3]),
                      flush=True)

    print("\n| arena, enemies | build | median tick | min - max (spread) | per enemy | engaged | seeing | per seeing enemy |")
    print("|---|---|---|---|---|---|---|---|")
    medians = {}
    for kind, n in arenas:
        for name, _ in builds:
            runs = results[(name, kind, n)]
            med, lo, hi, sp = spread([r[0] for r in runs])
            engaged = statistics.median([r[1] for r in runs])
            seeing = statistics.median([r[2] for r in runs])
            medians[(name, kind, n)] = (med, seeing)
            per_seeing = "%.2f us" % (med / seeing) if seeing else "-"
            print("| %s, %d | %s | %.1f us | %.1f - %.1f us (%.0f %%) | %.2f us | %g | %g | %s |" %
                  (kind, n, name, med, lo, hi, sp, med / n, engaged, seeing, per_seeing))

    print("\nPer-enemy growth 1024 / 64, from the medians:")
    for kind in KINDS:
        for name, _ in builds:
            a = medians.get((name, kind, 64))
            b = medians.get((name, kind, 1024))
            if a is None or b is None:
                continue
            line = "  %-8s %-8s per enemy %.2fx" % (kind, name, (b[0] / 1024) / (a[0] / 64))
            if a[1] and b[1]:
                line += ", per seeing enemy %.2fx (%g and %g seeing)" % ((b[0] / b[1]) / (a[0] / a[1]), a[1], b[1])
            print(line)

    print("\nPlay digests (after the two seconds, after the measured ticks):")
    same = True
    for kind, n in arenas:
        digests = {r[3] for name, _ in builds for r in results[(name, kind, n)]}
        same = same and len(digests) == 1
        print("  %-8s %4d  %s  %s" % (kind, n, " | ".join(sorted(digests)),
                                      "same in every run" if len(digests) == 1 else "DIFFER"))
    print("every arena played the same game in every run of every build" if same else "DIGESTS DIFFER")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
