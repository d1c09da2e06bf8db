#!/bin/sh
# Throughput of a batch of many small objects at 1 job and at 8 jobs (each
# object in a process of its own either way), and the ratio of the two.
#
#   bench/batch_scaling.sh <build>/bin [objects] [side] [folder]
#
# Makes `objects` (1000) copies of a wavy side x side quad grid (side 8: 64
# quads, 256 corners), then times `shadeloom run QX_UpdateVNorms ...
# --output-dir` over all of them with --jobs 1 and --jobs 8, best of
# QX_BATCH_REPEATS (3) each. The objects and results go into a fresh folder
# under `folder` (default: TMPDIR or /tmp; made when it is not there); its
# file system decides much of the figure, since every result is flushed to
# the disk before it counts as saved. The machine should be otherwise idle, with at least 8 cores.
#
# For comparison it also times as many bare starts of the program
# (`shadeloom --version`, nothing read or written) from one shell loop and
# from eight side by side: the most that one process per object can scale
# on this machine, whatever the batch does.
set -eu
bin=${1:?usage: batch_scaling.sh <bin folder> [objects] [side] [folder]}
objects=${2:-1000}
side=${3:-8}
repeats=${QX_BATCH_REPEATS:-3}
parent=${4:-${TMPDIR:-/tmp}}
if [ ! -d "$parent" ]; then
    mkdir -p "$parent" || { echo "batch_scaling.sh: cannot make the folder $parent" >&2; exit 2; }
    echo "batch_scaling.sh: made the folder $parent" >&2
fi
work=$(mktemp -d "$parent/qx-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

mkdir "$work/in"
python3 - "$work/in" "$objects" "$side" <<'EOF'
import math, shutil, sys
folder, objects, side = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
lines = ["v %g %g %.6f" % (x, y, 0.3 * math.sin(x * 0.7) * math.cos(y * 0.5))
         for y in range(side + 1) for x in range(side + 1)]
for y in range(side):
    for x in range(side):
        a = y * (side + 1) + x + 1
        lines.append("f %d %d %d %d" % (a, a + 1, a + side + 2, a + side + 1))
first = "%s/object0000.obj" % folder
open(first, "w").write("\n".join(lines) + "\n")
for index in range(1, objects):
    shutil.copyfile(first, "%s/object%04d.obj" % (folder, index))
EOF

# batch JOBS -> seconds of the best run
batch() {
    best=
    for _ in $(seq "$repeats"); do
        rm -rf "$work/out" && mkdir "$work/out"
        start=$(date +%s.%N)
        "$bin/shadeloom" run QX_UpdateVNorms "$work"/in/*.obj --output-dir "$work/out" --jobs "$1" --quiet
        seconds=$(python3 -c "import sys; print('%.3f' % ($(date +%s.%N) - $start))")
        best=$(python3 -c "print(min(x for x in ($seconds, ${best:-$seconds})))")
    done
    echo "$best"
}

# starts LOOPS -> seconds of the best run of `objects` bare starts shared
# out among LOOPS shell loops running side by side
starts() {
    best=
    each=$((objects / $1))
    for _ in $(seq "$repeats"); do
        start=$(date +%s.%N)
        for _ in $(seq "$1"); do
            (
                i=0
                while [ "$i" -lt "$each" ]; do
                    "$bin/shadeloom" --version >/dev/null
                    i=$((i + 1))
                done
            ) &
        done
        wait
        seconds=$(python3 -c "import sys; print('%.3f' % ($(date +%s.%N) - $start))")
        best=$(python3 -c "print(min(x for x in ($seconds, ${best:-$seconds})))")
    done
    echo "$best"
}

one=$(batch 1)
eight=$(batch 8)
bare_one=$(starts 1)
bare_eight=$(starts 8)
python3 - "$objects" "$one" "$eight" "$bare_one" "$bare_eight" <<'EOF'
import sys
objects, one, eight = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
bare_one, bare_eight = float(sys.argv[4]), float(sys.argv[5])
print("batch of %d objects, 1 job:  %.3f s (%.0f objects/s)" % (objects, one, objects / one))
print("batch of %d objects, 8 jobs: %.3f s (%.0f objects/s)" % (objects, eight, objects / eight))
print("8 jobs / 1 job throughput: %.2fx" % (one / eight))
print("bare starts (shadeloom --version), 8 loops / 1 loop: %.3f / %.3f s, %.2fx" % (
    bare_eight, bare_one, bare_one / bare_eight))
EOF
