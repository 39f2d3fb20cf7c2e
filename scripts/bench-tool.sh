#!/usr/bin/env bash
# Times the tool as its own process on the maximal migration, rounds
# interleaved with the I/O floor, and prints the medians and the ratios.
#
#     scripts/bench-tool.sh [-n ROUNDS] [--inputs DIR] [--no-wine] [REL_BUILD [WIN32_BUILD]]
#
# REL_BUILD (default build/rel) is a native Release build with
# -DMW_BENCHMARKS=ON; WIN32_BUILD (default build/win32-rel) a Windows Release
# build, run under Wine when it is there and Wine is installed (--no-wine:
# never). The inputs are the benchmarks' maximal ones (bench_migration.cpp),
# written once into DIR (default build/bench-max) by markweave_bench with
# MARKWEAVE_BENCH_KEEP, and kept for later calls.
#
# Each round runs, one after the other: the floor (markweave_floor: the
# inputs read once, files of the library's and the index file's sizes
# written once through the atomic file, flushed), `markweave convert` with
# the default --jobs, with --jobs 1, 4 and 8, and the Windows tool under Wine
# with the default --jobs. Every round's times and ratios are printed; then
# each way's median time and the medians (lowest – highest) of the rounds'
# ratios: each way against the round's floor, --jobs 8 against --jobs 4, and
# the Windows tool against the native one at the default --jobs. Before the
# rounds every way runs once, under GNU time when it is there (the peak
# resident memory of its process), and each writes the same library and
# index file as the native tool with the default --jobs (cmp), or the
# script stops.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

rounds=11
inputs=$root/build/bench-max
wine_wanted=1
builds=()
while [ $# -gt 0 ]; do
    case $1 in
        -n) rounds=$2; shift 2 ;;
        --inputs) inputs=$2; shift 2 ;;
        --no-wine) wine_wanted=0; shift ;;
        -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        -*) echo "bench-tool: unknown option $1" >&2; exit 2 ;;
        *) builds+=("$1"); shift ;;
    esac
done
rel=${builds[0]:-$root/build/rel}
win=${builds[1]:-$root/build/win32-rel}
tool=$rel/bin/markweave
for f in "$tool" "$rel/bin/markweave_bench" "$rel/bin/markweave_floor"; do
    if [ ! -x "$f" ]; then
        echo "bench-tool: no $f: build $rel with -DCMAKE_BUILD_TYPE=Release -DMW_BENCHMARKS=ON" >&2
        exit 2
    fi
done
wine_tool=$win/bin/markweave.exe
use_wine=0
if [ "$wine_wanted" = 1 ] && [ -f "$wine_tool" ] && command -v wine >/dev/null 2>&1; then use_wine=1; fi

mkdir -p "$inputs"
points=$inputs/points.sym patterns=$inputs/patterns.pat lines=$inputs/lines.lin
if [ ! -s "$points" ] || [ ! -s "$patterns" ] || [ ! -s "$lines" ]; then
    echo "bench-tool: writing the maximal inputs into $inputs"
    MARKWEAVE_BENCH_KEEP=$inputs "$rel/bin/markweave_bench" --benchmark_filter='^BM_MigrationAgainstFloor' >/dev/null
fi
out=$inputs/out
mkdir -p "$out"

if [ "$use_wine" = 1 ]; then
    # A prefix of our own; one server kept for the rounds (it goes a minute
    # after the last of them), so that no run pays for starting it.
    export WINEPREFIX=${WINEPREFIX:-$root/build/wine}
    export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
    if [ ! -d "$WINEPREFIX" ]; then
        wineboot -i >/dev/null 2>&1
        wineserver -w
    fi
    wineserver -p60 2>/dev/null || true  # (2: a server runs already)
fi

# Runs PROGRAM... convert (with --jobs JOBS unless JOBS is empty), writing
# $out/NAME.lib and NAME.idx.
convert_into() {
    local name=$1 jobs=$2
    shift 2
    local extra=()
    [ -z "$jobs" ] || extra=(--jobs "$jobs")
    "$@" convert --quiet --force --out "$out/$name.lib" --index "$out/$name.idx" --lib-id 7 \
        --points "$points" --patterns "$patterns" --lines "$lines" "${extra[@]}"
}
# Runs one way of the rounds.
run_way() {
    case $1 in
        floor) "$rel/bin/markweave_floor" "$out/floor.lib" "$lib_bytes" "$out/floor.idx" "$idx_bytes" \
                   "$points" "$patterns" "$lines" ;;
        tool) convert_into tool "" "$tool" ;;
        tool_1) convert_into tool_1 1 "$tool" ;;
        tool_4) convert_into tool_4 4 "$tool" ;;
        tool_8) convert_into tool_8 8 "$tool" ;;
        wine) convert_into wine "" wine "$wine_tool" ;;
    esac
}
names=(tool tool_1 tool_4 tool_8)
[ "$use_wine" = 1 ] && names+=(wine)

echo "bench-tool: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "bench-tool: the inputs: $(du -bc "$points" "$patterns" "$lines" | tail -1 | cut -f1) bytes"
# Every way once: its peak memory, and the same outputs.
export -f convert_into run_way
export out points patterns lines tool wine_tool rel
for name in "${names[@]}"; do
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f '%M' -o "$out/peak" bash -c 'run_way "$0"' "$name" >/dev/null 2>&1
        peak=$(tail -1 "$out/peak")
        echo "bench-tool: $name: peak resident memory $(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }') MiB"
    else
        run_way "$name" >/dev/null
    fi
done
for name in "${names[@]}"; do
    if ! cmp -s "$out/tool.lib" "$out/$name.lib" || ! cmp -s "$out/tool.idx" "$out/$name.idx"; then
        echo "bench-tool: $name did not write the same library and index file as the native tool" >&2
        exit 1
    fi
done
lib_bytes=$(stat -c %s "$out/tool.lib") idx_bytes=$(stat -c %s "$out/tool.idx")
echo "bench-tool: every way wrote the same library ($lib_bytes bytes) and index file ($idx_bytes bytes)"
run_way floor

# Seconds that the way NAME takes (bash's own clock: no process of its own).
seconds() {
    local start=$EPOCHREALTIME
    run_way "$1" >/dev/null 2>&1 || { echo "bench-tool: $1 failed" >&2; exit 1; }
    local end=$EPOCHREALTIME
    echo "${start/[.,]/} ${end/[.,]/}" | awk '{ printf "%.6f", ($2 - $1) / 1e6 }'
}

table=$(mktemp)
trap 'rm -f "$table"' EXIT
for ((r = 1; r <= rounds; ++r)); do
    line="floor $(seconds floor)"
    for name in "${names[@]}"; do line+=" $name $(seconds "$name")"; done
    echo "$line" >>"$table"
    echo "round $r: $line" | awk '{ printf "%s %s", $1, $2; for (i = 3; i < NF; i += 2) printf " %s %.1f ms", $i, $(i + 1) * 1e3; print "" }'
done
echo "bench-tool: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"

# The median, lowest and highest of a column of numbers.
spread() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f (%.2f – %.2f)", m, v[1], v[NR] }'; }
column() { awk -v k="$1" '{ for (i = 1; i < NF; i += 2) if ($i == k) print $(i + 1) }' "$table"; }
ratio() { awk -v a="$1" -v b="$2" '{ for (i = 1; i < NF; i += 2) { if ($i == a) x = $(i + 1); if ($i == b) y = $(i + 1) } print x / y }' "$table"; }
echo "medians of $rounds rounds (lowest – highest):"
for name in floor "${names[@]}"; do
    echo "  $name: $(column "$name" | awk '{ print $1 * 1e3 }' | spread) ms"
done
echo "  tool (default --jobs) / floor: $(ratio tool floor | spread)"
echo "  tool --jobs 1 / floor: $(ratio tool_1 floor | spread)"
echo "  tool --jobs 4 / floor: $(ratio tool_4 floor | spread)"
echo "  tool --jobs 8 / floor: $(ratio tool_8 floor | spread)"
echo "  tool --jobs 8 / --jobs 4: $(ratio tool_8 tool_4 | spread)"
if [ "$use_wine" = 1 ]; then
    echo "  Windows tool under Wine / native tool (default --jobs): $(ratio wine tool | spread)"
fi
