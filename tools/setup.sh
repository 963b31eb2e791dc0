#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need. Quiet when all is there.
set -euo pipefail
PKGS="build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
libsdl2-dev libopenal-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libvorbis-dev libpng-dev
zlib1g-dev libminizip-dev angelscript-dev libgl1-mesa-dri libegl-mesa0 xvfb xauth mesa-utils ffmpeg sox vorbis-tools xdotool
clang-format lld llvm"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=300 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends $missing >/dev/null
