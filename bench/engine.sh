#!/usr/bin/env bash
# Times the commands of tavrelh that read a whole help source or library
# against the two stages (tavrelh1 + tavrelh2), side by side in the same
# run, and prints each figure beside its target (bench/engine_report.py):
#   build APP, check APP.hlp, check APP   time (hyperfine, in one session
#                                         with the stages) and peak memory
#   lsp                                   a one-character edit to its
#                                         diagnostics, hover, documentSymbol,
#                                         the server's peak memory
#                                         (bench/lsp_client.py)
#   browse APP, browse APP.hlp            time to the first frame on an
#                                         80 x 25 terminal (bench/first_frame.py)
#   export --html APP -o DIR              against cp -r of the site it wrote
#                                         (and, for the disk's share, cp -r
#                                         with a sync of each file; neither
#                                         syncs by itself)
# on help sources of 10,000, 200,000 and 475,328 records (the most whose
# text store the format holds), each once with windows that fit their texts
# (nothing to find) and once with every fourth record's window a column too
# narrow (bench/generate.py fitted-source).
#
# Usage: bench/engine.sh [--quick] [--runs N] [--sizes "N ..."]
#   --quick   10,000 and 200,000 records and fewer runs: a few minutes
#   --runs N  hyperfine runs per command (default 10, quick 3)
#   --sizes   the record counts (default 10000 200000 475328)
# BENCH_CPUS=A,B puts the measured programs on core A and the LSP client and
# terminal reader on core B (default: the last two cores this shell may use).
# Builds Release in build-bench/, works in a temporary directory, keeps the
# raw figures in build-bench/engine-results/DATE/. Needs cmake, a C++
# compiler, python3, hyperfine, taskset, setsid and /usr/bin/time. Not part
# of the test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=0
runs=
sizes=
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --runs) runs=$2; shift ;;
    --sizes) sizes=$2; shift ;;
    *) echo "usage: bench/engine.sh [--quick] [--runs N] [--sizes \"N ...\"]" >&2; exit 2 ;;
  esac
  shift
done
if [ "$quick" = 1 ]; then
  : "${runs:=3}" "${sizes:=10000 200000}"
  peaks=1 edits=5 hovers=20 symbols=2 frames=3 export_runs=2
else
  : "${runs:=10}" "${sizes:=10000 200000 475328}"
  peaks=3 edits=20 hovers=50 symbols=5 frames=10 export_runs=5
fi
for tool in cmake python3 hyperfine taskset setsid /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed (apt-get install hyperfine time)" >&2; exit 1; }
done

if [ -n "${BENCH_CPUS:-}" ]; then
  cpu=${BENCH_CPUS%%,*}
  client_cpu=${BENCH_CPUS#*,}
else
  read -r cpu client_cpu < <(python3 -c 'import os; c = sorted(os.sched_getaffinity(0)); print(c[-1], c[-2] if len(c) > 1 else c[-1])')
fi

build="$root/build-bench"
mkdir -p "$build"
log="$build/bench-build.log"
echo "building Release in $build ..."
{ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=OFF -DTAVREL_MAN=OFF &&
  cmake --build "$build" -j4 --target tavrelh tavrelh1 tavrelh2; } >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
tavrelh="$build/tavrelh"
t1="$build/tavrelh1"
results="$build/engine-results/$(date +%Y-%m-%d-%H%M%S)"
mkdir -p "$results"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Stage one starts the tavrelh2 of the current directory.
ln -s "$build/tavrelh2" tavrelh2
pinned=(taskset -c "$cpu")
{
  echo "date $(date +%Y-%m-%d)"
  echo "commit $(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- . ':!bench' 2>/dev/null || echo ' (with changes)')"
  echo "cpu $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), core $cpu (client $client_cpu) of $(nproc)"
  echo "load-before $(cut -d' ' -f1-3 /proc/loadavg)"
} > "$results/machine.txt"

noting() {  # runs the command; a failure is noted for the report, and the run goes on
  local what=$1
  shift
  "$@" || echo "$what" >> "$results/failed.txt"
}

peak() {  # the highest peak resident memory in KiB of $peaks runs of the command
  local most=0 kib
  for _ in $(seq "$peaks"); do
    "${pinned[@]}" /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null 2>&1 </dev/null || true
    kib=$(tail -1 "$work/mem")
    if [ "$kib" -gt "$most" ]; then most=$kib; fi
  done
  echo "$most"
}

for n in $sizes; do
  for variant in clean findings; do
    app=${variant:0:1}$n
    every=0
    if [ "$variant" = findings ]; then every=4; fi
    echo "generating $app.hlp ($n records, $variant) ..."
    python3 "$root/bench/generate.py" fitted-source "$app.hlp" --records "$n" --too-wide-every "$every"
    mkdir -p "$app" "B$app"
    # Once before the timing, so that every timed run replaces a library.
    setsid -w "$t1" "$app" >/dev/null 2>&1 </dev/null
    "$tavrelh" build --library "B$app" "$app" >/dev/null 2>&1 || true
    cmp -s "$app/helptext.txt" "B$app/helptext.txt" && cmp -s "$app/helptext.dbf" "B$app/helptext.dbf" ||
      echo "$app" >> "$results/libraries-differ.txt"
    stat -c %s "$app.hlp" > "$results/$app.source-bytes"

    echo "timing $app: the stages, build, check ..."
    # All four without a controlling terminal (stage two needs none to
    # write its messages to standard output), so that each pays the same
    # setsid. check exits 1 on findings: -i.
    "${pinned[@]}" hyperfine -N -i --runs "$runs" --warmup 1 --style none --export-json "$results/$app.commands.json" \
      --command-name stages "setsid -w $t1 $app" \
      --command-name build "setsid -w $tavrelh build --library B$app $app" \
      --command-name check-source "setsid -w $tavrelh check $app.hlp" \
      --command-name check-library "setsid -w $tavrelh check $app" >/dev/null 2>&1
    {
      echo "stages $(peak setsid -w "$t1" "$app")"
      echo "build $(peak "$tavrelh" build --library "B$app" "$app")"
      echo "check-source $(peak "$tavrelh" check "$app.hlp")"
      echo "check-library $(peak "$tavrelh" check "$app")"
    } > "$results/$app.memory.txt"

    echo "timing $app: lsp ..."
    noting "$app lsp" python3 "$root/bench/lsp_client.py" "$tavrelh" "$app.hlp" --out "$results/$app.lsp.json" --edits "$edits" \
      --hovers "$hovers" --symbols "$symbols" --server-cpu "$cpu" --client-cpu "$client_cpu"

    echo "timing $app: browse ..."
    noting "$app browse APP" python3 "$root/bench/first_frame.py" --runs "$frames" --out "$results/$app.browse-library.json" --cpu "$cpu" \
      --reader-cpu "$client_cpu" -- "$tavrelh" browse "$app"
    noting "$app browse APP.hlp" python3 "$root/bench/first_frame.py" --runs "$frames" --out "$results/$app.browse-source.json" --cpu "$cpu" \
      --reader-cpu "$client_cpu" -- "$tavrelh" browse "$app.hlp"

    echo "timing $app: export ..."
    "$tavrelh" export --html "$app" -o "site$app" >/dev/null 2>&1 || true
    du -sb "site$app" | cut -f1 > "$results/$app.site-bytes"
    "${pinned[@]}" hyperfine -N -i --runs "$export_runs" --warmup 1 --style none \
      --export-json "$results/$app.export.json" \
      --prepare "rm -rf out$app" --command-name export "$tavrelh export --html $app -o out$app" \
      --prepare "rm -rf out$app" --command-name cp "cp -r site$app out$app" \
      --prepare "rm -rf out$app" --command-name cp-sync "bash -c 'cp -r site$app out$app && sync out$app/* out$app'" \
      >/dev/null 2>&1
    echo "export $(peak "$tavrelh" export --html "$app" -o "out$app")" >> "$results/$app.memory.txt"
    # The sites are the largest files of the run: gone before the next size.
    rm -rf "site$app" "out$app"
  done
done
echo "load-after $(cut -d' ' -f1-3 /proc/loadavg)" >> "$results/machine.txt"
echo
python3 "$root/bench/engine_report.py" "$results" | tee "$results/report.md"
echo
echo "(raw figures in $results)"
