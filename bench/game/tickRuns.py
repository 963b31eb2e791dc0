#!/usr/bin/env python3
"""The game tick's figures and verdicts, each arena from a fresh game.

Runs bench_game_play_bench once per arena, build and kind of run, in a
process of its own (an arena played after another one in the same process
carries that game's history and plays another game), repeated, the runs
alternating A B A B within a repetition and their order swapped every other
one. With --replay each build's arenas are also played as the probe-free
replay: the enemies' trial moves recorded once from a run of the same game
and answered from the record, so that the replay plays the same game (its
digests are checked) with the avoidance probes costing nothing; each tick
is paired with the replay run next to it. With --share each build's arenas
are also played with the probes timed apart (--tick_probe_share), for their
share of the same run's ticks: steadier than the pairs on a shared machine,
but blind to what the probes cost the rest of the tick in caches, so it is
reported beside the verdicts, not as one.

Prints, per arena and build, the median tick with its range and spread, the
instructions per tick where the machine counts them, the per-enemy cost and
the enemies engaged and seeing; then the per-enemy growth 1024 / 64 (a
figure, not a goal), the tick against its replay pair by pair, whether every
run printed the same digests, and a verdict line (holds / MISSED) for each
goal: the tick over its probe-free replay, the median of the pairs, at most
1.3x at 256 enemies and 1.5x at 1024 in the fixed arena. Without --replay
there is nothing to judge, and it says so. Run it pinned to two cores while
the machine is shared. The runs of one arena within a repetition (each
build, its replay and its timed probes) all go to one of those cores, the
next repetition's to the next core: on a virtual machine one core can run
the same game half as fast again as another at the same moment (its host's
other load), so a pair split across two cores compares the cores, not the
builds.

  taskset -c 2,3 bench/game/tickRuns.py --runs 5 --replay --arenas fixed/256,fixed/1024 \
      before=/path/a/bench_game_play_bench after=build/release/bench/bench_game_play_bench
  bench/game/tickRuns.py --replay after=build/release/bench/bench_game_play_bench
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

KINDS = {"fixed": "BM_GameTick", "scaled": "BM_GameTickScaled", "engaged": "BM_GameTickEngaged"}
# The engaged arena at 16 and 64 is the scaled one (same games): not run twice.
DEFAULT_ARENAS = [("fixed", n) for n in (16, 64, 256, 1024)] + [("scaled", n) for n in (16, 64, 256, 1024)] + \
    [("engaged", 256), ("engaged", 1024)]
TICK = re.compile(r"game tick,\s+(\d+) enemies,\s+(\w+)\s+arena\s+([\d.]+) us/tick.*?\s([\d.]+) engaged\s+([\d.]+) seeing"
                  r"\s+([\d.]+) instructions/tick")
DIGEST = re.compile(r"play digest (\w+/\d+)\s+([0-9a-f]{16} [0-9a-f]{16})")
SHARE = re.compile(r"probe share (\w+/\d+): ([\d.]+) of the tick")
TAPE = re.compile(r"probe tape \w+/\d+: (recorded|replayed) (\d+) answers(, RAN OUT)?")
NOT_COUNTED = re.compile(r"instructions not counted on this machine \((.*)\)")

# Per-enemy growth 1024 / 64, printed as figures: (kind at 1024, kind at 64).
GROWTH = [("fixed", "fixed"), ("engaged", "scaled")]
# The goals: the tick against its probe-free replay, median of the pairs: (kind, enemies, limit).
REPLAY_GOALS = [("fixed", 256, 1.3), ("fixed", 1024, 1.5)]


def run_once(binary, kind, n, extra=(), cpu=None):
    """One fresh process playing one arena (on that core alone where one is given): a dict of what it printed."""
    flt = "^%s/%d/" % (KINDS[kind], n)
    pin = None if cpu is None else (lambda: os.sched_setaffinity(0, {cpu}))
    out = subprocess.run([binary, "--benchmark_filter=" + flt] + list(extra), capture_output=True, text=True,
                         check=False, preexec_fn=pin).stdout
    tick = TICK.search(out)
    digest = DIGEST.search(out)
    if tick is None or digest is None:
        sys.exit("%s %s/%d printed no tick figure:\n%s" % (binary, kind, n, out[-2000:]))
    tape = TAPE.search(out)
    if tape is not None and tape.group(3):
        sys.exit("%s %s/%d: the replay ran out of answers (another game)" % (binary, kind, n))
    counted = NOT_COUNTED.search(out)
    share = SHARE.search(out)
    return {"us": float(tick.group(3)), "engaged": int(float(tick.group(4))), "seeing": int(float(tick.group(5))),
            "instructions": float(tick.group(6)), "digest": digest.group(2),
            "not_counted": counted.group(1) if counted else None,
            "share": float(share.group(2)) if share else None}


def spread(values):
    med = statistics.median(values)
    return med, min(values), max(values), 100.0 * (max(values) - min(values)) / med if med else 0.0


def verdict(what, value, unit, target, holds):
    print("  %-52s %9.2f %-3s target %-10s %s" % (what, value, unit, target, "holds" if holds else "MISSED"))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--arenas", default="", help="kind/n,... (default: fixed and scaled at 16, 64, 256, 1024, "
                                                 "engaged at 256 and 1024)")
    ap.add_argument("--replay", action="store_true", help="also play each arena as the probe-free replay")
    ap.add_argument("--share", action="store_true", help="also play each arena with the probes timed apart")
    ap.add_argument("builds", nargs="+", help="name=path of a bench_game_play_bench")
    args = ap.parse_args()
    builds = [b.split("=", 1) for b in args.builds]
    if any(len(b) != 2 for b in builds):
        sys.exit("builds are name=path")
    if args.arenas:
        arenas = [(a.split("/")[0], int(a.split("/")[1])) for a in args.arenas.split(",")]
    else:
        arenas = DEFAULT_ARENAS
    print("load average at the start: %.1f %.1f %.1f; pinned to cores %s" %
          (os.getloadavg() + (sorted(os.sched_getaffinity(0)),)), flush=True)

    tapes = tempfile.TemporaryDirectory(prefix="zavtapes")
    # The sides run in turn: each build, and its replay and timed probes when asked.
    sides = []
    for name, path in builds:
        sides.append((name, path, ""))
        if args.replay:
            sides.append((name + "/replay", path, "replay"))
        if args.share:
            sides.append((name + "/share", path, "share"))
    if args.replay:
        for name, path in builds:
            for kind, n in arenas:
                tape = os.path.join(tapes.name, "%s-%s-%d" % (name, kind, n))
                run_once(path, kind, n, ["--tick_record=" + tape])

    results = {}  # (side, kind, n) -> list of run dicts
    order_log = {}  # (kind, n) -> the sides' results in the order they ran, per repetition
    cores = sorted(os.sched_getaffinity(0))
    for r in range(args.runs):
        for a, (kind, n) in enumerate(arenas):
            order = sides if r % 2 == 0 else list(reversed(sides))
            cpu = cores[(r + a) % len(cores)]
            ran = []
            for side, path, mode in order:
                extra = []
                if mode == "replay":
                    extra = ["--tick_replay=" + os.path.join(tapes.name, "%s-%s-%d" % (side.split("/")[0], kind, n))]
                elif mode == "share":
                    extra = ["--tick_probe_share"]
                res = run_once(path, kind, n, extra, cpu)
                if mode == "share" and res["share"] is None:
                    sys.exit("%s %s/%d printed no probe share" % (path, kind, n))
                results.setdefault((side, kind, n), []).append(res)
                ran.append((side, res))
                print("run %d %-14s %-8s %4d  core %d  %9.1f us  %12.0f instr  %4d engaged  %4d seeing  %s" %
                      (r + 1, side, kind, n, cpu, res["us"], res["instructions"], res["engaged"], res["seeing"],
                       res["digest"]), flush=True)
            order_log.setdefault((kind, n), []).append(ran)
    print("load average at the end: %.1f %.1f %.1f" % os.getloadavg())

    counted = all(res["not_counted"] is None for runs in results.values() for res in runs)
    if not counted:
        why = next(res["not_counted"] for runs in results.values() for res in runs if res["not_counted"])
        print("instructions are not counted on this machine (%s)" % why)

    print("\n| arena, enemies | run | median tick | min - max (spread) | instructions/tick | per enemy | engaged |"
          " seeing |")
    print("|---|---|---|---|---|---|---|---|")
    medians = {}
    for kind, n in arenas:
        for side, _, _ in sides:
            runs = results[(side, kind, n)]
            med, lo, hi, sp = spread([x["us"] for x in runs])
            instr = statistics.median([x["instructions"] for x in runs])
            medians[(side, kind, n)] = (med, instr)
            print("| %s, %d | %s | %.1f us | %.1f - %.1f us (%.0f %%) | %s | %.2f us | %g | %g |" %
                  (kind, n, side, med, lo, hi, sp, "%.3f M" % (instr / 1e6) if counted else "-", med / n,
                   statistics.median([x["engaged"] for x in runs]), statistics.median([x["seeing"] for x in runs])))

    # The tick against the replay run next to it, pair by pair.
    pair_ratios = {}
    if args.replay:
        print("\nThe tick against its probe-free replay (each tick with the replay run next to it):")
        for kind, n in arenas:
            for name, _ in builds:
                ratios = []
                for ran in order_log[(kind, n)]:
                    tick = [res for side, res in ran if side == name]
                    replay = [res for side, res in ran if side == name + "/replay"]
                    ratios.append(tick[0]["us"] / replay[0]["us"])
                pair_ratios[(name, kind, n)] = ratios
                med, lo, hi, _ = spread(ratios)
                print("  %-8s %4d %-8s median %.2fx (%.2f - %.2f) over %d pairs" % (kind, n, name, med, lo, hi,
                                                                                   len(ratios)))
        # A core of a shared host runs the whole game some 40 % slower while
        # its host is busy, the rest of the tick more than the probes, and
        # the state can change between the two runs of a pair. The fastest
        # run a side is each side in the host's quiet state.
        print("\nThe fastest tick against the fastest replay (both sides as the host lets them run at their best;"
              " beside the verdict, not one):")
        for kind, n in arenas:
            for name, _ in builds:
                tick = min(x["us"] for x in results[(name, kind, n)])
                replay = min(x["us"] for x in results[(name + "/replay", kind, n)])
                print("  %-8s %4d %-8s %.1f us over %.1f us: %.2fx" % (kind, n, name, tick, replay, tick / replay))

    if args.share:
        print("\nThe probes' share of the tick, both timed within one run (not a verdict: what the probes cost the"
              " rest of the tick in caches is left out):")
        for kind, n in arenas:
            for name, _ in builds:
                med, lo, hi, _ = spread([x["share"] for x in results[(name + "/share", kind, n)]])
                print("  %-8s %4d %-8s share %.3f (%.3f - %.3f): the tick over the tick less them %.3fx "
                      "(%.3f - %.3f)" % (kind, n, name, med, lo, hi, 1 / (1 - med), 1 / (1 - lo), 1 / (1 - hi)))

    print("\nPlay digests (after the two seconds, after the measured ticks):")
    same = True
    for kind, n in arenas:
        digests = {x["digest"] for side, _, _ in sides for x in results[(side, kind, n)]}
        same = same and len(digests) == 1
        print("  %-8s %4d  %s  %s" % (kind, n, " | ".join(sorted(digests)),
                                      "same in every run" if len(digests) == 1 else "DIFFER"))
    print("every arena played the same game in every run%s" % (" and replay" if args.replay else "")
          if same else "DIGESTS DIFFER")

    growth = [(name, top, base) for name, _ in builds for top, base in GROWTH
              if (name, base, 64) in medians and (name, top, 1024) in medians]
    if growth:
        print("\nPer-enemy cost 1024 / 64 (figures, not goals):")
    for name, top, base in growth:
        a = medians[(name, base, 64)]
        b = medians[(name, top, 1024)]
        line = "  %-8s 1024 %s / 64 %s: %.2fx by time" % (name, top, base, (b[0] / 1024) / (a[0] / 64))
        if counted:
            line += ", %.2fx by instructions" % ((b[1] / 1024) / (a[1] / 64))
        print(line)

    print("\nVerdicts (the tick over its probe-free replay, median of %d pairs a build):" % args.runs)
    judged = False
    for name, _ in builds:
        print(" %s" % name)
        for kind, n, limit in REPLAY_GOALS:
            ratios = pair_ratios.get((name, kind, n))
            if ratios:
                judged = True
                med = statistics.median(ratios)
                verdict("tick / probe-free replay, %s arena, %d enemies" % (kind, n), med, "x", "<= %.1fx" % limit,
                        med <= limit)
    if not judged:
        print("  no verdict: the goals are the tick over its probe-free replay at fixed/256 and fixed/1024;"
              " run with --replay and those arenas")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
