#!/bin/sh
# Measures the update against Blender on one machine in one run and prints
# every figure with the ratios the project aims for.
#
#   bench/compare_blender.sh
#
# Builds the benchmarks and shadeloom in Release into build-compare/
# (QX_COMPARE_BUILD_DIR picks another folder), then on the 1000x1000 wavy
# grid of the benchmarks (4M corners):
#   - the plug-in alone (bench_engine), the whole update through the stand-in
#     and the stand-in's own share (bench_update), each best of 3 in a process
#     of its own, so that its peak memory is its own;
#   - Blender's corner ("split") normals with auto smooth at 30 degrees on a
#     fresh mesh of the same grid, timing calc_normals_split() alone, with
#     one thread (-t 1) and with all threads, best of 3;
#   - the OBJ round trip of both programs on that grid written with vt and vn
#     (bench/wavy_grid.py): `shadeloom run QX_UpdateVNorms grid.obj -o out.obj`
#     against Blender's OBJ import, corner normals and OBJ export, whole
#     processes, best of 3, peak memory from /usr/bin/time.
# Blender is only measured against, never part of the build: install it with
# `apt-get install -y blender` (Debian's package). Without it the script says
# so and stops (exit 0). The machine should be otherwise idle.
#
# Environment: QX_COMPARE_REPEATS (3), QX_JOBS (build jobs), BLENDER (the
# Blender program), QX_ENGINE_CASE (bench_engine's grid case, PluginShare/grid;
# the sizes /1000 and /3162 are appended), QX_UPDATE_CASE (Update/grid),
# QX_HOST_CASE (HostShare/grid).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QX_COMPARE_BUILD_DIR:-$root/build-compare}
repeats=${QX_COMPARE_REPEATS:-3}
jobs=${QX_JOBS:-$(nproc 2>/dev/null || echo 2)}
blender=${BLENDER:-blender}
engine_case=${QX_ENGINE_CASE:-PluginShare/grid}
update_case=${QX_UPDATE_CASE:-Update/grid}
host_case=${QX_HOST_CASE:-HostShare/grid}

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
ninja -C "$build" -j "$jobs" bench_engine bench_update shadeloom qx_shadeloom >/dev/null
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

echo "Benchmarks (best of $repeats, each in a process of its own)..." >&2
set -- $(bench bench_engine "$engine_case/1000" per_corner update_peak_MB corners)
engine_ms=$1 engine_ns=$2 engine_mb=$3 corners=$4
set -- $(bench bench_engine "$engine_case/3162" per_corner)
engine_large_ns=$2
set -- $(bench bench_update "$update_case/1000" per_corner run_peak_MB)
update_ms=$1 update_ns=$2 update_mb=$3
set -- $(bench bench_update "$host_case/1000" per_corner run_peak_MB)
host_ms=$1 host_ns=$2 host_mb=$3
set -- $(bench bench_update "Update/tagged/1000")
tagged_ms=$1
set -- $(bench bench_update "Update/fan/5000")
fan_ms=$1
set -- $(bench bench_engine "PluginShare/tagged/1000")
engine_tagged_ms=$1
set -- $(bench bench_engine "PluginShare/fan/5000")
engine_fan_ms=$1

echo "Blender's corner normals, one thread and all threads..." >&2
"$blender" -b --factory-startup -t 1 --python "$root/bench/blender_normals.py" -- normals 1000 "$repeats" \
    >"$work/blender1.log" 2>&1 || true
"$blender" -b --factory-startup --python "$root/bench/blender_normals.py" -- normals 1000 "$repeats" \
    >"$work/blenderN.log" 2>&1 || true
blender_one_ms=$(keyed "$work/blender1.log" normals_ms)
blender_all_ms=$(keyed "$work/blenderN.log" normals_ms)
if [ -z "$blender_one_ms" ] || [ -z "$blender_all_ms" ]; then
    echo "compare_blender.sh: Blender gave no timing:" >&2
    tail -5 "$work/blender1.log" "$work/blenderN.log" >&2
    exit 1
fi

echo "OBJ round trips..." >&2
python3 "$root/bench/wavy_grid.py" 1000 "$work/grid.obj"
obj_mb=$(du -m "$work/grid.obj" | cut -f1)
: >"$work/cli.txt"
: >"$work/blender.txt"
: >"$work/blender_steps.log"
i=0
while [ "$i" -lt "$repeats" ]; do
    timed "$work/cli.txt" "$bin/shadeloom" run QX_UpdateVNorms "$work/grid.obj" -o "$work/cli_out.obj"
    timed "$work/blender.txt" "$blender" -b --factory-startup --python "$root/bench/blender_normals.py" -- \
        roundtrip "$work/grid.obj" "$work/blender_out.obj"
    cat "$work/timed.log" >>"$work/blender_steps.log"
    i=$((i + 1))
done
cli_s=$(cut -d' ' -f1 "$work/cli.txt" | sort -g | head -1)
cli_kb=$(cut -d' ' -f2 "$work/cli.txt" | sort -g | tail -1)
blender_s=$(cut -d' ' -f1 "$work/blender.txt" | sort -g | head -1)
blender_kb=$(cut -d' ' -f2 "$work/blender.txt" | sort -g | tail -1)
b_import=$(keyed "$work/blender_steps.log" import_ms)
b_normals=$(keyed "$work/blender_steps.log" normals_ms)
b_export=$(keyed "$work/blender_steps.log" export_ms)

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

corners = num("$corners") or 4e6
engine_ms, engine_ns, engine_mb = num("$engine_ms"), num("$engine_ns"), num("$engine_mb")
engine_large_ns = num("$engine_large_ns")
update_ms, update_ns, update_mb = num("$update_ms"), num("$update_ns"), num("$update_mb")
host_ms, host_ns, host_mb = num("$host_ms"), num("$host_ns"), num("$host_mb")
one, every = num("$blender_one_ms"), num("$blender_all_ms")
megabytes = lambda kb: None if kb is None else kb / 1024
cli_s, cli_mb = num("$cli_s"), megabytes(num("$cli_kb"))
blender_s, blender_mb = num("$blender_s"), megabytes(num("$blender_kb"))
per_corner = lambda ns: None if ns is None else ns * 1e9
bytes_per_corner = None if engine_mb is None else engine_mb * 1024 * 1024 / corners

print("Figures (1000x1000 wavy grid, %d corners; best of $repeats)" % corners)
rows = [
    ("plug-in alone ($engine_case/1000)", "%s, %s per corner, %s peak (%s per corner)" % (
        show(engine_ms, " ms"), show(per_corner(engine_ns), " ns", 1), show(engine_mb, " MiB"),
        show(bytes_per_corner, " B"))),
    ("plug-in alone at 3162x3162 ($engine_case/3162)", "%s per corner" % show(per_corner(engine_large_ns), " ns", 1)),
    ("whole update through the stand-in ($update_case/1000)", "%s, %s per corner, %s peak" % (
        show(update_ms, " ms"), show(per_corner(update_ns), " ns", 1), show(update_mb, " MiB"))),
    ("the stand-in's share ($host_case/1000)", "%s, %s per corner, %s peak" % (
        show(host_ms, " ms"), show(per_corner(host_ns), " ns", 1), show(host_mb, " MiB"))),
    ("whole update less the plug-in alone", "%s per corner" % show(
        None if update_ns is None or engine_ns is None else per_corner(update_ns - engine_ns), " ns", 1)),
    ("whole update, tagged grid / 5,000-triangle fan", "%s / %s" % (show(num("$tagged_ms"), " ms"),
        show(num("$fan_ms"), " ms", 2))),
    ("plug-in alone, tagged grid / fan", "%s / %s" % (show(num("$engine_tagged_ms"), " ms"),
        show(num("$engine_fan_ms"), " ms", 2))),
    ("Blender corner normals, one thread", show(one, " ms")),
    ("Blender corner normals, all threads", show(every, " ms")),
    ("shadeloom run QX_UpdateVNorms ($obj_mb MiB OBJ, vt and vn)", "%s s, %s peak" % (show(cli_s, "", 2),
        show(cli_mb, " MiB"))),
    ("Blender OBJ import + corner normals + export", "%s s, %s peak (import %s, normals %s, export %s)" % (
        show(blender_s, "", 2), show(blender_mb, " MiB"), show(num("$b_import"), " ms"),
        show(num("$b_normals"), " ms"), show(num("$b_export"), " ms"))),
]
for what, figure in rows:
    print("  %-58s %s" % (what, figure))

print()
print("Goals")
goals = [
    ("plug-in alone / Blender one thread", ratio(engine_ms, one), 0.5, 2),
    ("plug-in alone / Blender all threads", ratio(engine_ms, every), 1.0, 2),
    ("whole update / Blender one thread", ratio(update_ms, one), 1.0, 2),
    ("plug-in bytes per corner", bytes_per_corner, 48, 0),
    ("per-corner cost 3162^2 / 1000^2", ratio(engine_large_ns, engine_ns), 1.2, 2),
    ("CLI round trip time / Blender's", ratio(cli_s, blender_s), 0.5, 2),
    ("CLI peak memory / Blender's", ratio(cli_mb, blender_mb), 0.6, 2),
]
for what, value, limit, digits in goals:
    verdict = na if value is None else ("met" if value <= limit else "not met")
    print("  %-40s %8s  (at most %s) %s" % (what, show(value, "", digits), limit, verdict))
EOF
