#!/usr/bin/env bash
# Builds the example hosts from an installed tree only (their sources, the
# package and, for Windows, the toolchain file all from it), the way a host
# developer does, and runs them on the bundled samples:
#   scripts/check-install.sh native BUILD   install BUILD into BUILD-host; the
#                                           hosts through find_package, and the
#                                           C host through pkg-config too; the
#                                           installed library's export table; the
#                                           tool's man pages and completion there
#   scripts/check-install.sh installed PREFIX WORK
#                                           the same checks on what is already
#                                           installed under PREFIX (the Debian
#                                           package's /usr: scripts/check-package.sh),
#                                           writing only below WORK
#   scripts/check-install.sh win32 BUILD    BUILD is a Release Windows build:
#                                           its zip (cpack) unpacked and checked
#                                           (stripped, .def, licences), the hosts
#                                           cross-built against it and run
#                                           under Wine beside its DLLs
# Fails when the install is incomplete or a host gives a wrong answer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=$1
if [ "$what" = installed ]; then
    prefix=$(cd "$2" && pwd)
    work=$3
else
    build=$(cd "$2" && pwd)
    work=$build-host
fi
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

# The example hosts built from the tree installed under $prefix, through
# find_package and through pkg-config, and run; the installed library's
# export table.
check_installed() {
    examples=$prefix/share/markweave/examples/host
    [ -f "$prefix/share/doc/markweave/LICENSE" ] || { echo "check-install: no LICENSE installed" >&2; exit 1; }
    # The man pages (compressed in the Debian package) and the completion.
    for f in man/man1/markweave.1 man/man1/markweave-convert.1 bash-completion/completions/markweave \
             zsh/vendor-completions/_markweave; do
        [ -f "$prefix/share/$f" ] || [ -f "$prefix/share/$f.gz" ] || { echo "check-install: no share/$f installed" >&2; exit 1; }
    done
    # Installed in /usr (the Debian package), the system's own search paths
    # find the package, the .pc file and the library; elsewhere they are
    # named.
    local prefix_path=() pkg_config=(pkg-config) rpath=()
    if [ "$prefix" != /usr ]; then
        prefix_path=(-DCMAKE_PREFIX_PATH="$prefix")
        pkg_config=(env PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name markweave.pc)")" pkg-config)
        # As host.md says: pkg-config gives the compile and link flags; the
        # library's folder goes on the run-time path (here as an rpath).
        rpath=(-Wl,-rpath,"$("${pkg_config[@]}" --variable=libdir markweave)")
    fi
    cmake -S "$examples" -B "$work/cmake" "${prefix_path[@]}" >/dev/null
    cmake --build "$work/cmake" >/dev/null
    for h in host_cpp host_c; do
        check "$h (find_package)" "$(cd "$work/run" && "$work/cmake/$h" $h.lib $h.idx "${samples[@]}" 2>/dev/null)"
    done
    # shellcheck disable=SC2046
    cc -std=c99 -Wall -Wextra -Werror -o "$work/host_c_pc" "$examples/host.c" \
        $("${pkg_config[@]}" --cflags --libs markweave) "${rpath[@]}"
    check "host_c (pkg-config)" "$(cd "$work/run" && "$work/host_c_pc" pc.lib pc.idx "${samples[@]}" 2>/dev/null)"
    headers=$(find "$prefix/include/markweave" -name '*.h' | tr '\n' '|')
    cmake -DNM=nm -DLIBRARY="$(find "$prefix" -name 'libmarkweave.so.*.*')" -DHEADERS="${headers%|}" \
        -P "$root/tests/exports.cmake" >/dev/null
    echo "check-install: the installed library's export table ok"
}

case $what in
native)
    prefix=$work/prefix
    cmake --install "$build" --prefix "$prefix" >/dev/null
    check_installed
    ;;
installed)
    check_installed
    ;;
win32)
    (cd "$build" && cpack -G ZIP >/dev/null)
    zip=$(ls "$build"/markweave-*-win32.zip)
    mkdir -p "$work/zip"
    (cd "$work/zip" && cmake -E tar xf "$zip")
    prefix=$(dirname "$(dirname "$(find "$work/zip" -name markweave.dll)")")
    for f in markweave.dll libmarkweave.dll.a markweave.def libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll \
             markweave.exe Markweave.h markweave_c.h markweaveConfig.cmake markweave.pc toolchain-mingw-i686.cmake \
             LICENSE host.md README.txt GPL-3 host.c host.cpp; do
        [ -n "$(find "$prefix" -name "$f")" ] || { echo "check-install: the zip has no $f" >&2; exit 1; }
    done
    # Every runtime DLL's licence text that README.txt names is there.
    licences=$prefix/share/doc/markweave/runtime
    for f in $(sed -n 's/^  [^ ]*\.dll: //p' "$licences/README.txt"); do
        [ -s "$licences/$f" ] || { echo "check-install: the zip has no licence text $f" >&2; exit 1; }
    done
    # Stripped: no debug sections in any program or DLL.
    for f in "$prefix"/bin/*.dll "$prefix"/bin/*.exe; do
        if i686-w64-mingw32-objdump -h "$f" | grep -q ' \.debug'; then
            echo "check-install: $(basename "$f") in the zip carries debug sections" >&2
            exit 1
        fi
    done
    # The .def names every function of the C interface, for another
    # toolchain's import library.
    for fn in $(grep -ho 'MARKWEAVE_CALL mw_[a-z0-9_]*(' "$prefix"/include/markweave/*.h | sed 's/.* //; s/($//'); do
        grep -qw "$fn" "$prefix/lib/markweave.def" || { echo "check-install: markweave.def lacks $fn" >&2; exit 1; }
    done
    echo "check-install: the zip is stripped, with markweave.def, LICENSE and the runtime licences"
    # The hosts from the unpacked tree alone: its examples, its package, its
    # toolchain file.
    cmake -S "$prefix/share/markweave/examples/host" -B "$work/cmake" \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/markweave/toolchain-mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$work/cmake" >/dev/null
    # What a host ships: its program with the DLLs of the zip's bin/ beside it.
    cp "$prefix"/bin/*.dll "$work/run/"
    for h in host_cpp host_c; do
        cp "$work/cmake/$h.exe" "$work/run/"
        check "$h.exe (zip, Wine)" "$(cd "$work/run" && wine ./$h.exe $h.lib $h.idx "${samples[@]}" 2>/dev/null)"
    done
    ;;
*)
    echo "usage: check-install.sh native|win32 BUILD, or check-install.sh installed PREFIX WORK" >&2
    exit 2
    ;;
esac
