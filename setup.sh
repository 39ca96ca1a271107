#!/bin/sh
# Installs the Debian packages ROVA builds with; does nothing when all are there.
set -e
packages="cmake ninja-build g++ pkg-config zlib1g-dev libsdl2-dev libpng-dev googletest
libgtest-dev libbenchmark-dev libxmp-dev binutils-m68k-linux-gnu binutils-z80 zip python3-numpy"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "setup: installing$missing"
if [ "$(id -u)" -ne 0 ]; then
    echo "setup: run as root to install the missing packages" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq $missing
