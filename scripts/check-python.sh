#!/usr/bin/env bash
# The Python module as a user installs it, over a built library:
#   scripts/check-python.sh LIBRARY WORK
# builds a wheel of a copy of python/ offline (pip wheel --no-build-isolation
# --no-index), installs it into a venv of Debian's own Python, and runs the
# module's tests (from the copy) and the example host host.py against
# LIBRARY. Writes only below WORK;
# fails if anything was written into the source tree's python/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
library=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$2
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
# -L: python/LICENSE is a link to the project's licence.
cp -rL "$root/python" "$work/src"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" wheel -q --no-build-isolation --no-index --no-deps -w "$work/wheels" "$work/src"
"$work/venv/bin/pip" install -q --no-index "$work"/wheels/markweave-*.whl
(cd "$work" && MARKWEAVE_LIBRARY="$library" MARKWEAVE_SAMPLES="$root/samples" \
    "$work/venv/bin/python" -m unittest discover -s "$work/src/tests")
# The example host of host.md, with the installed module.
expected="point 2 -> 2
pattern 1 -> 34
line 2 0 -> 45
new 3 <- point 3
new 0 <- line 1 0
lib id 7"
mkdir -p "$work/run"
out=$(cd "$work/run" && MARKWEAVE_LIBRARY="$library" "$work/venv/bin/python" "$root/examples/host/host.py" \
    py.lib py.idx "$root/samples/points.sym" "$root/samples/patterns.pat" "$root/samples/lines.lin" 2>/dev/null)
if [ "$out" != "$expected" ]; then
    echo "check-python: host.py printed:" >&2
    echo "$out" >&2
    exit 1
fi
echo "check-python: host.py ok"
left=$(find "$root/python" \( -name build -o -name '*.egg-info' -o -name __pycache__ -o -name dist \) -print)
if [ -n "$left" ]; then
    echo "check-python: build files in the source tree:" >&2
    echo "$left" >&2
    exit 1
fi
echo "check-python: ok"
