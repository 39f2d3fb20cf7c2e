#!/usr/bin/env bash
# Makes the packages a user installs, into one folder (default build/packages/):
#   markweave_VERSION-1_ARCH.deb        the Debian package (cpack -G DEB of
#                                       the Release build, prefix /usr): the
#                                       tool, the shared library, the headers,
#                                       the CMake and pkg-config files, the man
#                                       pages, the completion and the docs
#   markweave-VERSION-py3-none-any.whl  the Python module (built offline from
#                                       a copy of python/; it loads the
#                                       installed library)
#   markweave-VERSION-win32.zip         with `win32` as the first argument
#                                       only: the Windows Release build's zip
#                                       (needs scripts/deps.sh all)
# The builds go to build/package (and build/win32-release); prints what it made.
#   scripts/package.sh [win32] [OUT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
win32=0
if [ "${1:-}" = win32 ]; then
    win32=1
    shift
fi
out=${1:-$root/build/packages}
bash "$root/scripts/deps.sh" package
[ $win32 -eq 0 ] || bash "$root/scripts/deps.sh" all
jobs=$(nproc)
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/markweave_*.deb "$out"/markweave-*.whl "$out"/markweave-*-win32.zip

# What the package holds is what `cmake --install` puts under /usr: the
# libraries in Debian's multiarch folder (GNUInstallDirs, for that prefix).
build=$root/build/package
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMW_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1 || { cat "$build/build.log" >&2; exit 1; }
rm -f "$build"/markweave_*.deb
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
cp "$build"/markweave_*.deb "$out/"

# The wheel, from a copy of python/ (nothing is written into the source
# tree), with Debian's own Python and its setuptools and wheel, offline.
work=$build/wheel
rm -rf "$work"
mkdir -p "$work"
cp -r "$root/python" "$work/src"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" wheel -q --no-build-isolation --no-index --no-deps -w "$out" "$work/src"

if [ $win32 -eq 1 ]; then
    win=$root/build/win32-release
    cmake -S "$root" -B "$win" -DCMAKE_BUILD_TYPE=Release -DMW_BUILD_TESTS=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" >/dev/null
    cmake --build "$win" -j"$jobs" >"$win/build.log" 2>&1 || { cat "$win/build.log" >&2; exit 1; }
    rm -f "$win"/markweave-*-win32.zip
    (cd "$win" && cpack -G ZIP >/dev/null)
    cp "$win"/markweave-*-win32.zip "$out/"
fi
for f in "$out"/markweave*; do
    echo "package: $f ($(du -k "$f" | cut -f1) KiB)"
done
