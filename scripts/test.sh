#!/bin/sh
# Builds into build/ (as scripts/build.sh; QX_BUILD_DIR picks another
# folder) and runs every test with CTest.
#
# Options:
#   --win64     also cross-build for Win64 and run the tests under Wine
#               (placeholder: not wired up yet)
#   --sanitize  build with AddressSanitizer and UndefinedBehaviorSanitizer in
#               build-sanitize/ and run the tests there (placeholder: not wired up yet)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
win64=0
sanitize=0
for argument in "$@"; do
    case "$argument" in
    --win64) win64=1 ;;
    --sanitize) sanitize=1 ;;
    -h | --help)
        sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
        exit 0 ;;
    *)
        echo "test.sh: unknown option $argument (see --help)" >&2
        exit 2 ;;
    esac
done
if [ "$win64" = 1 ]; then
    echo "test.sh: --win64 is not wired up yet" >&2
    exit 2
fi
if [ "$sanitize" = 1 ]; then
    echo "test.sh: --sanitize is not wired up yet" >&2
    exit 2
fi
jobs="${QX_JOBS:-$(nproc 2>/dev/null || echo 2)}"
[ "$jobs" -gt 8 ] && jobs=8
build="${QX_BUILD_DIR:-$root/build}"

QX_BUILD_DIR="$build" "$root/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
