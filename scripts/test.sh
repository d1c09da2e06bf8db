#!/bin/sh
# Builds into build/ (as scripts/build.sh; QX_BUILD_DIR picks another
# folder) and runs every test with CTest. When node is there, the Khronos
# glTF Validator the glTF tests run is installed into tests/gltf first (npm
# ci, at the version of the lock file; nothing is fetched when that version
# is there already); without node those tests report themselves skipped.
# Where the install fails, the run stops when CI is set, and otherwise goes
# on with a warning and the validator's tests skipped.
#
# Options:
#   --win64     also cross-build for Win64 with mingw-w64 into build-win64/
#               (QX_WIN64_BUILD_DIR picks another folder), run that suite
#               under Wine, and let the Linux suite compare its results with
#               the Win64 build's (same normal maps, the DLL's exports)
#   --sanitize  build with AddressSanitizer (with LeakSanitizer) and
#               UndefinedBehaviorSanitizer in build-sanitize/ (QX_BUILD_DIR
#               picks another folder) and run the tests there; any report fails
#
# QX_DEBUG_INFO=lines or none builds with less debug information (see
# scripts/build.sh); QX_DROP_OBJECTS=1 removes the object files once the
# programs are linked (the next build then compiles everything again);
# QX_WINEPREFIX puts the Wine prefix (about 700 MB) elsewhere than in the
# Win64 build folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
win64=0
sanitize=0
for argument in "$@"; do
    case "$argument" in
    --win64) win64=1 ;;
    --sanitize) sanitize=1 ;;
    -h | --help)
        sed -n '2,/^set -eu/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
        exit 0 ;;
    *)
        echo "test.sh: unknown option $argument (see --help)" >&2
        exit 2 ;;
    esac
done
jobs="${QX_JOBS:-$(nproc 2>/dev/null || echo 2)}"
[ "$jobs" -gt 8 ] && jobs=8
build="${QX_BUILD_DIR:-$root/build}"
configure=""
if [ "$sanitize" = 1 ]; then
    build="${QX_BUILD_DIR:-$root/build-sanitize}"
    # One shared copy of the stand-in for all test programs keeps the
    # instrumented build to a few hundred MB.
    configure="-DQX_SANITIZE=ON -DQX_SHARED_MODELER=ON"
    # Leaks are reported when each program exits; the stand-in and the
    # plug-in must have freed everything by then. A failed allocation gives
    # null, as it does without the sanitizer: the plug-in must cope with it.
    export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

# Objects are the third of a build folder that no test reads.
drop_objects() {
    [ "${QX_DROP_OBJECTS:-0}" = 1 ] || return 0
    find "$1" -path '*/CMakeFiles/*' -type f \( -name '*.o' -o -name '*.obj' \) -delete
}

QX_BUILD_DIR="$build" "$root/scripts/build.sh" $configure
drop_objects "$build"

# A fresh clone has no validator: installing it here makes this the suite CI
# runs. Returns non-zero when it is needed but cannot be installed.
install_gltf_validator() {
    gltf="$root/tests/gltf"
    command -v node >/dev/null 2>&1 || return 0
    wanted=$(cd "$gltf" && node -p "require('./package-lock.json').packages['node_modules/gltf-validator'].version")
    installed=$(cd "$gltf" && node -p "try { require('gltf-validator/package.json').version } catch (e) { '' }")
    [ -n "$wanted" ] && [ "$wanted" = "$installed" ] && return 0
    if ! command -v npm >/dev/null 2>&1; then
        echo "test.sh: node is there but npm is not, so the glTF Validator cannot be installed" >&2
        return 1
    fi
    echo "test.sh: installing the glTF Validator $wanted into tests/gltf" >&2
    (cd "$gltf" && npm ci --no-audit --no-fund </dev/null)
}
if ! install_gltf_validator; then
    if [ -n "${CI:-}" ]; then
        echo "test.sh: the glTF Validator is needed for the full suite" >&2
        exit 1
    fi
    echo "test.sh: warning: the glTF Validator is not installed; its tests report themselves skipped" >&2
fi
if [ "$win64" = 1 ]; then
    "$root/scripts/install-deps.sh" --win64
    win64_build="${QX_WIN64_BUILD_DIR:-$root/build-win64}"
    cmake -S "$root" -B "$win64_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQX_DEBUG_INFO="${QX_DEBUG_INFO:-}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake"
    ninja -C "$win64_build" -j "$jobs"
    drop_objects "$win64_build"
    # Both suites run even when the first fails, so one run shows everything.
    status=0
    QX_WIN64_BUILD_DIR="$win64_build" ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=1
    ctest --test-dir "$win64_build" --output-on-failure -j "$jobs" || status=1
    # The Wine server lingers a few seconds after the last program and goes
    # on writing into the prefix; waiting for it lets the caller remove the
    # build folder at once.
    wine_server=$(sed -n 's/^QX_WINESERVER:FILEPATH=//p' "$win64_build/CMakeCache.txt")
    if [ -n "$wine_server" ] && [ -x "$wine_server" ]; then
        WINEPREFIX="${QX_WINEPREFIX:-$win64_build/wineprefix}" "$wine_server" -w || true
    fi
    exit "$status"
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs"
