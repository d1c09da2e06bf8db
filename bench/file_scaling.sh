#!/bin/sh
# Whether the object files' cost grows linearly: the round trip
# `shadeloom run QX_UpdateVNorms grid.FORMAT -o out.FORMAT --timings` on the
# 1000x1000 wavy grid and on the 3162x3162 one (ten times the corners), for
# OBJ, JSON and LWO2. Prints per format and phase the time per byte of both
# grids (the load per byte read, the save per byte written; the update per
# corner), the large grid's cost per byte against the small one's, the goal
# (at most 1.1 for the load and the save) and the peaks.
#
#   bench/file_scaling.sh <build>/bin [FORMAT...]      (default: obj json lwo)
#
# The OBJ files come from bench/wavy_grid.py, the JSON and LWO2 files are
# converted from them by `shadeloom convert`. Each figure is the best of
# QX_SCALING_REPEATS runs (3; 2 on the large grid), each phase's best on its
# own; before each timed run the last run's output is removed and the disk
# synced, untimed. The large grid is a 1.6 GB OBJ file (2.2 GB as JSON) and
# takes several GB of memory: the machine should be otherwise idle. Its files
# go into a fresh folder under TMPDIR (or /tmp) and are removed at the end.
#
# Environment: QX_SCALING_REPEATS, QX_SCALING_SMALL (1000), QX_SCALING_LARGE
# (3162).
set -eu
bin=${1:?usage: file_scaling.sh <bin folder> [obj|json|lwo...]}
shift
[ $# -gt 0 ] || set -- obj json lwo
formats="$*"
for format in $formats; do
    case $format in obj | json | lwo) ;; *) echo "file_scaling.sh: unknown format $format" >&2; exit 2 ;; esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
repeats=${QX_SCALING_REPEATS:-3}
small=${QX_SCALING_SMALL:-1000}
large=${QX_SCALING_LARGE:-3162}
shadeloom=$bin/shadeloom
[ -x "$shadeloom" ] || { echo "file_scaling.sh: no $shadeloom (build the target shadeloom)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/qx-file-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# phase LOG NAME -> the seconds --timings gave the phase in LOG, or n/a.
phase() {
    value=$(sed -n "s/^timing: $2 \([0-9.]*\) s\$/\1/p" "$1" | head -1)
    echo "${value:-n/a}"
}

# grid SIZE: grid.obj and the formats asked for, in $work.
grid() {
    echo "The ${1}x$1 grid..." >&2
    python3 "$root/bench/wavy_grid.py" "$1" "$work/grid.obj"
    for format in $formats; do
        [ "$format" = obj ] || "$shadeloom" convert "$work/grid.obj" -o "$work/grid.$format" --quiet
    done
    sync
}

# measure SIZE RUNS: appends "size format in_bytes out_bytes load command
# save peak_MB" for each format, each figure the best of RUNS runs.
measure() {
    for format in $formats; do
        echo "  $format, ${1}x$1, $2 runs..." >&2
        : >"$work/runs.txt"
        run=0
        while [ "$run" -lt "$2" ]; do
            rm -f "$work/out.$format"
            sync
            if ! "$shadeloom" run QX_UpdateVNorms "$work/grid.$format" -o "$work/out.$format" --timings --quiet \
                >"$work/run.log" 2>&1; then
                echo "file_scaling.sh: the run on grid.$format failed:" >&2
                tail -5 "$work/run.log" >&2
                exit 1
            fi
            peak=$(sed -n 's/^timing: peak memory \([0-9.]*\) MB$/\1/p' "$work/run.log")
            echo "$(phase "$work/run.log" load) $(phase "$work/run.log" command) $(phase "$work/run.log" save)" \
                "${peak:-n/a}" >>"$work/runs.txt"
            run=$((run + 1))
        done
        in_bytes=$(wc -c <"$work/grid.$format")
        out_bytes=$(wc -c <"$work/out.$format")
        best() { cut -d' ' -f"$1" "$work/runs.txt" | sort -g | head -1; }
        echo "$1 $format $in_bytes $out_bytes $(best 1) $(best 2) $(best 3) $(cut -d' ' -f4 "$work/runs.txt" |
            sort -g | tail -1)" >>"$work/figures.txt"
        rm -f "$work/out.$format"
    done
}

: >"$work/figures.txt"
grid "$small"
measure "$small" "$repeats"
rm -f "$work"/grid.*
grid "$large"
measure "$large" "$(( repeats < 2 ? repeats : 2 ))"
rm -f "$work"/grid.*

python3 - "$work/figures.txt" "$small" "$large" <<'EOF'
import sys
path, small, large = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
figures = {}
for line in open(path):
    size, form, in_bytes, out_bytes, load, command, save, peak = line.split()
    num = lambda text: None if text == "n/a" else float(text)
    figures[(int(size), form)] = dict(input=int(in_bytes), output=int(out_bytes), load=num(load),
                                      command=num(command), save=num(save), peak=num(peak))
names = {"obj": "OBJ", "json": "JSON", "lwo": "LWO2"}
corners = lambda n: 4 * n * n
print("Cost growth: %dx%d grid against %dx%d (%.1fx the corners), best of each phase" % (
    large, large, small, small, corners(large) / corners(small)))
print("%-5s %-8s %11s %11s %11s %11s %7s %s" % ("file", "phase", "small", "large", "per unit", "per unit",
                                                "ratio", "goal"))
print("%-5s %-8s %11s %11s %11s %11s" % ("", "", "(s)", "(s)", "small", "large"))
for form in ["obj", "json", "lwo"]:
    a, b = figures.get((small, form)), figures.get((large, form))
    if not a or not b:
        continue
    rows = [("load", "input", "ns/B", 1.1), ("save", "output", "ns/B", 1.1), ("command", None, "ns/c", None)]
    for name, unit, unit_name, goal in rows:
        ta, tb = a[name], b[name]
        if ta is None or tb is None:
            continue
        ua = a[unit] if unit else corners(small)
        ub = b[unit] if unit else corners(large)
        pa, pb = ta * 1e9 / ua, tb * 1e9 / ub
        ratio = pb / pa if pa > 0 else float("inf")
        verdict = "" if goal is None else ("at most %.1f: %s" % (goal, "met" if ratio <= goal else "not met"))
        print("%-5s %-8s %11.3f %11.3f %6.2f %-4s %6.2f %-4s %7.2f %s" % (
            names[form], name, ta, tb, pa, unit_name, pb, unit_name, ratio, verdict))
    print("%-5s %-8s %8.0f MB %8.0f MB   files %d / %d MB in, %d / %d MB out" % (
        names[form], "peak", a["peak"] or 0, b["peak"] or 0, a["input"] / 1e6, b["input"] / 1e6,
        a["output"] / 1e6, b["output"] / 1e6))
EOF
