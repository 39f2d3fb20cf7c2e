#!/usr/bin/env bash
# Builds and runs every test: native (with the gallery checked in headless
# Chromium), native with AddressSanitizer and
# UndefinedBehaviorSanitizer, native with ThreadSanitizer, and 32-bit Windows
# under Wine; then checks that the native and the Windows tool write the same
# bytes. Installs what is
# missing first (needs root; otherwise says what to install). Fails on any
# failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" all

jobs=$(nproc)
# Wine: a prefix of our own, no prompts for its optional add-ons, no chatter.
export WINEPREFIX=${WINEPREFIX:-$root/build/wine}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all

run() {
    local name=$1
    shift
    echo "=== $name ==="
    cmake -S "$root" -B "$root/build/$name" -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
    cmake --build "$root/build/$name" -j"$jobs"
    (cd "$root/build/$name" && ctest --output-on-failure)
}

run native -DMW_BENCHMARKS=ON -DMW_BROWSER_TEST=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run asan -DMW_SANITIZE=ON
TSAN_OPTIONS=halt_on_error=1 run tsan -DMW_TSAN=ON
run win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake"
# Both builds' tools on the same generated old files: the same bytes out.
echo "=== cross-build check ==="
bash "$root/scripts/crossbuild-check.sh" "$root/build"
echo "=== all test runs passed ==="
