#!/usr/bin/env bash
# Builds the game and starts it on the demo package. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target zav
BASE=build/release
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1280x720x24' "$BASE/zav" "$@"
fi
exec "$BASE/zav" "$@"
