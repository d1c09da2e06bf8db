#!/bin/sh
# The object files' figures beside their goals, measured in one sitting, as
# Markdown tables for the README's benchmark section:
#   - the command line's round trip on the 1000x1000 wavy grid as OBJ, JSON
#     and LWO2: `shadeloom run QX_UpdateVNorms grid.FORMAT -o out.FORMAT
#     --timings`, its load, update ("command") and save with MB/s and its
#     peak, each phase's best of QX_TABLE_REPEATS runs (3), the last run's
#     output removed and the disk synced before each, untimed;
#   - bench_file_formats on the same OBJ file: tinyobjloader's load, and the
#     load and save of each format on one thread and on eight, each
#     benchmark in a process of its own (so that its peak is its own), best
#     of QX_TABLE_REPEATS repetitions; the OBJ load against tinyobjloader's,
#     the MB/s, and the JSON load's own peak against the object's own tables
#     (load_peak_MiB: how far a load went above the size before it, the
#     highest of its runs; object_MiB: what dropping the object gives back).
#     The JSON and LWO2 files are handed to the benchmark ready-made, so that
#     its process reads nothing but the file it measures.
#
#   bench/files_table.sh <build>/bin
#
# Wants a Release build with the benchmarks (-DQX_BUILD_BENCH=ON) and the
# targets shadeloom, qx_shadeloom and bench_file_formats; about five
# minutes. The grid (bench/wavy_grid.py; JSON and LWO2 converted from it by
# `shadeloom convert`) goes into a fresh folder under TMPDIR (or /tmp),
# removed at the end. The machine should be otherwise idle: the load average
# is printed with the figures.
set -eu
bin=${1:?usage: files_table.sh <bin folder>}
bin=$(cd "$bin" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
for program in shadeloom bench_file_formats; do
    [ -x "$bin/$program" ] || { echo "files_table.sh: no $bin/$program (build that target)" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/qx-files-table.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

echo "The 1000x1000 grid as OBJ, JSON and LWO2..." >&2
python3 "$root/bench/wavy_grid.py" 1000 "$work/grid.obj"
"$bin/shadeloom" convert "$work/grid.obj" -o "$work/grid.json" --quiet
"$bin/shadeloom" convert "$work/grid.obj" -o "$work/grid.lwo" --quiet
sync

python3 - "$bin" "$work" "${QX_TABLE_REPEATS:-3}" <<'EOF'
import json, os, re, subprocess, sys, time
bin, work, repeats = sys.argv[1], sys.argv[2], int(sys.argv[3])
names = {"obj": "OBJ", "json": "JSON", "lwo": "LWO2"}


def fresh(path):
    if os.path.exists(path):
        os.remove(path)
    os.sync()


def round_trip(form):
    """Each phase's best and the largest peak of `repeats` runs."""
    source, target = os.path.join(work, "grid." + form), os.path.join(work, "out." + form)
    runs = []
    for _ in range(repeats):
        fresh(target)
        done = subprocess.run([os.path.join(bin, "shadeloom"), "run", "QX_UpdateVNorms", source, "-o", target,
                               "--timings", "--quiet"], capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit("files_table.sh: the run on %s failed:\n%s" % (source, done.stderr))
        phases = dict(re.findall(r"^timing: (load|command|save) ([0-9.]+) s$", done.stderr, re.M))
        peak = re.search(r"^timing: peak memory ([0-9.]+) MB$", done.stderr, re.M)
        runs.append({k: float(v) for k, v in phases.items()} | {"peak": float(peak.group(1)) if peak else 0})
    figures = {k: min(r[k] for r in runs) for k in ("load", "command", "save")}
    figures["peak"] = max(r["peak"] for r in runs)
    figures["in"], figures["out"] = os.path.getsize(source) / 1e6, os.path.getsize(target) / 1e6
    os.remove(target)
    return figures


def benchmark(name):
    """(best ms, its counters) of `name`, alone in a process."""
    out = os.path.join(work, "bench.json")
    env = dict(os.environ, QX_BENCH_OBJ=os.path.join(work, "grid.obj"), QX_BENCH_JSON=os.path.join(work, "grid.json"),
               QX_BENCH_LWO=os.path.join(work, "grid.lwo"))
    subprocess.run([os.path.join(bin, "bench_file_formats"), "--benchmark_filter=^%s(/real_time)?$" % name,
                    "--benchmark_repetitions=%d" % repeats, "--benchmark_format=json", "--benchmark_out=" + out,
                    "--benchmark_out_format=json"], env=env, capture_output=True, text=True)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    try:
        runs = [r for r in json.load(open(out)).get("benchmarks", [])
                if r.get("run_type", "iteration") == "iteration" and "error_message" not in r]
    except (OSError, ValueError):
        runs = []
    if not runs:
        return None, {}
    best = min(runs, key=lambda r: r["real_time"] * scale[r.get("time_unit", "ns")])
    return best["real_time"] * scale[best.get("time_unit", "ns")], best


def verdict(met):
    return "n/a" if met is None else ("met" if met else "not met")


trips = {}
for form in ["obj", "json", "lwo"]:
    print("The round trip on grid.%s..." % form, file=sys.stderr)
    trips[form] = round_trip(form)
bench = {}
for name in ["TinyObjLoad"] + ["%s/%s/threads:%d" % (what, form, threads) for form in ["obj", "json", "lwo"]
                               for what in ["Load", "Save"] for threads in (1, 8)]:
    print("bench_file_formats %s..." % name, file=sys.stderr)
    bench[name] = benchmark(name)
tiny = bench["TinyObjLoad"][0]


def rate(name):
    """MB/s of the file's bytes (the counter is a rate per second)."""
    ms, counters = bench[name]
    return None if ms is None else counters.get("MB_per_s")


def cell(name):
    ms = bench[name][0]
    return "n/a" if ms is None else "%.0f ms (%.0f MB/s)" % (ms, rate(name) or 0)


def ratio_to_tiny(name):
    ms = bench[name][0]
    return None if ms is None or not tiny else ms / tiny


load_average = open("/proc/loadavg").read().split()[:3] if os.path.exists("/proc/loadavg") else ["?"] * 3
print("Measured %s UTC on %d cores, load average %s (1, 5, 15 minutes) at the end; best of %d." % (
    time.strftime("%Y-%m-%d %H:%M", time.gmtime()), os.cpu_count() or 0, ", ".join(load_average), repeats))
print()
goals = {"obj": "whole round trip <= 0.1x Blender's (bench/compare_blender.sh); peak no higher than before (376 MB)",
         "json": "load and save >= 500 MB/s", "lwo": "load and save >= 1500 MB/s"}
print("| file (1M quads) | load | update | save | peak | goal |")
print("|---|---|---|---|---|---|")
for form in ["obj", "json", "lwo"]:
    f = trips[form]
    print("| %s (%.0f MB in, %.0f MB out) | %.2f s (%.0f MB/s) | %.2f s | %.2f s (%.0f MB/s) | %.1f MB | %s |" % (
        names[form], f["in"], f["out"], f["load"], f["in"] / f["load"], f["command"], f["save"],
        f["out"] / f["save"], f["peak"], goals[form]))
print()
print("| bench_file_formats | 1 thread | 8 threads | goal | met |")
print("|---|---|---|---|---|")
print("| TinyObjLoad (the peer) | %s | | | |" % ("n/a" if tiny is None else "%.0f ms" % tiny))
one, eight = ratio_to_tiny("Load/obj/threads:1"), ratio_to_tiny("Load/obj/threads:8")
print("| OBJ load | %s, %sx tinyobjloader | %s, %sx tinyobjloader | <= 0.6x on 1 thread, <= 0.15x on 8 | %s / %s |" % (
    cell("Load/obj/threads:1"), "n/a" if one is None else "%.2f" % one, cell("Load/obj/threads:8"),
    "n/a" if eight is None else "%.2f" % eight, verdict(None if one is None else one <= 0.6),
    verdict(None if eight is None else eight <= 0.15)))
rows = [("OBJ save", "Save/obj", 800), ("JSON load", "Load/json", 500), ("JSON save", "Save/json", 500),
        ("LWO2 load", "Load/lwo", 1500), ("LWO2 save", "Save/lwo", 1500)]
for label, name, goal in rows:
    extra = ""
    met = None if rate(name + "/threads:8") is None else rate(name + "/threads:8") >= goal
    if name == "Load/json":
        counters = bench[name + "/threads:8"][1]
        # Every format reads the same object; where a reader's heap keeps
        # some of it after it is dropped the count comes out low, so the
        # largest count stands for the object.
        peak = counters.get("load_peak_MiB")
        tables = max([c.get("object_MiB", 0) for n, (_, c) in bench.items() if n.startswith("Load/")] or [0])
        if peak and tables and tables > 0:
            extra = "; the load's peak %.0f MiB, %.1fx the object's %.0f MiB (load_peak_MiB / object_MiB)" % (
                peak, peak / tables, tables)
            met = met and peak / tables <= 2
    goal_text = ">= %d MB/s on 8 threads" % goal + ("; peak <= 2x the object's tables" if name == "Load/json" else "")
    print("| %s | %s | %s%s | %s | %s |" % (label, cell(name + "/threads:1"), cell(name + "/threads:8"), extra,
                                           goal_text, verdict(met)))
EOF
