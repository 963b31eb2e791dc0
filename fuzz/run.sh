#!/usr/bin/env bash
# Builds the fuzz harnesses with clang, replays the seed corpus through each,
# then fuzzes each for a bounded time (ZAV_FUZZ_SECONDS, 20 by default).
# Any crash, hang or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${ZAV_FUZZ_BUILD:-build/fuzz}
SECONDS_EACH=${ZAV_FUZZ_SECONDS:-20}
JOBS=${ZAV_FUZZ_JOBS:-4}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DZAV_FUZZ=ON -DZAV_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target zav_fuzzers
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_NO_SIGNAL_HANDLERS=1
OUT="$BUILD/fuzz"
rm -rf "$OUT/seeds"
"$OUT/fuzz_make_seeds" "$OUT/seeds"
# Image seeds: the external corpora when present, beside the generated ones.
for f in ../shared/corpus/pngsuite/png/*.png ../shared/corpus/bmpsuite/g/*.bmp; do
  if [ -f "$f" ]; then mkdir -p "$OUT/seeds/image"; cp "$f" "$OUT/seeds/image/"; fi
done
passed=0
for name in zpf lexer decl lump binfile image model soundShader fx translation anim world actorFx trail fileLookup saveGame; do
  exe="$OUT/fuzz_$name"
  echo "== $name: replaying seeds"
  "$exe" -runs=0 "$OUT"/seeds/"$name"/* 2>&1 | tail -n 2
  echo "== $name: fuzzing for ${SECONDS_EACH}s"
  mkdir -p "$OUT/corpus/$name" "$OUT/artifacts"
  if ! "$exe" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$OUT/artifacts/$name-" -print_final_stats=1 \
      "$OUT/corpus/$name" "$OUT/seeds/$name" >"$OUT/$name.log" 2>&1; then
    tail -n 60 "$OUT/$name.log"
    echo "fuzz_$name failed; inputs in $OUT/artifacts"
    exit 1
  fi
  grep -E "^(Done|stat::number_of_executed_units)" "$OUT/$name.log" || true
  passed=$((passed + 1))
done
echo "fuzz: $passed passed, 0 failed"
