#!/bin/sh
# Measures the update against Blender on one machine in one run and prints
# every figure with the ratios the project aims for.
#
#   bench/compare_blender.sh
#
# Builds the benchmarks and shadeloom in Release into build-compare/
# (QX_COMPARE_BUILD_DIR picks another folder), writes the 1000x1000 wavy grid
# of the benchmarks (4M corners) as one OBJ file with vt and vn
# (bench/wavy_grid.py), and times on that file:
#   - the plug-in alone (bench_engine PluginShare/file: all cores, one thread,
#     eight threads; BareHostCalls/file, the bare host's own calls on the
#     file, which the serial share is also given without; HostThreadWork/file,
#     what of the update only the host's thread can do, whose share of the
#     one-thread time is the least serial share there can be) and the whole
#     update through the stand-in (bench_update
#     Update/file), each best of QX_COMPARE_REPEATS in a process of its own,
#     so that its peak memory is its own; the stand-in's own share
#     (HostShare/grid/1000) on the same grid built in memory;
#   - Blender's corner ("split") normals with auto smooth at 30 degrees on the
#     mesh its OBJ importer makes of the file (the normals it came with
#     dropped), timing calc_normals_split() alone: the first call after each
#     of QX_COMPARE_REPEATS imports and repeated calls after it, with one
#     thread (-t 1) and with all threads, taking Blender's best;
#   - Blender the same way on the grid built as a fresh mesh in its own
#     Python (its fastest case here); the goals hold against the faster of
#     the two;
#   - the OBJ round trip of both programs on the file:
#     `shadeloom run QX_UpdateVNorms grid.obj -o out.obj` against Blender's
#     OBJ import, corner normals and OBJ export, whole processes (start to
#     exit, as /usr/bin/time sees them), taken in turns, best of
#     QX_COMPARE_REPEATS, peak memory from /usr/bin/time; the command line's
#     own phases (--timings) of its best run beside it. Before each timed
#     run the last run's output is removed and the disk synced, untimed, so
#     that neither program pays for deleting the result before (on a file
#     system mounted with `discard`, 0.1 s for the 156 MB file).
#     QX_COMPARE_ONLY=roundtrip times only these (a few minutes).
# With QX_COMPARE_LARGE=1 also the 3162x3162 grid (40M corners) through the
# command line, best of two: its time per corner against the 1000x1000 round
# trip's, and its peak (a 1.6 GB file and several GB of memory).
# Blender is only measured against, never part of the build: install it with
# `apt-get install -y blender` (Debian's package). Without it the script says
# so and stops (exit 0). The machine should be otherwise idle.
#
# Environment: QX_COMPARE_REPEATS (5), QX_JOBS (build jobs), BLENDER (the
# Blender program), QX_COMPARE_LARGE, QX_COMPARE_ONLY.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QX_COMPARE_BUILD_DIR:-$root/build-compare}
repeats=${QX_COMPARE_REPEATS:-5}
jobs=${QX_JOBS:-$(nproc 2>/dev/null || echo 2)}
blender=${BLENDER:-blender}
only=${QX_COMPARE_ONLY:-all}
case $only in all | roundtrip) ;; *) echo "compare_blender.sh: QX_COMPARE_ONLY is all or roundtrip" >&2; exit 2 ;; esac

if ! command -v "$blender" >/dev/null 2>&1; then
    echo "compare_blender.sh: Blender is not installed, so there is nothing to compare against."
    echo "Install Debian's package (as root: apt-get install -y blender) and run this again."
    exit 0
fi
if [ ! -x /usr/bin/time ]; then
    echo "compare_blender.sh: /usr/bin/time is missing (it measures peak memory)."
    echo "Install Debian's package (as root: apt-get install -y time) and run this again."
    exit 0
fi

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_TESTS=OFF -DQX_BUILD_BENCH=ON >/dev/null
targets="shadeloom qx_shadeloom"
[ "$only" = roundtrip ] || targets="$targets bench_engine bench_update"
ninja -C "$build" -j "$jobs" $targets >/dev/null
bin=$build/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/qx-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# bench PROGRAM NAME COUNTER... -> "best_ms counter_value..." of the best of
# the repetitions, "n/a" for each figure when the benchmark is not there.
bench() {
    program=$1 name=$2
    shift 2
    "$bin/$program" --benchmark_filter="^$name\$" --benchmark_repetitions="$repeats" \
        --benchmark_format=json >"$work/bench.json" 2>"$work/bench.err" || true
    python3 - "$work/bench.json" "$name" "$@" <<'EOF'
import json, sys
path, name, counters = sys.argv[1], sys.argv[2], sys.argv[3:]
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
try:
    runs = [r for r in json.load(open(path)).get("benchmarks", [])
            if r.get("run_type", "iteration") == "iteration" and r.get("run_name", r.get("name")) == name
            and "error_message" not in r]
except ValueError:
    runs = []
if not runs:
    print(" ".join(["n/a"] * (1 + len(counters))))
    sys.exit()
best = min(runs, key=lambda r: r["real_time"] * scale[r.get("time_unit", "ns")])
figures = [best["real_time"] * scale[best.get("time_unit", "ns")]]
figures += [best.get(c, max(r.get(c, 0) for r in runs)) for c in counters]
print(" ".join("%.6g" % f for f in figures))
EOF
    if grep -q "Failed to match" "$work/bench.err"; then
        echo "compare_blender.sh: $program has no benchmark $name; it has:" >&2
        "$bin/$program" --benchmark_list_tests >&2 || true
    fi
}

# timed VALUES_FILE COMMAND... -> appends "seconds peak_kB" of one whole run
# to VALUES_FILE; the command's own output goes to $work/timed.log.
timed() {
    values=$1
    shift
    if ! /usr/bin/time -f 'qx-time %e %M' -o "$work/time.txt" "$@" >"$work/timed.log" 2>&1; then
        echo "compare_blender.sh: failed: $*" >&2
        tail -5 "$work/timed.log" >&2
        exit 1
    fi
    sed -n 's/^qx-time //p' "$work/time.txt" >>"$values"
}

# keyed FILE KEY -> the smallest "qx-compare KEY value" Blender printed.
keyed() {
    sed -n "s/^qx-compare $2 //p" "$1" | sort -g | head -1
}

echo "The grid as an OBJ file..." >&2
python3 "$root/bench/wavy_grid.py" 1000 "$work/grid.obj"
# The file's pages go to the disk now, not during the timed runs, whose own
# saves would wait behind them.
sync
obj_mb=$(du -m "$work/grid.obj" | cut -f1)
export QX_BENCH_OBJ="$work/grid.obj"

engine_ms=n/a engine_ns=n/a engine_mb=n/a corners=n/a engine_one_ms=n/a engine_eight_ms=n/a bare_calls_ms=n/a
host_thread_ms=n/a host_thread_scans_ms=n/a host_thread_writes_ms=n/a engine_grid_ns=n/a engine_large_ns=n/a
update_ms=n/a update_ns=n/a update_mb=n/a host_ms=n/a host_ns=n/a host_mb=n/a host_write_ns=n/a host_keep_ns=n/a
blender_first_one=n/a blender_again_one=n/a blender_first_all=n/a blender_again_all=n/a
blender_grid_one=n/a blender_grid_all=n/a
if [ "$only" = all ]; then
    echo "Benchmarks (best of $repeats, each in a process of its own)..." >&2
    set -- $(bench bench_engine "PluginShare/file" per_corner update_peak_MB corners)
    engine_ms=$1 engine_ns=$2 engine_mb=$3 corners=$4
    set -- $(bench bench_engine "PluginShare/file_one_thread")
    engine_one_ms=$1
    set -- $(bench bench_engine "PluginShare/file_eight_threads")
    engine_eight_ms=$1
    set -- $(bench bench_engine "BareHostCalls/file")
    bare_calls_ms=$1
    set -- $(bench bench_engine "HostThreadWork/file" scans_ms writes_ms)
    host_thread_ms=$1 host_thread_scans_ms=$2 host_thread_writes_ms=$3
    set -- $(bench bench_engine "PluginShare/grid/1000" per_corner)
    engine_grid_ns=$2
    set -- $(bench bench_engine "PluginShare/grid/3162" per_corner)
    engine_large_ns=$2
    set -- $(bench bench_update "Update/file" per_corner run_peak_MB)
    update_ms=$1 update_ns=$2 update_mb=$3
    set -- $(bench bench_update "HostShare/grid/1000" per_corner run_peak_MB write_ns_per_corner keep_ns_per_corner)
    host_ms=$1 host_ns=$2 host_mb=$3 host_write_ns=$4 host_keep_ns=$5

    echo "Blender's corner normals on the imported file and on its own grid..." >&2
    for threads in 1 all; do
        set --
        [ "$threads" = all ] || set -- -t "$threads"
        "$blender" -b --factory-startup "$@" --python "$root/bench/blender_normals.py" -- file "$work/grid.obj" \
            "$repeats" >"$work/blender_file_$threads.log" 2>&1 || true
        "$blender" -b --factory-startup "$@" --python "$root/bench/blender_normals.py" -- normals 1000 "$repeats" \
            >"$work/blender_grid_$threads.log" 2>&1 || true
    done
    blender_first_one=$(keyed "$work/blender_file_1.log" first_ms)
    blender_again_one=$(keyed "$work/blender_file_1.log" again_ms)
    blender_first_all=$(keyed "$work/blender_file_all.log" first_ms)
    blender_again_all=$(keyed "$work/blender_file_all.log" again_ms)
    blender_grid_one=$(keyed "$work/blender_grid_1.log" normals_ms)
    blender_grid_all=$(keyed "$work/blender_grid_all.log" normals_ms)
    if [ -z "$blender_first_one" ] || [ -z "$blender_grid_all" ]; then
        echo "compare_blender.sh: Blender gave no timing:" >&2
        tail -5 "$work"/blender_*.log >&2
        exit 1
    fi
fi

# fresh FILE...: the files gone and the disk synced, so that the timed run
# after it neither deletes an earlier result nor waits behind its blocks.
fresh() {
    rm -f "$@"
    sync
}

# phase LOG NAME -> the seconds --timings gave the phase in LOG, or n/a.
phase() {
    value=$(sed -n "s/^timing: $2 \([0-9.]*\) s\$/\1/p" "$1" | head -1)
    echo "${value:-n/a}"
}

echo "OBJ round trips..." >&2
: >"$work/cli.txt"
: >"$work/blender.txt"
: >"$work/blender_steps.log"
: >"$work/cli_phases.txt"
i=0
while [ "$i" -lt "$repeats" ]; do
    fresh "$work/cli_out.obj"
    timed "$work/cli.txt" "$bin/shadeloom" run QX_UpdateVNorms "$work/grid.obj" -o "$work/cli_out.obj" --timings
    # The run's time and peak, then its own phases.
    line=$(tail -1 "$work/cli.txt")
    echo "$line $(phase "$work/timed.log" load) $(phase "$work/timed.log" command) $(phase "$work/timed.log" save)" \
        >>"$work/cli_phases.txt"
    fresh "$work/blender_out.obj"
    timed "$work/blender.txt" "$blender" -b --factory-startup --python "$root/bench/blender_normals.py" -- \
        roundtrip "$work/grid.obj" "$work/blender_out.obj"
    cat "$work/timed.log" >>"$work/blender_steps.log"
    i=$((i + 1))
done
cli_s=$(cut -d' ' -f1 "$work/cli.txt" | sort -g | head -1)
cli_kb=$(cut -d' ' -f2 "$work/cli.txt" | sort -g | tail -1)
set -- $(sort -g "$work/cli_phases.txt" | head -1)
cli_load=$3 cli_command=$4 cli_save=$5
blender_s=$(cut -d' ' -f1 "$work/blender.txt" | sort -g | head -1)
blender_kb=$(cut -d' ' -f2 "$work/blender.txt" | sort -g | tail -1)
b_import=$(keyed "$work/blender_steps.log" import_ms)
b_normals=$(keyed "$work/blender_steps.log" normals_ms)
b_export=$(keyed "$work/blender_steps.log" export_ms)

large_s=n/a large_kb=n/a
if [ "${QX_COMPARE_LARGE:-0}" = 1 ]; then
    echo "The 3162x3162 grid through the command line..." >&2
    rm -f "$work/grid.obj" "$work/cli_out.obj" "$work/blender_out.obj"
    python3 "$root/bench/wavy_grid.py" 3162 "$work/large.obj"
    sync
    : >"$work/large.txt"
    for attempt in 1 2; do
        rm -f "$work/large_out.obj"
        timed "$work/large.txt" "$bin/shadeloom" run QX_UpdateVNorms "$work/large.obj" -o "$work/large_out.obj"
    done
    large_s=$(cut -d' ' -f1 "$work/large.txt" | sort -g | head -1)
    large_kb=$(cut -d' ' -f2 "$work/large.txt" | sort -g | tail -1)
fi

python3 - <<EOF
na = "n/a"
def num(text):
    try:
        return float(text)
    except ValueError:
        return None
def show(value, unit="", digits=0):
    return na if value is None else ("%.*f%s" % (digits, value, unit))
def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b
def best(*values):
    values = [v for v in values if v is not None]
    return min(values) if values else None

corners = num("$corners") or 4e6
engine_ms, engine_ns, engine_mb = num("$engine_ms"), num("$engine_ns"), num("$engine_mb")
engine_one, engine_eight = num("$engine_one_ms"), num("$engine_eight_ms")
bare_calls = num("$bare_calls_ms")
host_thread, host_thread_scans, host_thread_writes = (num("$host_thread_ms"), num("$host_thread_scans_ms"),
                                                      num("$host_thread_writes_ms"))
engine_grid_ns, engine_large_ns = num("$engine_grid_ns"), num("$engine_large_ns")
update_ms, update_ns, update_mb = num("$update_ms"), num("$update_ns"), num("$update_mb")
host_ms, host_ns, host_mb = num("$host_ms"), num("$host_ns"), num("$host_mb")
host_write, host_keep = num("$host_write_ns"), num("$host_keep_ns")
first_one, again_one = num("$blender_first_one"), num("$blender_again_one")
first_all, again_all = num("$blender_first_all"), num("$blender_again_all")
grid_one, grid_all = num("$blender_grid_one"), num("$blender_grid_all")
one = best(first_one, again_one, grid_one)
every = best(first_all, again_all, grid_all)
megabytes = lambda kb: None if kb is None else kb / 1024
cli_s, cli_mb = num("$cli_s"), megabytes(num("$cli_kb"))
blender_s, blender_mb = num("$blender_s"), megabytes(num("$blender_kb"))
large_s, large_mb = num("$large_s"), megabytes(num("$large_kb"))
per_corner = lambda ns: None if ns is None else ns * 1e9
# Amdahl: the share of the one-thread time that eight threads do not shorten.
def amdahl(one, eight):
    return None if one is None or eight is None or one <= 0 else (eight / one - 1 / 8) / (7 / 8)
serial = amdahl(engine_one, engine_eight)
# The same with the bench host's own calls (which only its thread may make)
# taken out of both times: the plug-in's own work alone.
own_serial = None if bare_calls is None or engine_one is None or engine_eight is None else amdahl(
    engine_one - bare_calls, engine_eight - bare_calls)
# The host thread's own work cannot be split among workers: its share of the
# one-thread time is what the serial share comes down to when all the rest
# is split perfectly.
least_serial = ratio(host_thread, engine_one)
cli_ns = None if cli_s is None else cli_s * 1e9 / corners
large_ns = None if large_s is None else large_s * 1e9 / (4 * 3162 * 3162)

print("Figures (1000x1000 wavy grid, %d corners, an OBJ file of $obj_mb MiB; best of $repeats)" % corners)
rows = [
    ("plug-in alone, all cores (PluginShare/file)", "%s, %s per corner, %s peak" % (
        show(engine_ms, " ms"), show(per_corner(engine_ns), " ns", 1), show(engine_mb, " MiB"))),
    ("plug-in alone, one thread / eight threads", "%s / %s" % (show(engine_one, " ms"), show(engine_eight, " ms"))),
    ("the bench host's own calls (BareHostCalls/file)", "%s; serial share without them %s" % (
        show(bare_calls, " ms"), show(None if own_serial is None else own_serial * 100, "%"))),
    ("what only the host's thread can do (HostThreadWork/file)", "%s (scans %s, writes %s); least serial share %s" % (
        show(host_thread, " ms"), show(host_thread_scans, " ms"), show(host_thread_writes, " ms"),
        show(None if least_serial is None else least_serial * 100, "%"))),
    ("plug-in alone per corner, grid in memory, 1000 / 3162", "%s / %s" % (
        show(per_corner(engine_grid_ns), " ns", 1), show(per_corner(engine_large_ns), " ns", 1))),
    ("whole update through the stand-in (Update/file)", "%s, %s per corner, %s peak" % (
        show(update_ms, " ms"), show(per_corner(update_ns), " ns", 1), show(update_mb, " MiB"))),
    ("the stand-in's share (HostShare/grid/1000)", "%s, %s per corner (writes %s, keeping %s), %s peak" % (
        show(host_ms, " ms"), show(per_corner(host_ns), " ns", 1), show(host_write, " ns", 1),
        show(host_keep, " ns", 1), show(host_mb, " MiB"))),
    ("Blender, imported file, one thread: first call / again", "%s / %s" % (show(first_one, " ms"),
        show(again_one, " ms"))),
    ("Blender, imported file, all threads: first call / again", "%s / %s" % (show(first_all, " ms"),
        show(again_all, " ms"))),
    ("Blender, its own grid: one thread / all threads", "%s / %s" % (show(grid_one, " ms"), show(grid_all, " ms"))),
    ("shadeloom run QX_UpdateVNorms on the file", "%s s, %s peak (load %s, command %s, save %s)" % (
        show(cli_s, "", 2), show(cli_mb, " MiB"), show(num("$cli_load"), " s", 2), show(num("$cli_command"), " s", 2),
        show(num("$cli_save"), " s", 2))),
    ("Blender OBJ import + corner normals + export", "%s s, %s peak (import %s, normals %s, export %s)" % (
        show(blender_s, "", 2), show(blender_mb, " MiB"), show(num("$b_import"), " ms"),
        show(num("$b_normals"), " ms"), show(num("$b_export"), " ms"))),
]
if large_s is not None:
    rows.append(("shadeloom on the 3162x3162 grid (40M corners)", "%s s, %s per corner, %s peak" % (
        show(large_s, "", 1), show(large_ns, " ns"), show(large_mb, " MiB"))))
# Timing the round trips alone, the other figures are not there to show.
round_trips_only = "$only" == "roundtrip"
if round_trips_only:
    rows = [row for row in rows if row[0].startswith(("shadeloom", "Blender OBJ"))]
for what, figure in rows:
    print("  %-58s %s" % (what, figure))

print()
print("Goals" if round_trips_only else
      "Goals (against Blender's faster case: %s ms on one thread, %s ms on all)" % (show(one), show(every)))
goals = [
    ("plug-in alone / Blender, one thread each", ratio(engine_one, one), 0.4, 2),
    ("plug-in alone / Blender, all threads", ratio(engine_ms, every), 0.6, 2),
    ("whole update / Blender on one thread", ratio(update_ms, one), 0.8, 2),
    ("serial share of the plug-in at 8 threads", serial, 0.25, 2),
    ("CLI round trip time / Blender's", ratio(cli_s, blender_s), 0.1, 2),
    ("CLI peak memory / Blender's", ratio(cli_mb, blender_mb), 0.6, 2),
    ("CLI round trip peak (MiB)", cli_mb, 376, 0),
]
if large_s is not None:
    goals += [("3162x3162 time per corner / 1000x1000's", ratio(large_ns, cli_ns), 1.1, 2),
              ("3162x3162 peak (GiB)", None if large_mb is None else large_mb / 1024, 4.0, 2)]
if round_trips_only:
    goals = [goal for goal in goals if goal[0].startswith(("CLI", "3162"))]
for what, value, limit, digits in goals:
    verdict = na if value is None else ("met" if value <= limit else "not met")
    print("  %-44s %8s  (at most %s) %s" % (what, show(value, "", digits), limit, verdict))
EOF
