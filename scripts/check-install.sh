#!/usr/bin/env bash
# Builds the example hosts (examples/host) from an installed tree only, the
# way a host developer does, and runs them on the bundled samples:
#   scripts/check-install.sh native BUILD   install BUILD into BUILD-stage; the
#                                           hosts through find_package, and the
#                                           C host through pkg-config too
#   scripts/check-install.sh win32 BUILD    BUILD is a Release Windows build:
#                                           its zip (cpack) unpacked, the hosts
#                                           cross-built against it and run
#                                           under Wine beside its DLLs
# Fails when the install is incomplete or a host gives a wrong answer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=$1
build=$(cd "$2" && pwd)
work=$build-host
rm -rf "$work"
mkdir -p "$work/run"
samples=("$root/samples/points.sym" "$root/samples/patterns.pat" "$root/samples/lines.lin")
expected="point 2 -> 2
pattern 1 -> 34
line 2 0 -> 45
new 3 <- point 3
new 0 <- line 1 0
lib id 7"

check() {  # name, output
    local out=${2//$'\r'/}
    if [ "$out" != "$expected" ]; then
        echo "check-install: $1 printed:" >&2
        echo "$out" >&2
        echo "check-install: expected:" >&2
        echo "$expected" >&2
        exit 1
    fi
    echo "check-install: $1 ok"
}

case $what in
native)
    prefix=$work/prefix
    cmake --install "$build" --prefix "$prefix" >/dev/null
    cmake -S "$root/examples/host" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$work/cmake" >/dev/null
    for h in host_cpp host_c; do
        check "$h (find_package)" "$(cd "$work/run" && "$work/cmake/$h" $h.lib $h.idx "${samples[@]}")"
    done
    libdir=$(dirname "$(find "$prefix" -name markweave.pc)")
    # shellcheck disable=SC2046
    cc -std=c99 -Wall -Wextra -Werror -o "$work/host_c_pc" "$root/examples/host/host.c" \
        $(PKG_CONFIG_PATH=$libdir pkg-config --cflags --libs markweave)
    check "host_c (pkg-config)" "$(cd "$work/run" && LD_LIBRARY_PATH=$libdir/.. "$work/host_c_pc" pc.lib pc.idx "${samples[@]}")"
    ;;
win32)
    (cd "$build" && cpack -G ZIP >/dev/null)
    zip=$(ls "$build"/markweave-*-win32.zip)
    mkdir -p "$work/zip"
    (cd "$work/zip" && cmake -E tar xf "$zip")
    prefix=$(dirname "$(dirname "$(find "$work/zip" -name markweave.dll)")")
    for f in markweave.dll libmarkweave.dll.a libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll markweave.exe \
             Markweave.h markweave_c.h markweaveConfig.cmake markweave.pc; do
        [ -n "$(find "$prefix" -name "$f")" ] || { echo "check-install: the zip has no $f" >&2; exit 1; }
    done
    cmake -S "$root/examples/host" -B "$work/cmake" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$work/cmake" >/dev/null
    # What a host ships: its program with the DLLs of the zip's bin/ beside it.
    cp "$prefix"/bin/*.dll "$work/run/"
    for h in host_cpp host_c; do
        cp "$work/cmake/$h.exe" "$work/run/"
        check "$h.exe (zip, Wine)" "$(cd "$work/run" && wine ./$h.exe $h.lib $h.idx "${samples[@]}")"
    done
    ;;
*)
    echo "usage: check-install.sh native|win32 BUILD" >&2
    exit 2
    ;;
esac
