#!/bin/sh
# Time per corner of the update at 100x100 and 1000x1000 quads, each size in
# a process of its own (so the peaks are its own) and under the same memory
# conditions for both: once with every run on fresh pages (cold), once with
# every timed run on memory an earlier run touched (warm, the first run
# untimed). Each figure is the median of several repetitions. Prints per
# benchmark the time per corner of both sizes, the ratio of the large size's
# cost per corner to the small one's, the peaks and the fresh pages taken per
# corner (small/large).
#
#   bench/scaling.sh <build>/bin [benchmark...]
#   (default: Update/grid Update/tagged HostShare/grid HostShare/tagged
#    PluginShare/grid PluginShare/tagged)
set -eu
bin=${1:?usage: scaling.sh <bin folder> [benchmark...]}
shift
[ $# -gt 0 ] || set -- Update/grid Update/tagged HostShare/grid HostShare/tagged PluginShare/grid PluginShare/tagged
min_time=${QX_BENCH_MIN_TIME:-0.5}
repetitions=${QX_BENCH_REPETITIONS:-5}
names="$*"

run() {  # heap benchmark size -> "ns_per_corner peak_MB run_peak_MB faults_per_corner"
    case $2 in PluginShare/*) program=bench_engine ;; *) program=bench_update ;; esac
    QX_BENCH_HEAP=$1 "$bin/$program" --benchmark_filter="^$2/$3\$" --benchmark_min_warmup_time=1 \
        --benchmark_min_time="$min_time" --benchmark_repetitions="$repetitions" --benchmark_format=json 2>/dev/null |
        python3 -c '
import json, sys
runs = json.load(sys.stdin)["benchmarks"]
b = next((r for r in runs if r.get("aggregate_name") == "median"), runs[0])
print("%.1f %.0f %.0f %.2f" % (b["per_corner"] * 1e9, b.get("peak_MB", 0),
                               b.get("run_peak_MB", b.get("update_peak_MB", 0)), b.get("faults_per_corner", 0)))'
}

printf '%-20s %-5s %10s %10s %8s %10s %10s %8s %9s\n' benchmark heap ns/c@100 ns/c@1000 ratio peakMB@100 peakMB@1000 runMB@1k faults/c
for heap in cold warm; do
    for name in $names; do
        set -- $(run "$heap" "$name" 100) $(run "$heap" "$name" 1000)
        printf '%-20s %-5s %10s %10s %8s %10s %10s %8s %9s\n' "$name" "$heap" "$1" "$5" \
            "$(python3 -c "print('%.2fx' % ($5 / $1))")" "$2" "$6" "$7" "$4/$8"
    done
done
