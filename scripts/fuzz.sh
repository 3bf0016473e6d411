#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz/ and
# runs each for a bounded time from its seed corpus in fuzz/corpus/<target>/,
# as many targets at once as there are cores, with inputs up to 64 KiB and no
# allocation over 64 MB. Any crash, leak, sanitizer report, oversized
# allocation or timeout fails the script; the input that caused it is kept
# under build-fuzz/artifacts/<target>/.
#
#   scripts/fuzz.sh [seconds-per-target]     (or FUZZ_SECONDS; default 40)
#
# FUZZ_TARGETS="compile import open_table stage1_run stage2_run tool_read lsp check display_text" names the
# targets to run (default: all of them); FUZZ_JOBS how many run at once
# (default: the number of cores).
#
# Prints one line per target; the libFuzzer logs are build-fuzz/fuzz_<target>.log.
# A long campaign is the same call with more seconds; its new inputs collect
# in build-fuzz/corpus/<target>/, and
#   build-fuzz/fuzz/fuzz_<target> -merge=1 fuzz/corpus/<target> build-fuzz/corpus/<target>
# adds what they cover to the seeds.
#
#   scripts/fuzz.sh --coverage
# runs each target once over its corpora (fuzz/corpus/<target>/ and
# build-fuzz/corpus/<target>/) in a build with source-based coverage
# (build-fuzz-cov/) and prints the product code's line coverage per target
# and for all targets together (llvm-cov; tests/ and fuzz/ left out).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
# FUZZ_TARGETS picks targets by name (default: all).
read -r -a targets <<<"${FUZZ_TARGETS:-compile import open_table stage1_run stage2_run tool_read lsp check display_text}"

if [ "${1:-}" = --coverage ]; then
  cov=build-fuzz-cov
  mkdir -p "$cov"
  { cmake -S . -B "$cov" -DTAVREL_FUZZ=ON -DTAVREL_FUZZ_COVERAGE=ON -DTAVREL_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ &&
    cmake --build "$cov" -j"$jobs" --target "${targets[@]/#/fuzz_}"; } >"$cov/build.log" 2>&1 ||
    { echo "fuzz: coverage build failed ($cov/build.log)" >&2; exit 1; }
  root=$(pwd)
  # The TOTAL line of llvm-cov report: lines and branches covered.
  summary() { awk '/^TOTAL/ {printf "lines %d of %d (%s), branches %d of %d (%s)\n", $8 - $9, $8, $10, $11 - $12, $11, $13}'; }
  ignore="^(/usr/|$root/tests/|$root/fuzz/)"
  objects=()
  for target in "${targets[@]}"; do
    corpora=("fuzz/corpus/$target")
    [ -d "build-fuzz/corpus/$target" ] && corpora+=("build-fuzz/corpus/$target")
    LLVM_PROFILE_FILE="$cov/$target.profraw" "$cov/fuzz/fuzz_$target" -runs=0 -max_len=65536 \
      "${corpora[@]}" >"$cov/run_$target.log" 2>&1
    llvm-profdata merge -sparse "$cov/$target.profraw" -o "$cov/$target.profdata"
    printf 'fuzz_%s: ' "$target"
    llvm-cov report "$cov/fuzz/fuzz_$target" -instr-profile="$cov/$target.profdata" \
      -ignore-filename-regex="$ignore" | summary
    objects+=(-object "$cov/fuzz/fuzz_$target")
  done
  llvm-profdata merge -sparse "$cov"/*.profraw -o "$cov/all.profdata"
  printf 'all targets: '
  # (Inline functions instrumented alike in several targets draw a warning.)
  llvm-cov report "${objects[@]:1}" -instr-profile="$cov/all.profdata" \
    -ignore-filename-regex="$ignore" 2>/dev/null | summary
  exit 0
fi

seconds=${1:-${FUZZ_SECONDS:-40}}

mkdir -p build-fuzz
# Only the targets are built, not the programs.
if ! { cmake -S . -B build-fuzz -DTAVREL_FUZZ=ON -DTAVREL_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ &&
       cmake --build build-fuzz -j"$jobs" --target "${targets[@]/#/fuzz_}"; } >build-fuzz/build.log 2>&1; then
  echo "fuzz: build failed (build-fuzz/build.log):" >&2
  grep -E 'error|Error' build-fuzz/build.log | head -20 >&2 || tail -20 build-fuzz/build.log >&2
  exit 1
fi

scratch=$(mktemp -d /tmp/tfz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# One target: its libFuzzer run, then its summary line in $scratch/<target>.
fuzz_one() {
  local target=$1
  local work=build-fuzz/corpus/$target artifacts=build-fuzz/artifacts/$target log=build-fuzz/fuzz_$target.log
  mkdir -p "$work" "$artifacts"
  local seeds
  seeds=$(find "fuzz/corpus/$target" -type f | wc -l)
  # The new inputs go to the work corpus; the seeds are only read.
  if ASAN_OPTIONS=detect_leaks=1 TMPDIR=$scratch build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" \
      -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=64 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    local runs rate cov
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    cov=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
    printf 'fuzz_%s: ok, %s runs in %ss (%s/s), %s, %s seeds, corpus %s\n' "$target" "$runs" "$seconds" \
      "$rate" "$cov" "$seeds" "$(find "$work" -type f | wc -l)" >"$scratch/$target"
  else
    local what
    what=$(grep -m1 -E 'ERROR: |runtime error|out-of-memory|malloc\(|timeout' "$log" || echo "see the log")
    printf 'fuzz_%s: FINDING: %s (log %s, input under %s/)\n' "$target" "$what" "$log" "$artifacts" \
      >"$scratch/$target"
    return 1
  fi
}

status=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
for target in "${targets[@]}"; do cat "$scratch/$target"; done
exit $status
