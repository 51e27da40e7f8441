#!/bin/sh
# Installs what korandel needs to build, run and be tested, from Debian's packages.
set -e
packages="cmake g++ make pkg-config libsdl2-dev libx11-dev console-setup-linux gzip
  libgtest-dev googletest libbenchmark-dev
  xvfb xdotool x11-apps imagemagick time tmux
  clang libclang-rt-14-dev"
missing=""
for p in $packages; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
else
  sudo apt-get update -qq || true
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
fi
