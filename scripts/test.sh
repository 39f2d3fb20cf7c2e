#!/usr/bin/env bash
# Builds and runs every test: native, native with AddressSanitizer and
# UndefinedBehaviorSanitizer, and 32-bit Windows under Wine; then builds the
# example hosts from the installed native tree and from the Windows Release
# zip, and runs them (scripts/check-install.sh). Installs what is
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

run native -DMW_BENCHMARKS=ON
bash "$root/scripts/check-install.sh" native "$root/build/native"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run asan -DMW_SANITIZE=ON
run win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake"
# What a Windows host ships: the Release build, without the tests.
echo "=== win32-release (the zip) ==="
cmake -S "$root" -B "$root/build/win32-release" -DCMAKE_BUILD_TYPE=Release -DMW_BUILD_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" >/dev/null
cmake --build "$root/build/win32-release" -j"$jobs"
bash "$root/scripts/check-install.sh" win32 "$root/build/win32-release"
echo "=== all test runs passed ==="
