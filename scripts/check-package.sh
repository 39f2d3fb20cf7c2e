#!/usr/bin/env bash
# Checks the packages that scripts/package.sh made, as a user gets them:
#   scripts/check-package.sh PACKAGES WORK
# 1. The .deb's control fields (name, version from the project, section,
#    maintainer, the dependencies dpkg-shlibdeps found, the shlibs file) and
#    its contents (`dpkg -c`): the tool, the library, the headers, the CMake
#    and pkg-config files, the man page, the bash and zsh completion, the docs
#    and the copyright file; everything owned by root, nothing outside /usr,
#    every man page compressed.
# 2. A fresh Debian root of the machine's own release (debootstrap, minbase,
#    with man-db, a compiler, CMake, pkg-config and Python's venv, made once
#    and kept as WORK/../debian-root; each run works on a fresh copy):
#    `apt-get install ./markweave_….deb` there, then `markweave --version`,
#    a conversion of the bundled samples (the same bytes as the build's own
#    tool writes), `man markweave`, the bash completion loaded, the example
#    hosts built against the installed files (scripts/check-install.sh
#    installed /usr), the wheel installed into a venv and host.py run with
#    the system's library; then
#    `apt-get purge markweave`, after which no file of it is left.
# The fresh root needs root (chroot); without it only step 1 runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=$(cd "$1" && pwd)
rm -rf "$2"
mkdir -p "$2"
work=$(cd "$2" && pwd)
start=$(date +%s)

fail() {
    echo "check-package: $*" >&2
    exit 1
}

version=$(sed -n 's/^#define MARKWEAVE_VERSION_STRING "\(.*\)"$/\1/p' "$root/include/MarkweaveVersion.h")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
deb=$packages/markweave_${version}-1_${arch}.deb
wheel=$packages/markweave-${version}-py3-none-any.whl
[ -f "$deb" ] || fail "no $deb (scripts/package.sh makes it)"
[ -f "$wheel" ] || fail "no $wheel (scripts/package.sh makes it)"

# --- 1. the .deb itself ---
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = markweave ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version-1" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
case "$(field Section)" in science | utils) ;; *) fail "Section is '$(field Section)'" ;; esac
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
[ -n "$(field Description)" ] || fail "no Description"
# What the tool and the library link, as Debian's packages declare it.
depends=$(field Depends)
for p in libc6 libstdc++6 libgcc-s1; do
    [[ ", $depends," == *", $p ("* ]] || fail "Depends ($depends) lacks $p with its version"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./shlibs | grep -qx "libmarkweave 0 markweave (>= $version-1)" ||
    fail "the shlibs file does not name libmarkweave 0"

listing=$(dpkg-deb -c "$deb")
names=$(awk '{print $6}' <<<"$listing" | sed 's,^\./,/,; s,/$,,')
want=(/usr/bin/markweave
      "/usr/lib/$multiarch/libmarkweave.so.$version" "/usr/lib/$multiarch/libmarkweave.so.0"
      "/usr/lib/$multiarch/libmarkweave.so"
      "/usr/lib/$multiarch/cmake/markweave/markweaveConfig.cmake"
      "/usr/lib/$multiarch/cmake/markweave/markweaveConfigVersion.cmake"
      "/usr/lib/$multiarch/cmake/markweave/markweaveTargets.cmake"
      "/usr/lib/$multiarch/pkgconfig/markweave.pc"
      /usr/share/man/man1/markweave.1.gz
      /usr/share/bash-completion/completions/markweave
      /usr/share/zsh/vendor-completions/_markweave
      /usr/share/doc/markweave/copyright /usr/share/doc/markweave/LICENSE
      /usr/share/doc/markweave/choices.md /usr/share/doc/markweave/host.md
      /usr/share/markweave/examples/host/CMakeLists.txt /usr/share/markweave/examples/host/host.py)
# Every public header.
for h in $(sed -n '/^set(MW_PUBLIC_HEADERS/,/)/p' "$root/cmake/mw_install.cmake" | grep -o '[A-Za-z_]*\.h'); do
    want+=("/usr/include/markweave/$h")
done
for f in "${want[@]}"; do
    grep -qxF "$f" <<<"$names" || fail "the package has no $f"
done
bad=$(grep -v '^/usr\(/\|$\)' <<<"$names" || true)
[ -z "$bad" ] || fail "files outside /usr: $bad"
bad=$(awk '$2 != "root/root"' <<<"$listing")
[ -z "$bad" ] || fail "not owned by root: $bad"
bad=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | grep '^\./usr/share/man/' | grep -v '\.gz$' || true)
[ -z "$bad" ] || fail "man pages not compressed: $bad"
echo "check-package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB): control fields and contents ok"

if [ "$(id -u)" -ne 0 ]; then
    echo "check-package: the fresh Debian root needs root (chroot): not checked"
    exit 0
fi

# --- 2. a fresh Debian root ---
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=${MW_DEBIAN_MIRROR:-http://deb.debian.org/debian}
include=man-db,g++,cmake,make,pkgconf,python3-venv
base=$(dirname "$work")/debian-root/$suite-$arch
stamp="$suite $arch minbase $include"
if [ "$(cat "$base/.markweave-base" 2>/dev/null)" != "$stamp" ]; then
    echo "check-package: making the Debian $suite root (debootstrap, once; kept in $base)"
    rm -rf "$base"
    mkdir -p "$(dirname "$base")"
    debootstrap --variant=minbase --include="$include" "$suite" "$base" "$mirror" >"$base.log" 2>&1 ||
        { tail -20 "$base.log" >&2; fail "debootstrap failed (log: $base.log)"; }
    chroot "$base" apt-get clean
    echo "$stamp" >"$base/.markweave-base"
fi
fresh=$work/root
rm -rf "$fresh"
cp -a "$base" "$fresh"
rm "$fresh/.markweave-base"
# Every name in the root, but for what dpkg, apt, the man cache and the
# loader keep of their own, and /tmp.
snapshot() {
    (cd "$fresh" && find . -xdev \( -path ./tmp -o -path ./var/lib/dpkg -o -path ./var/lib/apt -o -path ./var/cache \
        -o -path ./var/log -o -path ./etc/ld.so.cache -o -path ./root \) -prune -o -print | sort)
}
snapshot >"$work/before.txt"
in_root() {
    chroot "$fresh" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}
mw=$fresh/tmp/mw
mkdir -p "$mw/scripts" "$mw/tests" "$mw/run"
cp "$deb" "$wheel" "$mw/"
cp -r "$root/samples" "$mw/samples"
cp "$root/scripts/check-install.sh" "$mw/scripts/"
cp "$root/tests/exports.cmake" "$root/tests/host_link.cmake" "$root/tests/host_references.py" "$mw/tests/"

in_root apt-get install -y -q -o Dpkg::Use-Pty=0 "/tmp/mw/$(basename "$deb")" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "apt-get install of the .deb failed"; }
status=$(in_root dpkg-query -W -f='${Status}' markweave)
[ "$status" = "install ok installed" ] || fail "markweave is $status"
got=$(in_root markweave --version)
[ "$got" = "markweave $version" ] || fail "markweave --version printed '$got'"
echo "check-package: apt-get install in a fresh Debian $suite root ok; $got"

# The samples, converted by the installed tool: the bytes the build's own
# tool writes.
inputs=(--points samples/points.sym --patterns samples/patterns.pat --lines samples/lines.lin)
in_root sh -c 'cd /tmp/mw && markweave convert --out run/s.lib --index run/s.idx --lib-id 1 "$@"' sh "${inputs[@]}" \
    2>"$work/convert.txt" || { cat "$work/convert.txt" >&2; fail "convert of the samples failed"; }
built=$root/build/package/bin/markweave
[ -x "$built" ] || fail "no $built (scripts/package.sh builds it)"
mkdir -p "$work/expected"
(cd "$root" && "$built" convert --quiet --out "$work/expected/s.lib" \
    --index "$work/expected/s.idx" --lib-id 1 "${inputs[@]}" 2>/dev/null)
cmp -s "$mw/run/s.lib" "$work/expected/s.lib" && cmp -s "$mw/run/s.idx" "$work/expected/s.idx" ||
    fail "the installed tool's library or index file differs from the build's"
echo "check-package: the samples converted: $(tail -1 "$work/convert.txt")"

# The man page, as man shows it.
page=$(in_root env MANPAGER=cat MANWIDTH=80 MAN_DISABLE_SECCOMP=1 man markweave 2>&1) ||
    { echo "$page" >&2; fail "man markweave failed"; }
grep -q '^NAME' <<<"$page" && grep -q 'markweave' <<<"$page" || { echo "$page" >&2; fail "man markweave shows no NAME"; }
echo "check-package: man markweave ok ($(wc -l <<<"$page") lines)"

# The bash completion loads and registers itself for markweave.
got=$(in_root bash -c '. /usr/share/bash-completion/completions/markweave && complete -p markweave' 2>&1) ||
    { echo "$got" >&2; fail "the bash completion does not load"; }
echo "check-package: bash completion ok ($got)"

# A host developer's build against the installed files alone.
in_root bash /tmp/mw/scripts/check-install.sh installed /usr /tmp/mw/host >"$work/host.log" 2>&1 ||
    { cat "$work/host.log" >&2; fail "the host build against the installed package failed"; }
sed 's/^/  /' "$work/host.log"

# The wheel, with the library of the package (found by the system's search).
in_root sh -c 'python3 -m venv /tmp/mw/venv && /tmp/mw/venv/bin/pip install -q --no-index /tmp/mw/'"$(basename "$wheel")" \
    >"$work/wheel.log" 2>&1 || { cat "$work/wheel.log" >&2; fail "pip install of the wheel failed"; }
got=$(in_root sh -c 'cd /tmp/mw/run && /tmp/mw/venv/bin/python /usr/share/markweave/examples/host/host.py py.lib py.idx \
    ../samples/points.sym ../samples/patterns.pat ../samples/lines.lin' 2>"$work/host-py.log") ||
    { cat "$work/host-py.log" >&2; fail "host.py failed"; }
[ "$got" = "$(printf 'point 2 -> 2\npattern 1 -> 34\nline 2 0 -> 45\nnew 3 <- point 3\nnew 0 <- line 1 0\nlib id 7')" ] ||
    { echo "$got" >&2; fail "host.py with the wheel printed the above"; }
echo "check-package: the wheel installed; host.py ok with the system's library"

# Removed, nothing of it is left: no file, no loader entry, no dpkg record.
in_root apt-get purge -y -q -o Dpkg::Use-Pty=0 markweave >"$work/purge.log" 2>&1 ||
    { cat "$work/purge.log" >&2; fail "apt-get purge failed"; }
snapshot >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" >"$work/left.txt" || { cat "$work/left.txt" >&2; fail "the purge left the above"; }
known=$(in_root ldconfig -p)
! grep -q markweave <<<"$known" || fail "the loader still knows libmarkweave after the purge"
! in_root dpkg-query -W markweave >/dev/null 2>&1 || fail "dpkg still knows markweave after the purge"
echo "check-package: apt-get purge left nothing"
rm -rf "$fresh"
echo "check-package: ok ($(($(date +%s) - start)) s)"
