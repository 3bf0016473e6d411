#!/usr/bin/env bash
# Runs the benchmarks side by side and prints medians, spread, peak memory
# and ratios:
#   tavrelh1 on a 10 MB help source      against cat of the same bytes
#   tavrelh2 on 10k, 100k, 1M index lines against cat of the index file and
#                                        against ogr2ogr building the same table
# Usage: bench/run.sh [runs]   (default 10 runs per command; needs hyperfine)
# Not part of the test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
t1="$build/tavrelh1"
t2="$build/tavrelh2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
results="$work/results"
mkdir -p "$results"

echo "generating inputs in $work ..."
python3 "$root/bench/generate.py" help-source BIG.hlp --records 200000
mkdir BIG
ln -s /bin/true tavrelh2   # stage one hands over to a no-op, so only stage one is timed
for n in 10000 100000 1000000; do
  python3 "$root/bench/generate.py" index "idx$n.hl2" --lines "$n"
  mkdir -p "L$n"
  # The same rows as CSV with column types, for ogr2ogr.
  { echo "VIEWSET,WINDOW,FIELD,LEFTUPROW,LEFTUPCOL,RIGHTDNROW,RIGHTDNCOL,HELPTEXTP,HELPTEXTL,MAXLINELEN"
    tr -d '\r' < "idx$n.hl2"; } > "idx$n.csv"
  echo "Integer(2),Integer(4),Integer(3),Integer(2),Integer(2),Integer(2),Integer(2),Integer(7),Integer(5),Integer(3)" > "idx$n.csvt"
done

hf() {  # name, then hyperfine arguments
  local name=$1; shift
  hyperfine --runs "$runs" --warmup 1 --style none --export-json "$results/$name.json" "$@" >/dev/null
}

hf stage1 --command-name tavrelh1 "$t1 BIG" --command-name cat "cat BIG.hlp > copy.hlp"
for n in 10000 100000 1000000; do
  cmds=(--prepare "cp idx$n.hl2 L$n.hl2; rm -f L$n/helptext.dbf" --command-name tavrelh2 "setsid -w $t2 L$n"
        --prepare "rm -f copy.hl2" --command-name cat "cat idx$n.hl2 > copy.hl2")
  if command -v ogr2ogr >/dev/null; then
    cmds+=(--prepare "rm -rf ogr$n" --command-name ogr2ogr "ogr2ogr -f 'ESRI Shapefile' ogr$n idx$n.csv")
  fi
  hf "stage2_$n" "${cmds[@]}"
done

peak() {  # peak resident memory in KiB of one run
  /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null 2>&1 </dev/null || true
  cat "$work/mem"
}
{
  echo "stage1 $(peak "$t1" BIG)"
  for n in 10000 1000000; do
    cp "idx$n.hl2" "L$n.hl2"
    echo "stage2_$n $(peak setsid -w "$t2" "L$n")"
  done
} > "$results/memory.txt"
python3 "$root/bench/report.py" "$results"
