#!/bin/sh
# Configures (CMake + Ninja) into build/ and builds everything: the plug-in,
# the stand-in Modeler, the shadeloom command line and the tests.
# Extra arguments go to CMake, e.g. scripts/build.sh -DCMAKE_BUILD_TYPE=Debug
# QX_DEBUG_INFO=lines or none builds with less debug information (a tenth of
# the disk; CI uses it), empty or unset with the build type's.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# A fresh machine gets the packages first (a no-op when they are there).
"$root/scripts/install-deps.sh"
build="${QX_BUILD_DIR:-$root/build}"
jobs="${QX_JOBS:-$(nproc 2>/dev/null || echo 2)}"
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQX_DEBUG_INFO="${QX_DEBUG_INFO:-}" "$@"
ninja -C "$build" -j "$jobs"
