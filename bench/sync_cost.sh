#!/usr/bin/env bash
# What writing the library through to the disk costs: both stages timed as
# they are and as a copy of the same source whose syncs do nothing (the
# fsync calls taken out of platform/file.cpp, nothing else changed), in the
# same hyperfine sessions, on the file system of a work directory:
#   SHOP       examples/SHOP.hlp, both stages, replacing a library (the
#              typical small rebuild)
#   BIG        bench/generate.py's 10 MB help source, both stages, replacing
#   1M lines   tavrelh2 alone on bench/generate.py's 1,000,000 index lines
# and, when strace is installed, the time spent inside each fsync of the
# synced runs (strace -T), the median of the runs: on a loaded machine the
# difference of two wall-clock medians is lost in their spread, the time
# inside the calls is not.
# Usage: bench/sync_cost.sh [runs] [work-directory]   (default 20 runs; the
#   work directory defaults to one under build-bench/, so on the disk of the
#   checkout: tmpfs would make every sync free). Needs cmake, a C++
#   compiler, python3 and hyperfine; not part of the test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
mkdir -p "$root/build-bench"
work=${2:-$(mktemp -d "$root/build-bench/sync-cost.XXXXXX")}
for tool in cmake python3 hyperfine; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 1; }
done
trap 'rm -rf "$work"' EXIT
log="$work/build.log"

build() {  # source directory, build directory
  { cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=OFF -DTAVREL_MAN=OFF &&
    cmake --build "$2" -j"$(nproc 2>/dev/null || echo 2)" --target tavrelh1 tavrelh2; } >>"$log" 2>&1 ||
    { cat "$log" >&2; exit 1; }
}
echo "building both Release in $work ..."
mkdir "$work/nosync-src"
(cd "$root" && git ls-files -z | tar -c --null -T -) | tar -x -C "$work/nosync-src"
# The one change: fsync is never called, and counts as done.
sed -i 's/if (syscalls().fsync(fd) == 0) return 0;/return 0;/' "$work/nosync-src/platform/file.cpp"
if grep -q 'syscalls().fsync' "$work/nosync-src/platform/file.cpp"; then
  echo "bench: the sync call was not taken out" >&2
  exit 1
fi
build "$root" "$work/sync"
build "$work/nosync-src" "$work/nosync"

cd "$work"
echo "generating inputs in $work ..."
cp "$root/examples/SHOP.hlp" SHOP.hlp
mkdir SHOP
python3 "$root/bench/generate.py" help-source BIG.hlp --records 200000
mkdir BIG
python3 "$root/bench/generate.py" index idx.hl2 --lines 1000000
mkdir L
for v in sync nosync; do mkdir "run-$v"; done

# Each variant starts its own tavrelh2 from its run directory (the current
# directory is searched first), and builds once before the timing, so that
# every timed run replaces a library.
for v in sync nosync; do
  ln -s "$work/$v/tavrelh2" "run-$v/tavrelh2"
  for app in SHOP BIG; do
    ln -s "$work/$app.hlp" "run-$v/$app.hlp"
    mkdir -p "run-$v/$app"
    (cd "run-$v" && setsid -w "$work/$v/tavrelh1" "$app" >/dev/null 2>&1 </dev/null)
  done
  mkdir "run-$v/L"
done

hf() {  # name, then hyperfine arguments
  echo "timing $1 ..."
  local name=$1
  shift
  hyperfine --runs "$runs" --warmup 2 --style none --export-markdown "$work/$name.md" "$@" >/dev/null 2>&1
  cat "$work/$name.md"
  echo
}
# Every timed run starts with nothing waiting to be written (sync in the
# prepare step), so that neither variant pays for what the one before it
# left in the page cache.
for app in SHOP BIG; do
  hf "$app" --prepare sync --command-name "$app synced" "cd run-sync && setsid -w $work/sync/tavrelh1 $app" \
            --prepare sync --command-name "$app not synced" "cd run-nosync && setsid -w $work/nosync/tavrelh1 $app"
done
hf stage2_1M \
  --prepare "cp idx.hl2 run-sync/L.hl2 && sync" --command-name "1M lines synced" \
  "cd run-sync && setsid -w $work/sync/tavrelh2 L" \
  --prepare "cp idx.hl2 run-nosync/L.hl2 && sync" --command-name "1M lines not synced" \
  "cd run-nosync && setsid -w $work/nosync/tavrelh2 L"

command -v strace >/dev/null || { echo "(strace is not installed: no time inside the calls)"; exit 0; }
echo "time inside each fsync, synced runs, median of $runs (strace -T):"
inside() {  # label, prepare command, then the command (run in run-sync)
  local label=$1 prepare=$2
  shift 2
  for _ in $(seq "$runs"); do
    bash -c "$prepare"
    (cd run-sync && strace -f -T -e trace=fsync -o "$work/strace.txt" "$@" >/dev/null 2>&1 </dev/null) || true
    grep -o '<[0-9.]*>' "$work/strace.txt" | tr -d '<>' | paste -sd' '
  done | python3 -c '
import statistics, sys
label = sys.argv[1]
runs = [[float(x) * 1000 for x in line.split()] for line in sys.stdin if line.strip()]
calls = max(len(r) for r in runs)
each = [statistics.median(r[i] for r in runs if len(r) > i) for i in range(calls)]
total = statistics.median(sum(r) for r in runs)
print(f"  {label}: {calls} calls, {total:.1f} ms in all (each: " + ", ".join(f"{t:.1f}" for t in each) + " ms)")
' "$label"
}
inside SHOP sync setsid -w "$work/sync/tavrelh1" SHOP
inside BIG sync setsid -w "$work/sync/tavrelh1" BIG
inside "1M lines" "cp idx.hl2 run-sync/L.hl2 && sync" setsid -w "$work/sync/tavrelh2" L
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
