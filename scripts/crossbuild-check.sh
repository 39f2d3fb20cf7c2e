#!/usr/bin/env bash
# The cross-build check: the native tool and the 32-bit Windows tool (under
# Wine) convert the same generated old files, in batches, and answer the same
# lookups; their libraries, index files, exit statuses and answers must be
# byte for byte the same.
#   scripts/crossbuild-check.sh BUILD   (BUILD holds native/ and win32/)
# The summaries on standard output and standard error must be the same text
# too. Inputs, outputs and the list of differences stay in BUILD/crossbuild.
set -euo pipefail
build=$(cd "${1:?usage: crossbuild-check.sh BUILD}" && pwd)
files=${MW_CROSSBUILD_FILES:-4000}

native=$build/native/bin/markweave
windows=$build/win32/bin/markweave.exe
generator=$build/native/bin/mw_crossbuild_inputs
for f in "$native" "$windows" "$generator"; do
    [ -x "$f" ] || [ -f "$f" ] || { echo "crossbuild: $f is not built" >&2; exit 1; }
done

work=$build/crossbuild
rm -rf "$work"
mkdir -p "$work/inputs" "$work/native" "$work/win32"
"$generator" "$work/inputs" "$files"

export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
# One Wine server for all the runs (each start then costs a fraction of a
# second); it goes by itself a minute after the last run.
wineserver -p60 </dev/null >/dev/null 2>&1 || true

# A path as the Windows tool is given it: odd batches get Z:\ paths, even
# ones / paths (both are Linux paths under Wine).
winpath() {
    if [ $(($2 % 2)) -eq 1 ]; then
        local p=${1//\//\\}
        printf 'Z:%s' "$p"
    else
        printf '%s' "$1"
    fi
}

# run_batch SIDE LINE: one convert run, then the batch's lookups. Every
# output goes to a path that does not exist yet.
# ask IDX KEY QUESTIONS OUT TOOL...: the questions of the file QUESTIONS
# whose first word is KEY, asked of the index file IDX, with the answers and
# exit statuses written to OUT.
ask() {
    local idx=$1 key=$2 questions=$3 out=$4
    shift 4
    : >"$out"
    while read -r -a q; do
        [ "${q[0]}" = "$key" ] || continue
        local answer code=0
        answer=$("$@" lookup "$idx" "${q[@]:1}" 2>/dev/null) || code=$?
        printf '%s => %s (exit %s)\n' "${q[*]:1}" "${answer//$'\r'/}" "$code" >>"$out"
    done <"$questions"
}
run_batch() {
    local side=$1 line=$2
    read -r -a w <<<"$line"
    local batch=${w[0]} libid=${w[1]}
    local out=$work/$side/b$batch
    local -a tool args
    if [ "$side" = native ]; then
        tool=("$native")
        args=(convert --out "$out.lib" --index "$out.idx" --lib-id "$libid" --verbose)
        for ((i = 2; i < ${#w[@]}; i += 2)); do args+=("--${w[i]}" "${w[i + 1]}"); done
    else
        tool=(wine "$windows")
        args=(convert --out "$(winpath "$out.lib" "$batch")" --index "$(winpath "$out.idx" "$batch")"
              --lib-id "$libid" --verbose)
        for ((i = 2; i < ${#w[@]}; i += 2)); do args+=("--${w[i]}" "$(winpath "${w[i + 1]}" "$batch")"); done
    fi
    local rc=0
    "${tool[@]}" "${args[@]}" >"$out.stdout" 2>"$out.stderr" || rc=$?
    echo "$rc" >"$out.rc"
    local idx=$out.idx
    [ "$side" = win32 ] && idx=$(winpath "$out.idx" "$batch")
    ask "$idx" "$((batch % kept))" "$work/inputs/questions" "$out.answers" "${tool[@]}"
}
# run_odd SIDE J: the lookups on the odd index file J.
run_odd() {
    local side=$1 j=$2
    local -a tool=("$native")
    local idx=$work/inputs/odd$(printf %02d "$j").idx
    if [ "$side" = win32 ]; then
        tool=(wine "$windows")
        idx=$(winpath "$idx" "$j")
    fi
    ask "$idx" "$j" "$work/inputs/oddquestions" "$work/$side/odd$j.answers" "${tool[@]}"
}
# A batch of which an input fails the run (it is refused for what it is, or
# is too short) saves no library. So each such batch runs once more
# without the inputs the native run named, as batch KEPT + its number, so
# that its library and index file are compared too.
kept=100000
export -f ask run_batch run_odd winpath
export work native windows kept

start=$(date +%s)
jobs=$(nproc)
: >"$work/inputs/kept"
for side in native win32; do
    echo "crossbuild: $side runs from $(date +%T)"
    tr '\n' '\0' <"$work/inputs/batches" | xargs -0 -P "$jobs" -I{} bash -c 'run_batch "$0" "$1"' "$side" {}
    cut -d' ' -f1 "$work/inputs/oddquestions" | sort -un | xargs -P "$jobs" -I{} bash -c 'run_odd "$0" "$1"' "$side" {}
    if [ "$side" = native ]; then
        while read -r -a w; do
            [ "$(cat "$work/native/b${w[0]}.rc")" = 1 ] || continue
            failed=$(sed -n -e '/^markweave convert: warning: /d' \
                -e 's/^markweave convert: \(\/[^: ]*\) is .*/\1/p' \
                -e 's/^markweave convert: \(\/[^:]*\): .*/\1/p' \
                "$work/native/b${w[0]}.stderr" | sort -u)
            line="$((kept + w[0])) ${w[1]}"
            for ((i = 2; i < ${#w[@]}; i += 2)); do
                grep -qxF -- "${w[i + 1]}" <<<"$failed" || line+=" ${w[i]} ${w[i + 1]}"
            done
            echo "$line" >>"$work/inputs/kept"
        done <"$work/inputs/batches"
    fi
    tr '\n' '\0' <"$work/inputs/kept" | xargs -0 -r -P "$jobs" -I{} bash -c 'run_batch "$0" "$1"' "$side" {}
done

# Compare.
echo "crossbuild: comparing from $(date +%T)"
failures=0
report=$work/differences
: >"$report"
while read -r -a w; do
    batch=${w[0]}
    n=$work/native/b$batch w32=$work/win32/b$batch
    what=()
    cmp -s "$n.rc" "$w32.rc" || what+=("exit status $(cat "$n.rc") natively, $(cat "$w32.rc") on Windows")
    for ext in lib idx; do
        if [ -e "$n.$ext" ] || [ -e "$w32.$ext" ]; then
            cmp -s "$n.$ext" "$w32.$ext" 2>/dev/null || what+=("the .$ext files differ")
        fi
    done
    # The messages too, once the Windows side's line ends and Z:\ paths
    # read as the native side's, and its outputs (named in the closing line)
    # as the native side's.
    for stream in stdout stderr; do
        cmp -s "$n.$stream" <(tr -d '\r' <"$w32.$stream" | sed -e 's|Z:\\|/|g' -e 's|\\|/|g' \
                                  -e "s|$work/win32/b|$work/native/b|g") ||
            what+=("the $stream messages differ")
    done
    cmp -s "$n.answers" "$w32.answers" || what+=("lookup answers differ: $(diff "$n.answers" "$w32.answers" | grep '^[<>]' | head -4 | tr '\n' ';')")
    if [ ${#what[@]} -eq 0 ]; then
        rm -f "$n.stdout" "$n.stderr" "$w32.stdout" "$w32.stderr"  # the same, and they can be large
    else
        failures=$((failures + 1))
        {
            echo "batch $batch: ${what[*]}"
            echo "  outputs: $n.* and $w32.*"
            echo "  inputs, in order:"
            for ((i = 2; i < ${#w[@]}; i += 2)); do echo "    --${w[i]} ${w[i + 1]}"; done
        } >>"$report"
    fi
done < <(cat "$work/inputs/batches" "$work/inputs/kept")

for answers in "$work"/native/odd*.answers; do
    name=$(basename "$answers" .answers)
    if ! cmp -s "$answers" "$work/win32/$name.answers"; then
        failures=$((failures + 1))
        {
            echo "odd index file ${name#odd}: lookup answers differ: $(diff "$answers" "$work/win32/$name.answers" | grep '^[<>]' | head -4 | tr '\n' ';')"
            echo "  input: $work/inputs/odd$(printf %02d "${name#odd}").idx"
        } >>"$report"
    fi
done

batches=$(wc -l <"$work/inputs/batches")
saved=$(cat "$work"/native/*.rc | grep -cx 0 || true)
if [ "$failures" -gt 0 ]; then
    cat "$report" >&2
    echo "crossbuild: $failures of $batches batches differ between the native and the Windows build (see $report)" >&2
    exit 1
fi
echo "crossbuild: $files files in $batches batches (and $(wc -l <"$work/inputs/kept") again without their failing inputs; $saved runs saved a library): the same libraries, index files, exit statuses and lookup answers from both builds ($(($(date +%s) - start)) s)"
