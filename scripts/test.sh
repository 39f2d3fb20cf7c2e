#!/usr/bin/env bash
# Builds and runs every test: native (with the gallery checked in headless
# Chromium, and the exported styles loaded in QGIS and MapServer), native with AddressSanitizer and
# UndefinedBehaviorSanitizer, native with ThreadSanitizer, and 32-bit Windows
# under Wine (each replays the fuzz corpora and findings); then fuzzes every
# target for a bounded time (scripts/fuzz.sh, with clang); then checks that
# the native and the Windows tool write the same bytes; then builds the example hosts from the installed native tree and
# from the Windows Release zip, and runs them (scripts/check-install.sh), and
# tests the Python module over the native library; makes the .deb and the
# wheel and checks them in a fresh Debian root. Installs what is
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

# run NAME BUILD_TYPE [cmake options]
run() {
    local name=$1 type=$2
    shift 2
    echo "=== $name ==="
    cmake -S "$root" -B "$root/build/$name" -DCMAKE_BUILD_TYPE="$type" -DMW_WERROR=ON "$@" >/dev/null
    cmake --build "$root/build/$name" -j"$jobs"
    (cd "$root/build/$name" && ctest --output-on-failure -j"$jobs")
}

run native Debug -DMW_BENCHMARKS=ON -DMW_BROWSER_TEST=ON -DMW_QGIS_TEST=ON
bash "$root/scripts/check-install.sh" native "$root/build/native"
# The Python module as a user installs it: a wheel built offline from a copy
# of python/ (Debian's Python: the first python3 on PATH may lack wheel),
# installed into a venv, its tests run from the copy, so that nothing is
# written into the source tree.
echo "=== python ==="
bash "$root/scripts/check-python.sh" "$root/build/native/lib/libmarkweave.so.0" "$root/build/python"
# The packages a user installs: the Release build's .deb and the wheel
# (scripts/package.sh); the .deb's fields and contents checked, then
# installed with apt-get into a fresh Debian root (debootstrap, made once and
# kept under build/debian-root), used there (the tool, its man page, a host
# build, the wheel) and purged (scripts/check-package.sh).
echo "=== package ==="
bash "$root/scripts/package.sh" "$root/build/packages"
bash "$root/scripts/check-package.sh" "$root/build/packages" "$root/build/package-check"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run asan Asan
TSAN_OPTIONS=halt_on_error=1 run tsan Tsan
# Wine's prefix is made once, and its server let go, before ctest starts
# Wine in parallel: first starts at once race while they make the prefix
# ("chdir to /tmp/wine-.../server-...: No such file or directory"). (No
# server is kept running: the services it starts would hold the tests'
# output open, and ctest would wait for them.)
wineboot -i >/dev/null 2>&1
wineserver -w
run win32 Debug -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake"
# Every fuzz target under libFuzzer for a bounded time (about 2 minutes in
# all), when clang is there (scripts/deps.sh installs it); the kept corpus
# and findings are replayed by every build's tests in any case.
if command -v clang++ >/dev/null 2>&1; then
    bash "$root/scripts/fuzz.sh"
else
    echo "=== fuzz: skipped, no clang++ (scripts/deps.sh fuzz installs it) ==="
fi
# Both builds' tools on the same generated old files: the same bytes out.
echo "=== cross-build check ==="
bash "$root/scripts/crossbuild-check.sh" "$root/build"
# What a Windows host ships: the Release build, without the tests.
echo "=== win32-release (the zip) ==="
cmake -S "$root" -B "$root/build/win32-release" -DCMAKE_BUILD_TYPE=Release -DMW_BUILD_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" >/dev/null
cmake --build "$root/build/win32-release" -j"$jobs"
bash "$root/scripts/check-install.sh" win32 "$root/build/win32-release"
echo "=== all test runs passed ==="
