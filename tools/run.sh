#!/usr/bin/env bash
# Builds the game and starts it on the demo package. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target zav
BASE=build/release
# OpenAL Soft cannot fall back to its null backend by itself: pick it here
# when the machine has no sound device and no sound server.
if [ -z "${ALSOFT_DRIVERS:-}" ] && ! ls /dev/snd/pcmC*p >/dev/null 2>&1 && [ -z "${PULSE_SERVER:-}" ] \
   && [ ! -S "${XDG_RUNTIME_DIR:-/none}/pulse/native" ]; then
  export ALSOFT_DRIVERS=null
fi
# The log files are written to the current directory.
mkdir -p "$BASE/run"
cd "$BASE/run"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1280x720x24' ../zav "$@"
fi
exec ../zav "$@"
