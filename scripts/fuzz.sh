#!/usr/bin/env bash
# Runs every fuzz target under libFuzzer for a bounded time, each from the
# kept corpus (fuzz/corpus/TARGET) and every input that ever found a fault
# (fuzz/findings/TARGET). Needs clang with libFuzzer (scripts/deps.sh fuzz).
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     default 24 (MW_FUZZ_SECONDS)
# New inputs found go to build/fuzz/corpus/TARGET (not kept). A finding
# fails the run: its input is left in build/fuzz/findings/TARGET, to be
# copied into fuzz/findings/TARGET once mended, so that the replay test
# keeps it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${MW_FUZZ_SECONDS:-24}}
targets=(points patterns lines index library)
build=$root/build/fuzz

# Warnings as errors, as in every build of the test command: clang warns of
# what g++ does not (-Wconversion includes -Wsign-conversion there).
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Fuzz \
    -DMW_BUILD_TESTS=OFF -DMW_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/mw_fuzz_}"

failed=()
for t in "${targets[@]}"; do
    work=$build/corpus/$t
    found=$build/findings/$t
    mkdir -p "$work" "$found"
    echo "=== fuzz $t (${seconds}s) ==="
    # Leaks and every sanitizer report are findings; the memory limit stands
    # for "never allocates without bound".
    if ! (cd "$found" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            "$build/bin/mw_fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
            -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$found/" \
            "$work" "$root/fuzz/corpus/$t" "$root/fuzz/findings/$t" >"$build/fuzz-$t.log" 2>&1); then
        echo "markweave fuzz: $t found a fault; its input is in $found, the log in $build/fuzz-$t.log" >&2
        tail -40 "$build/fuzz-$t.log" >&2
        failed+=("$t")
    else
        grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/fuzz-$t.log" | tr '\n' ' '
        echo
    fi
done
if [ ${#failed[@]} -ne 0 ]; then
    echo "markweave fuzz: findings in: ${failed[*]}" >&2
    exit 1
fi
echo "=== fuzzing: no finding ==="
