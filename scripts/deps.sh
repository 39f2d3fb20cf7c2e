#!/usr/bin/env bash
# Installs what the builds need, from Debian's packages, when it is missing.
#   scripts/deps.sh native   compilers, CMake, GoogleTest, Benchmark, CLI11, JSON,
#                            pkg-config (the installed-tree check), Debian's Python
#                            with venv, setuptools and wheel (the Python module), GNU time
#                            (the benchmarks' peak memory),
#                            groff and zsh (the checks of the man pages and the
#                            shell completion)
#   scripts/deps.sh browser  headless Chromium and Python, for the gallery's pixel check
#   scripts/deps.sh fuzz     clang with libFuzzer, for the fuzz run (scripts/fuzz.sh)
#   scripts/deps.sh qgis     QGIS's Python module and data providers (headless) and
#                            MapServer's mapscript, for the export's real-consumer
#                            test (not for the library)
#   scripts/deps.sh package  native, and what makes and tests the Debian package
#                            (scripts/package.sh, scripts/check-package.sh): dpkg-dev
#                            (dpkg-shlibdeps), file, debootstrap with Debian's keyring
#   scripts/deps.sh all      all of these and the 32-bit Windows cross-compiler and Wine
set -euo pipefail
what=${1:-all}

native=(cmake make g++ googletest libbenchmark-dev libcli11-dev nlohmann-json3-dev pkgconf
        python3-venv python3-setuptools python3-wheel groff-base zsh time)
windows=(g++-mingw-w64-i686 wine wine32:i386)
browser=(chromium python3)
fuzz=(clang libclang-rt-dev)
qgis=(python3-qgis qgis-providers python3-mapscript python3-numpy)
package=(dpkg-dev file debootstrap debian-archive-keyring)

case "$what" in
    native) want=("${native[@]}") ;;
    browser) want=("${browser[@]}") ;;
    fuzz) want=("${fuzz[@]}") ;;
    qgis) want=("${qgis[@]}") ;;
    package) want=("${native[@]}" "${package[@]}") ;;
    all) want=("${native[@]}" "${windows[@]}" "${browser[@]}" "${fuzz[@]}" "${qgis[@]}" "${package[@]}") ;;
    *) echo "usage: scripts/deps.sh native|browser|fuzz|qgis|package|all" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

need_i386=0
for p in "${missing[@]}"; do [[ $p == *:i386 ]] && need_i386=1; done

if [ "$(id -u)" -ne 0 ]; then
    echo "markweave: missing packages: ${missing[*]}" >&2
    echo "install them as root with:" >&2
    [ $need_i386 -eq 1 ] && echo "  dpkg --add-architecture i386" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
fi

echo "markweave: installing ${missing[*]}" >&2
if [ $need_i386 -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt run on the machine (a second build's set-up) holds the lock for
# a while: wait for it rather than fail.
lock=(-o DPkg::Lock::Timeout=600)
apt-get "${lock[@]}" update -q
apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
