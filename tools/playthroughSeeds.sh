#!/usr/bin/env bash
# Plays the playthrough's route (docs/testing.md, "The playthrough") under
# many games: each seed of the game's random numbers, with 0 to 10 more
# random numbers drawn as each level starts, is another course the driver
# must win. Prints each failing game with its first failed check and keeps
# its log; exits 1 when any failed.
#
#   tools/playthroughSeeds.sh                 # 20 random seeds, the i-th with i mod 11 draws
#   tools/playthroughSeeds.sh -n 40 -j 4      # 40 random seeds, four games at a time
#   tools/playthroughSeeds.sh -d 0-10 0xbfe9f # one seed with each of 0..10 draws
#   tools/playthroughSeeds.sh -d 8 0x2A5C0    # one game: that seed, 8 draws
#
# Options: -n count of random seeds (when none is given), -j games at a time
# (at most 4: each runs the whole program with software rendering), -d draws
# (a number, or a range A-B to play every seed with each), -b the build folder
# (build/release). A game plays once (ZAV_PLAYTHROUGH_ONCE=1): the test in
# CTest plays each twice to compare them.
set -euo pipefail
cd "$(dirname "$0")/.."
COUNT=20
JOBS=4
DRAWS=""
BUILD=build/release
while getopts "n:j:d:b:h" opt; do
  case $opt in
    n) COUNT=$OPTARG ;;
    j) JOBS=$OPTARG ;;
    d) DRAWS=$OPTARG ;;
    b) BUILD=$OPTARG ;;
    *) sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if ! [[ $JOBS =~ ^[1-4]$ ]]; then
  echo "-j takes 1 to 4 games at a time" >&2
  exit 2
fi
TEST=$BUILD/tests/program_Playthrough_test
if [ ! -x "$TEST" ]; then
  echo "no $TEST: build it first (cmake --build $BUILD --target program_Playthrough_test)" >&2
  exit 2
fi
# Each game starts an X server of its own when Xvfb is there; else one
# display for all.
if [ -z "${DISPLAY:-}" ] && ! command -v Xvfb >/dev/null; then
  echo "no DISPLAY and no Xvfb" >&2
  exit 2
fi

SEEDS=("$@")
if [ ${#SEEDS[@]} -eq 0 ]; then
  for _ in $(seq "$COUNT"); do
    # Like the episode's own seeds: a tick count below 2^20.
    SEEDS+=("$(printf '0x%05X' $(($(od -An -N4 -tu4 /dev/urandom) % 0x100000)))")
  done
fi
GAMES=()
for i in "${!SEEDS[@]}"; do
  if [[ $DRAWS =~ ^([0-9]+)-([0-9]+)$ ]]; then
    for d in $(seq "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"); do GAMES+=("${SEEDS[$i]} $d"); done
  elif [[ $DRAWS =~ ^[0-9]+$ ]]; then
    GAMES+=("${SEEDS[$i]} $DRAWS")
  elif [ -z "$DRAWS" ]; then
    GAMES+=("${SEEDS[$i]} $((i % 11))")
  else
    echo "-d takes a number or a range A-B, not $DRAWS" >&2
    exit 2
  fi
done

LOGS=$(mktemp -d /tmp/zavseeds.XXXXXX)
echo "playing ${#GAMES[@]} games, $JOBS at a time; logs in $LOGS"
echo "seeds and draws: ${GAMES[*]/%/;}"
play() {
  local seed=$1 draws=$2
  local log=$LOGS/seed_${seed}_draws_$draws.log
  if SDL_NO_SIGNAL_HANDLERS=1 ALSOFT_DRIVERS=null LP_NUM_THREADS=1 LP_NATIVE_VECTOR_WIDTH=128 CI=true \
    ZAV_PLAYTHROUGH_ONCE=1 ZAV_PLAYTHROUGH_SEED=$seed ZAV_PLAYTHROUGH_DRAWS=$draws \
    "$TEST" --gtest_brief=1 --gtest_filter='Playthrough.*' >"$log" 2>&1; then
    echo "ok   ZAV_PLAYTHROUGH_SEED=$seed ZAV_PLAYTHROUGH_DRAWS=$draws"
  else
    local why
    why=$(grep -m1 -E '^check .* FAIL |stopped before step' "$log" || tail -n 1 "$log")
    echo "FAIL ZAV_PLAYTHROUGH_SEED=$seed ZAV_PLAYTHROUGH_DRAWS=$draws: $why (log $log)"
  fi
}
export -f play
export LOGS TEST
RESULTS=$LOGS/results.txt
# shellcheck disable=SC2016 # the inner shell expands them
printf '%s\n' "${GAMES[@]}" | xargs -P "$JOBS" -L 1 bash -c 'play "$0" "$1"' | tee "$RESULTS"
FAILED=$(grep -c '^FAIL' "$RESULTS" || true)
PASSED=$(grep -c '^ok' "$RESULTS" || true)
echo
if [ "$FAILED" -gt 0 ]; then
  echo "failing games:"
  grep '^FAIL' "$RESULTS" | sed 's/^FAIL /  /'
fi
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
