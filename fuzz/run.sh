#!/usr/bin/env bash
# Builds the fuzz harnesses with clang, replays the seed corpus through each,
# then fuzzes them, as many at once as ZAV_FUZZ_JOBS (the core count by
# default), for ZAV_FUZZ_BUDGET seconds of wall time in all (80 by default),
# shared out by cores: each harness gets budget x jobs / harnesses, so the
# stage's time stays put and a bigger machine fuzzes each longer.
# ZAV_FUZZ_SECONDS, when set, gives each harness that many seconds instead.
# Any crash, hang or sanitizer report fails it.
# ZAV_FUZZ_STEPS=replay makes the seeds and replays them only; =fuzz then
# fuzzes what replayed and reports both (tools/test.sh replays beside the
# sanitizer's tests, on the time they leave idle); unset, both at once.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${ZAV_FUZZ_BUILD:-build/fuzz}
JOBS=${ZAV_FUZZ_JOBS:-$(nproc)}
BUDGET=${ZAV_FUZZ_BUDGET:-80}
STEPS=${ZAV_FUZZ_STEPS:-both}
case "$STEPS" in
  replay | fuzz | both) ;;
  *) echo "ZAV_FUZZ_STEPS is replay, fuzz or both, not $STEPS" >&2; exit 2 ;;
esac
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# A build already configured with the harnesses (tools/test.sh's sanitizer
# build, whose libraries they share) only has them built. Otherwise a build of
# their own: ZAV_FUZZ_GAME_PAK names a game.zpf another build made, and the
# generator is then neither built nor run here.
if ! grep -q '^ZAV_FUZZ:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DZAV_FUZZ=ON -DZAV_TESTS=OFF "${LAUNCHER[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAV_FUZZ_GAME_PAK="${ZAV_FUZZ_GAME_PAK:-}" >/dev/null
fi
cmake --build "$BUILD" -j "$JOBS" --target zav_fuzzers
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_NO_SIGNAL_HANDLERS=1
OUT="$BUILD/fuzz"
if [ "$STEPS" != fuzz ]; then
  rm -rf "$OUT/seeds" "$OUT/status" "$OUT"/*.log
  "$OUT/fuzz_make_seeds" "$OUT/seeds"
  # Image seeds: the external corpora when present, beside the generated ones.
  for f in ../shared/corpus/pngsuite/png/*.png ../shared/corpus/bmpsuite/g/*.bmp; do
    if [ -f "$f" ]; then mkdir -p "$OUT/seeds/image"; cp "$f" "$OUT/seeds/image/"; fi
  done
fi
mkdir -p "$OUT/status" "$OUT/artifacts"
# One harness: replay the seeds, then fuzz, as the steps ask; its output goes
# to its own logs. A harness whose seeds did not replay is not fuzzed.
one() {
  local name=$1 exe="$OUT/fuzz_$1"
  mkdir -p "$OUT/corpus/$name"
  if [ "$STEPS" != fuzz ]; then
    "$exe" -runs=0 "$OUT"/seeds/"$name"/* >"$OUT/$name.replay.log" 2>&1 && touch "$OUT/status/$name.replayed"
  fi
  if [ "$STEPS" != replay ] && [ -f "$OUT/status/$name.replayed" ] \
     && "$exe" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
          -artifact_prefix="$OUT/artifacts/$name-" -print_final_stats=1 \
          "$OUT/corpus/$name" "$OUT/seeds/$name" >"$OUT/$name.log" 2>&1; then
    touch "$OUT/status/$name.ok"
  fi
}
NAMES=(zpf lexer decl lump binfile image model soundShader fx translation anim world actorFx trail fileLookup saveGame
       material font lensFlare sprite gameDefs objImport soundFile music movie script scriptHandles scriptNesting config resolver)
# Never under two seconds: the first second is mostly the harness's start.
SECONDS_EACH=${ZAV_FUZZ_SECONDS:-$(((BUDGET * JOBS + ${#NAMES[@]} - 1) / ${#NAMES[@]}))}
[ "$SECONDS_EACH" -ge 2 ] || SECONDS_EACH=2
if [ "$STEPS" = replay ]; then
  echo "fuzz: the seeds of ${#NAMES[@]} harnesses replayed, $JOBS at once"
else
  echo "fuzz: ${#NAMES[@]} harnesses, ${SECONDS_EACH}s each, $JOBS at once"
fi
running=0
for name in "${NAMES[@]}"; do
  one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
# The replays are reported with the fuzzing that follows them.
[ "$STEPS" != replay ] || exit 0
# A harness passes only when it ran: every seed replayed and at least one
# input fuzzed. A run that exits 0 having done nothing (no seeds made, a
# harness that returns at once) fails as a crash would.
failed=0
for name in "${NAMES[@]}"; do
  why=""
  if [ ! -f "$OUT/status/$name.replayed" ]; then
    why="a seed's replay crashed, hung or reported"
  elif [ ! -f "$OUT/status/$name.ok" ]; then
    why="it crashed, hung or reported"
  else
    seeds=$(find "$OUT/seeds/$name" -type f 2>/dev/null | wc -l)
    replayed=$(grep -c '^Executed ' "$OUT/$name.replay.log" || true)
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$OUT/$name.log")
    if [ "$seeds" -eq 0 ]; then
      why="no seeds were made for it"
    elif [ "$replayed" -ne "$seeds" ]; then
      why="$replayed of its $seeds seeds were replayed"
    elif [ "${units:-0}" -eq 0 ]; then
      why="it ran no input"
    fi
  fi
  if [ -z "$why" ]; then
    echo "== $name: $seeds seeds replayed, $units inputs run"
  else
    failed=$((failed + 1))
    echo "== $name: FAILED: $why"
    tail -n 60 "$OUT/$name.replay.log" "$OUT/$name.log" 2>/dev/null || true
    echo "fuzz_$name failed; inputs in $OUT/artifacts"
  fi
done
echo "fuzz: $((${#NAMES[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
