#!/usr/bin/env bash
# Builds and runs every test: once in a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; the threaded tests under
# ThreadSanitizer; then the fuzzers for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
JOBS=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_NO_SIGNAL_HANDLERS=1 ALSOFT_DRIVERS=null LP_NUM_THREADS=1 LP_NATIVE_VECTOR_WIDTH=128
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  ctest --test-dir "$dir" -j "$JOBS" --output-on-failure --timeout 300
}
# GL and end-to-end tests need a display: start one when there is none.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  exec xvfb-run -a -s '-screen 0 1280x720x24' "$0" "$@"
fi
run build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
run build/sanitize -DCMAKE_BUILD_TYPE=Debug -DZAV_SANITIZE=ON
# The threaded code (work thread, signal objects, music streaming) under ThreadSanitizer.
TSAN_TESTS=(system_thread_test system_signal_test sound_soundStream_test)
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAV_TSAN=ON >/dev/null
cmake --build build/tsan -j "$JOBS" --target "${TSAN_TESTS[@]}"
for t in "${TSAN_TESTS[@]}"; do
  TSAN_OPTIONS="suppressions=$PWD/tests/sound/tsan.supp halt_on_error=1" "build/tsan/tests/$t" --gtest_brief=1
done
# Readers of outside data under libFuzzer: seeds replayed, then a bounded run each.
ZAV_FUZZ_SECONDS=${ZAV_FUZZ_SECONDS:-15} ./fuzz/run.sh
echo "All tests passed."
