#!/usr/bin/env bash
# Times tavrelh list, list --json and check on help libraries of 100,000 and
# 1,000,000 records (bench/generate_library.py) and prints each run's peak
# memory, to show that it stays flat: the records are streamed, never held.
# Usage: bench/tool.sh [runs]   (default 5 runs per command)
# Needs cmake, a C++ compiler, python3 and /usr/bin/time; hyperfine when
# present. Builds Release in build-bench/; not part of the test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
build="$root/build-bench"
mkdir -p "$build"
log="$build/bench-build.log"
echo "building Release in $build ..."
{ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=OFF -DTAVREL_MAN=OFF &&
  cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target tavrelh; } >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
tavrelh="$build/tavrelh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for n in 100000 1000000; do
  echo "generating a library of $n records ..."
  python3 "$root/bench/generate_library.py" "L$n" --records "$n"
done

peak() {  # peak resident memory in KiB of one run of the command
  /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -1
}
for n in 100000 1000000; do
  for cmd in "list L$n" "list --json L$n" "check L$n"; do
    # shellcheck disable=SC2086
    if command -v hyperfine >/dev/null; then
      mean=$(hyperfine --runs "$runs" --warmup 1 --style none --export-json "$work/h.json" "$tavrelh $cmd >/dev/null" \
        >/dev/null 2>&1 && python3 -c "import json;print('%.3f s' % json.load(open('$work/h.json'))['results'][0]['mean'])")
    else
      start=$(date +%s.%N); for _ in $(seq "$runs"); do $tavrelh $cmd >/dev/null || true; done
      mean=$(python3 -c "print('%.3f s' % (($(date +%s.%N) - $start) / $runs))")
    fi
    # shellcheck disable=SC2086
    printf '%-26s mean %-9s peak %s KiB\n' "tavrelh $cmd" "$mean" "$(peak $tavrelh $cmd)"
  done
done
