#!/usr/bin/env bash
# Runs the benchmarks side by side and prints medians, spread, peak memory
# and the ratios ours/theirs:
#   tavrelh1 on a 10 MB help source        against cat of it into a file
#   tavrelh2 on 10k, 100k, 1M index lines  against cat of the index file into
#                                          a new file, and ogr2ogr building
#                                          the same table from CSV + .csvt
# Usage: bench/run.sh [runs] [baseline]   (default 10 runs per command)
#   baseline: a git revision (main, a commit id) whose tavrelh1 is built too
#   and timed beside ours in the same hyperfine sessions, as "baseline".
# Needs cmake, a C++ compiler, python3, hyperfine and /usr/bin/time; ogr2ogr
# (gdal-bin) is optional. Builds Release in build-bench/, works in a
# temporary directory, and is not part of the test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
baseline=${2:-}
build="$root/build-bench"
for tool in cmake python3 hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 1; }
done

mkdir -p "$build"
log="$build/bench-build.log"
echo "building Release in $build ..."
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=OFF >"$log" 2>&1 ||
  { cat "$log" >&2; exit 1; }
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
t1="$build/tavrelh1"
t2="$build/tavrelh2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
baseline_new=()      # for the case with new output files
baseline_replace=()  # for the case that replaces them
if [ -n "$baseline" ]; then
  echo "building Release of $baseline ..."
  mkdir "$work/baseline-src"
  git -C "$root" archive "$baseline" | tar -x -C "$work/baseline-src"
  { cmake -S "$work/baseline-src" -B "$work/baseline-build" -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=OFF &&
    cmake --build "$work/baseline-build" -j"$(nproc 2>/dev/null || echo 2)" --target tavrelh1; } >>"$log" 2>&1 ||
    { cat "$log" >&2; exit 1; }
  baseline_replace=(--command-name baseline "$work/baseline-build/tavrelh1 BIG")
  baseline_new=(--prepare "rm -f BIG/helptext.txt BIG.hl2" "${baseline_replace[@]}")
fi
cd "$work"
results="$work/results"
mkdir -p "$results"
sizes=(10000 100000 1000000)

echo "generating inputs in $work ..."
python3 "$root/bench/generate.py" help-source BIG.hlp --records 200000
mkdir BIG
# Stage one hands over to a no-op, so that only stage one is timed.
ln -s /bin/true tavrelh2
for n in "${sizes[@]}"; do
  python3 "$root/bench/generate.py" index "idx$n.hl2" --lines "$n"
  mkdir -p "L$n"
  # The same rows as CSV with column types, for ogr2ogr.
  { echo "VIEWSET,WINDOW,FIELD,LEFTUPROW,LEFTUPCOL,RIGHTDNROW,RIGHTDNCOL,HELPTEXTP,HELPTEXTL,MAXLINELEN"
    tr -d '\r' < "idx$n.hl2"; } > "idx$n.csv"
  echo "Integer(2),Integer(4),Integer(3),Integer(2),Integer(2),Integer(2),Integer(2),Integer(7),Integer(5),Integer(3)" \
    > "idx$n.csvt"
done

hf() {  # name, then hyperfine arguments
  local name=$1; shift
  echo "timing $name ..."
  hyperfine --runs "$runs" --warmup 1 --style none --export-json "$results/$name.json" "$@" >/dev/null 2>&1
}

# Stage one writes new files here, as cat does; replacing files that are
# already there is timed as a case of its own.
hf stage1 --prepare "rm -f BIG/helptext.txt BIG.hl2" --command-name tavrelh1 "$t1 BIG" \
          "${baseline_new[@]}" \
          --prepare "rm -f copy.hlp" --command-name cat "cat BIG.hlp > copy.hlp"
hf stage1_replace --command-name tavrelh1 "$t1 BIG" "${baseline_replace[@]}" --command-name cat "cat BIG.hlp > copy.hlp"
for n in "${sizes[@]}"; do
  # setsid: stage two without a controlling terminal writes its messages to
  # standard output instead of a screen.
  cmds=(--prepare "cp idx$n.hl2 L$n.hl2; rm -f L$n/helptext.dbf" --command-name tavrelh2 "setsid -w $t2 L$n"
        --prepare "rm -f copy.hl2" --command-name cat "cat idx$n.hl2 > copy.hl2")
  if command -v ogr2ogr >/dev/null; then
    cmds+=(--prepare "rm -rf ogr$n" --command-name ogr2ogr "ogr2ogr -f 'ESRI Shapefile' ogr$n idx$n.csv")
  fi
  hf "stage2_$n" "${cmds[@]}"
done

peak() {  # prepare-command, then the command: peak resident memory in KiB,
          # the highest of three prepared runs
  local prepare=$1 most=0 kib
  shift
  for _ in 1 2 3; do
    bash -c "$prepare"
    /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null 2>&1 </dev/null || true
    kib=$(cat "$work/mem")
    if [ "$kib" -gt "$most" ]; then most=$kib; fi
  done
  echo "$most"
}
echo "measuring peak memory ..."
{
  echo "tavrelh1 help-source $(peak "rm -f BIG/helptext.txt BIG.hl2" "$t1" BIG)"
  for n in "${sizes[@]}"; do
    echo "tavrelh2 $n $(peak "cp idx$n.hl2 L$n.hl2; rm -f L$n/helptext.dbf" setsid -w "$t2" "L$n")"
    if command -v ogr2ogr >/dev/null; then
      echo "ogr2ogr $n $(peak "rm -rf ogr$n" ogr2ogr -f 'ESRI Shapefile' "ogr$n" "idx$n.csv")"
    fi
  done
} > "$results/memory.txt"
echo
python3 "$root/bench/report.py" "$results"
