#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz/ and
# runs each for a bounded time (FUZZ_SECONDS, default 60) from its seed
# corpus in fuzz/corpus/<target>/. Any crash, leak, sanitizer report or
# timeout fails the script; the input that caused it is kept under
# build-fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-fuzz -DTAVREL_FUZZ=ON -DTAVREL_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j"$jobs"

scratch=$(mktemp -d /tmp/tfz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in compile import open_table; do
  work=build-fuzz/corpus/$target
  artifacts=build-fuzz/artifacts/$target
  mkdir -p "$work" "$artifacts"
  log=build-fuzz/fuzz_$target.log
  # The targets' scratch directories go here and are removed afterwards.
  export TMPDIR=$scratch
  echo "== fuzz_$target: ${seconds}s from $(ls fuzz/corpus/$target | wc -l) seeds"
  # The new inputs go to the work corpus; the seeds are only read.
  if ASAN_OPTIONS=detect_leaks=1 build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$log" || true
    echo "   corpus now $(ls "$work" | wc -l) inputs; no findings"
  else
    echo "   FINDING in fuzz_$target (log: $log, input under $artifacts/):" >&2
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 >&2 || tail -30 "$log" >&2
    status=1
  fi
done
exit $status
