#!/bin/sh
# Installs the Debian packages the build needs, when any is missing.
#
#   scripts/install-deps.sh            the Linux build and its tests
#   scripts/install-deps.sh --win64    also the Win64 cross build and Wine
#   scripts/install-deps.sh --all      also clang and libFuzzer (sanitizer and fuzz runs)
#   scripts/install-deps.sh --farm     also what the farm recipes' test runs: an ssh
#                                      server and client, GNU parallel, rsync
#
# Runs apt-get as root, or through sudo otherwise; does nothing when every
# package is there already.
set -eu
packages="cmake ninja-build g++ googletest libgtest-dev libbenchmark-dev
nlohmann-json3-dev libstb-dev libcli11-dev fonts-dejavu-core libassimp-dev libtinyobjloader-dev gltfpack acl attr e2fsprogs"
for argument in "$@"; do
    case "$argument" in
    --win64) packages="$packages g++-mingw-w64-x86-64-posix wine64" ;;
    --all) packages="$packages g++-mingw-w64-x86-64-posix wine64 clang libclang-rt-14-dev" ;;
    --farm) packages="$packages openssh-server openssh-client parallel rsync" ;;
    *) echo "install-deps.sh: unknown option $argument" >&2; exit 2 ;;
    esac
done

missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing" >&2
run_as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}
export DEBIAN_FRONTEND=noninteractive
run_as_root apt-get update
# shellcheck disable=SC2086
run_as_root apt-get install -y --no-install-recommends $missing
