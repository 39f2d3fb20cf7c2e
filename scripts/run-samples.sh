#!/usr/bin/env bash
# The main job on the bundled samples: builds the tool, migrates every old
# library in samples/ into out/samples.lib with the index file
# out/samples.idx (library id 1), writes the run's report, dumps the new
# library as JSON and draws it as a gallery, each new symbol beside the old
# record it came from (out/gallery.html), and exports it as a QGIS style file
# (out/samples-qgis.xml).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" native

# The build of the README (without the tests), quietly: its output goes to a
# log, shown only when it fails.
build=$root/build/release
mkdir -p "$build"
log=$build/run-samples-build.log
echo "building the tool in $build ..." >&2
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMW_BUILD_TESTS=OFF &&
       cmake --build "$build" -j"$(nproc)" --target markweave_tool; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "run-samples: the build failed (log: $log)" >&2
    exit 1
fi
tool="$build/bin/markweave"

out="$root/out"
mkdir -p "$out"
inputs=()
shopt -s nullglob
for f in "$root"/samples/*.sym; do inputs+=(--points "$f"); done
for f in "$root"/samples/*.pat; do inputs+=(--patterns "$f"); done
for f in "$root"/samples/*.lin; do inputs+=(--lines "$f"); done

# out/ is this script's own: each run replaces what the last one wrote.
"$tool" convert --force --out "$out/samples.lib" --index "$out/samples.idx" --lib-id 1 \
    --report "$out/samples-report.json" --verbose "${inputs[@]}"
"$tool" dump "$out/samples.lib" >"$out/samples.json"
"$tool" render --force "$out/samples.lib" -o "$out/gallery.html" --index "$out/samples.idx" "${inputs[@]}" >/dev/null
"$tool" export --force "$out/samples.lib" --qgis "$out/samples-qgis.xml" --index "$out/samples.idx" "${inputs[@]}" >/dev/null
echo "wrote $out/samples.lib, $out/samples.idx, $out/samples-report.json and $out/samples.json" >&2
echo "gallery (old beside new): $out/gallery.html" >&2
echo "QGIS style file: $out/samples-qgis.xml (QGIS: Style Manager, Import)" >&2
