#!/bin/sh
# Runs test programs under valgrind's memcheck: a plain build (as
# scripts/build.sh) in build-valgrind/ (QX_BUILD_DIR picks another folder),
# then each program with the bin folder as working directory, as CTest runs
# it. Any invalid access, use of uninitialised memory or definite leak fails
# the run; the programs that start the shadeloom command line are followed
# into it.
#
#   scripts/valgrind.sh                       every test program
#   scripts/valgrind.sh test_fault_matrix     just these
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QX_BUILD_DIR:-$root/build-valgrind}"
if ! command -v valgrind >/dev/null 2>&1; then
    echo "valgrind.sh: valgrind is not installed (apt-get install valgrind)" >&2
    exit 2
fi
QX_BUILD_DIR="$build" "$root/scripts/build.sh"

bin="$build/bin"
# GoogleTest names parameterised tests by printing their parameters byte by
# byte, padding included; those bytes were never written, and that is all.
suppressions="$build/valgrind.supp"
for kind in Value8 Cond; do
    printf '{\n   gtest-prints-parameter-padding-%s\n   Memcheck:%s\n   ...\n   fun:*PrintBytesInObjectTo*\n}\n' "$kind" "$kind"
done > "$suppressions"
if [ "$#" -gt 0 ]; then
    programs="$*"
else
    programs=$(cd "$bin" && ls test_* | grep -v '\.')
fi
failed=""
for program in $programs; do
    echo "== $program"
    if ! (cd "$bin" && QX_BIN_DIR="$bin" valgrind --tool=memcheck --quiet --error-exitcode=99 \
            --leak-check=full --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
            --track-origins=yes --trace-children=yes --suppressions="$suppressions" \
            "./$program" --gtest_brief=1); then
        failed="$failed $program"
    fi
done
if [ -n "$failed" ]; then
    echo "valgrind.sh: memcheck failed in:$failed" >&2
    exit 1
fi
echo "valgrind.sh: memcheck clean"
