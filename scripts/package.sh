#!/bin/sh
# Builds the release packages into dist/ (QX_DIST_DIR picks another folder):
#   qx-shadeloom-VERSION-win64.zip              the DLL, shadeloom.exe with what it loads,
#                                               README, LICENSE, CHANGELOG, examples
#   qx-shadeloom-VERSION-linux-x86_64.tar.gz    the same for Linux
# each with PACKAGE.sha256 beside it and SHA256SUMS inside (every file of the
# package), and dist/SHA256SUMS for both (`sha256sum -c SHA256SUMS`). The
# folder holds only the last run's packages.
# Release builds without the tests, in build-linux-release/ and
# build-win64-release/ (the folder the README's DLL-only build uses).
#
# Options:
#   --linux   the Linux package only
#   --win64   the Win64 package only
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
linux=1
win64=1
for argument in "$@"; do
    case "$argument" in
    --linux) win64=0 ;;
    --win64) linux=0 ;;
    -h | --help)
        sed -n '2,/^set -eu/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
        exit 0 ;;
    *)
        echo "package.sh: unknown option $argument (see --help)" >&2
        exit 2 ;;
    esac
done
if [ "$linux" = 0 ] && [ "$win64" = 0 ]; then
    echo "package.sh: --linux and --win64 leave nothing to make; give one or neither" >&2
    exit 2
fi
jobs="${QX_JOBS:-$(nproc 2>/dev/null || echo 2)}"
[ "$jobs" -gt 8 ] && jobs=8
dist="${QX_DIST_DIR:-$root/dist}"
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
# The folder holds the packages of the last run only.
rm -rf "$dist"/qx-shadeloom-* "$dist/SHA256SUMS" "$dist/_CPack_Packages"

if [ "$win64" = 1 ]; then
    "$root/scripts/install-deps.sh" --win64
else
    "$root/scripts/install-deps.sh"
fi

# One release build and its package; "$@" are further CMake arguments.
package() {
    build="$1"
    shift
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_DEBUG_INFO=none \
        -DQX_BUILD_TESTS=OFF "$@"
    ninja -C "$build" -j "$jobs"
    (cd "$build" && cpack -B "$dist")
}
[ "$linux" = 1 ] && package "$root/build-linux-release"
[ "$win64" = 1 ] && package "$root/build-win64-release" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake"
rm -rf "$dist/_CPack_Packages"

cd "$dist"
cat qx-shadeloom-*.sha256 > SHA256SUMS
sha256sum -c SHA256SUMS
ls -l "$dist"
