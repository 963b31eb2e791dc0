#!/usr/bin/env bash
# Builds and runs every test: once in a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; the threaded tests under
# ThreadSanitizer; then the fuzzers for a bounded time. Each configuration is
# built once; the time of each stage is printed at the end. The script tests
# also run with the array's generic-convention registration: one extra
# executable in each build (script_genericArray_test), not a build of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
JOBS=$(nproc)
# Leaks are checked at every exit; what third-party libraries keep is listed
# in tests/lsan.supp (ours never is). A program started by a test writes its
# report to its stderr.txt, which the test prints.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_NO_SIGNAL_HANDLERS=1 ALSOFT_DRIVERS=null LP_NUM_THREADS=1 LP_NATIVE_VECTOR_WIDTH=128
# glibc's malloc hands freed memory back to the system at once (a zip entry's
# deflate state, a picture): each return flushes the TLB of every core the
# process ran on, which on a virtual machine with busy cores waits for each of
# them. Kept memory is reused instead; that made the GL and package tests up to
# three times faster there. Only the allocator's thresholds change.
export GLIBC_TUNABLES=${GLIBC_TUNABLES:-glibc.malloc.trim_threshold=1073741824:glibc.malloc.mmap_threshold=33554432:glibc.malloc.top_pad=16777216}
# GL and end-to-end tests need a display: start one when there is none.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  exec xvfb-run -a -s '-screen 0 1280x720x24' "$0" "$@"
fi
# A compiler cache, when the machine has one, makes a second run cheap.
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
STAGES=()
START=$SECONDS
stage() {
  local name=$1; shift
  local t0=$SECONDS
  "$@"
  STAGES+=("$(printf '%-28s %4d s' "$name" $((SECONDS - t0)))")
}
configure() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "${LAUNCHER[@]}" "$@" >/dev/null
}
build() { cmake --build "$1" -j "$JOBS" "${@:2}"; }
tests() { ctest --test-dir "$1" -j "$JOBS" --output-on-failure --no-tests=error --timeout 300; }
report() {
  echo "== stage times on $JOBS cores"
  for s in "${STAGES[@]}"; do echo "$s"; done
  printf '%-28s %4d s\n' "total" $((SECONDS - START))
}
trap report EXIT

# One CTest test per test executable: a process start per case would cost
# more than the cases themselves on a small machine. Each executable of
# several files runs whole, all its cases in one process: it took less wall
# and processor time than a process per file. Shuffled, by a seed each run
# picks and prints (a failed run prints the command that repeats its order):
# no case may lean on what another left, and a new order each run finds one
# that does (docs/testing.md).
# The benchmarks are built (not run) so that a change that breaks them shows here.
# Line tables only (-g1), enough for a crash's stack with its lines: the
# types' and variables' debug info was a fifth of each library's compile. The
# game library keeps it for the layer check (src/CMakeLists.txt).
configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAV_TEST_PER_CASE=OFF -DZAV_TEST_RUNS=shuffled -DZAV_WERROR=ON -DZAV_BENCHMARKS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
stage "build release" build build/release
# Clang: it compiles the instrumented build in half GCC's time, and its
# warnings and checks are a second compiler's view of the code. The fuzz
# harnesses are built here too, on the same libraries: coverage adds a few
# per cent to the tests, where a build of their own took minutes.
# Line tables only: all a sanitizer's report needs, and 7 % less compile.
configure build/sanitize -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DZAV_SANITIZE=ON -DZAV_FUZZ=ON -DZAV_TEST_PER_CASE=OFF -DZAV_TEST_RUNS=shuffled -DZAV_WERROR=ON \
  -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only
# A build beside a stage of tests, at the lowest priority, on the processor
# time the tests leave idle (a playthrough's two games, the end-to-end tests'
# waits): the tests come first on every core; the build's output is shown
# when it ends. A process group of its own (job control for this one start),
# so that a failed stage stops the compilers too; not a session of its own:
# the scheduler shares the cores between sessions first, and a build in its
# own session would take half of them whatever its priority.
BG_PIDS=()
# background VAR LOG COMMAND...: starts the command so; its process group's id
# goes to VAR, for finish_background.
background() {
  local var=$1 log=$2
  shift 2
  set -m
  # Without this script's exit report: the job is the command alone (a
  # function of this script too, hence no exec of nice).
  (
    trap - EXIT
    renice -n 19 -p "$BASHPID" >/dev/null
    "$@"
  ) >"$log" 2>&1 &
  printf -v "$var" '%s' "$!"
  BG_PIDS+=("$!")
  set +m
}
# finish_background PID LOG: waits for the job, prints its output, and fails as it did.
finish_background() {
  local rc=0
  wait "$1" || rc=$?
  cat "$2"
  local left=() p
  for p in "${BG_PIDS[@]}"; do
    [ "$p" = "$1" ] || left+=("$p")
  done
  BG_PIDS=("${left[@]}")
  return "$rc"
}
trap 'for p in "${BG_PIDS[@]}"; do kill -- -"$p" 2>/dev/null || true; done; report' EXIT
background SANITIZE_PID build/sanitize-build.log cmake --build build/sanitize -j "$JOBS"
stage "test release" tests build/release
stage "build sanitize (the rest)" finish_background "$SANITIZE_PID" build/sanitize-build.log
# The threaded code (work thread, signal objects, the quit's watchdog, music streaming) under
# ThreadSanitizer, built beside the sanitizer build's tests.
TSAN_TESTS=(platform_thread_test platform_signal_test platform_startupTask_test renderer_decodeAhead_test platform_quitWatchdog_test sound_soundStream_test)
configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DZAV_TSAN=ON
background TSAN_PID build/tsan-build.log cmake --build build/tsan -j "$JOBS" --target "${TSAN_TESTS[@]}"
# Readers of outside data under libFuzzer, built above in the sanitizer build:
# their seeds are made and replayed beside the sanitizer's tests too (half a
# minute of the fuzz stage's two cores otherwise), then each is fuzzed for a
# bounded time, as many at once as there are cores. A budget of wall time
# shared out by cores (fuzz/run.sh): 6 s a harness on two cores, 24 s on eight.
fuzz() {
  env ZAV_FUZZ_STEPS="$1" ZAV_FUZZ_BUDGET="${ZAV_FUZZ_BUDGET:-90}" ZAV_FUZZ_JOBS="$JOBS" ZAV_FUZZ_BUILD=build/sanitize \
    ./fuzz/run.sh
}
background REPLAY_PID build/fuzz-replay.log fuzz replay
stage "test sanitize" tests build/sanitize
tsan() {
  finish_background "$TSAN_PID" build/tsan-build.log
  for t in "${TSAN_TESTS[@]}"; do
    TSAN_OPTIONS="suppressions=$PWD/tests/sound/tsan.supp halt_on_error=1" "build/tsan/tests/$t" --gtest_brief=1
  done
}
stage "build and test tsan (the rest)" tsan
fuzz_rest() {
  finish_background "$REPLAY_PID" build/fuzz-replay.log
  fuzz fuzz
}
stage "fuzz (the rest)" fuzz_rest
echo "All tests passed."
