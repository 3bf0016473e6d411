#!/usr/bin/env bash
# Installs what the tests need (Debian, as root), then runs every step below:
# the layout of the C++ sources, the plain and the sanitizer build with all
# their tests, clang-tidy, valgrind, fuzzing, the bundled example, the Debian
# package and the Windows build under wine (--list names them). Quiet by default: one line per step (the fuzzing
# step one line per target), the full details of whatever fails, and a last
# line "N passed, N failed" for all steps together with the time.
#
#   scripts/test.sh                 every step
#   scripts/test.sh --verbose       everything every step prints
#   scripts/test.sh STEP...         only the named steps (see --list)
#
# Each step's whole output is kept in build-logs/<step>.log.
set -uo pipefail
cd "$(dirname "$0")/.."

. scripts/packages.sh

verbose=0
selected=()
for arg in "$@"; do
  case "$arg" in
    --verbose|-v) verbose=1 ;;
    --list) selected=(--list) ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) selected+=("$arg") ;;
  esac
done

jobs=$(nproc 2>/dev/null || echo 2)
logs=build-logs
mkdir -p "$logs"
passed=0
failed=0
failed_steps=()
started=$(date +%s)

# ---- The steps. Each prints what it likes; run_step keeps it in the log and
# sums it up. A step may add to the counts through count_tests (ctest steps);
# any other step counts as one check, passed or failed by its exit status.

count_file=""
count_tests() { echo "$1 $2" >>"$count_file"; }

# ctest over one build directory; counts every test, keeps failed details.
# Each test runs once: one that fails fails the step. Two tests a core: many
# of them spend part of their time waiting for the programs they run.
run_ctest() {
  local dir=$1
  shift
  local out=$dir/ctest.out
  # ctest starts the tests that took longest first, by the times it kept
  # from an earlier run; a build without its own starts from the plain
  # build's (the same tests, slower alike).
  local costs=Testing/Temporary/CTestCostData.txt
  if [ ! -s "$dir/$costs" ] && [ -s "build/$costs" ]; then
    mkdir -p "$dir/Testing/Temporary" && cp "build/$costs" "$dir/$costs"
  fi
  (cd "$dir" && env "$@" ctest --output-on-failure -j$((2 * jobs))) >"$out" 2>&1
  local status=$?
  cat "$out"
  local summary
  summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$out" | tail -1)
  if [ -n "$summary" ]; then
    local bad total
    bad=$(sed -E 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
    total=$(sed -E 's/.*tests failed out of ([0-9]+).*/\1/' <<<"$summary")
    count_tests $((total - bad)) "$bad"
  else
    count_tests 0 1
  fi
  return $status
}

step_packages() { install_packages "${test_packages[@]}" && install_npm; }

# Every C++ file laid out as .clang-format says (scripts/format.sh --fix
# lays them out).
step_format() { scripts/format.sh; }

# The Release build, as packaged, with the tests: the tests run against it,
# and the example and the package steps use it as it is.
step_build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTAVREL_WERROR=ON && cmake --build build -j"$jobs"
}

step_tests() { run_ctest build; }

# clang-tidy over the programs' sources with the build's compile commands:
# no warning.
step_tidy() { scripts/tidy.sh build; }

step_build_asan() {
  cmake -S . -B build-asan -DTAVREL_WERROR=ON -DTAVREL_SANITIZE=ON && cmake --build build-asan -j"$jobs"
}

step_tests_asan() { run_ctest build-asan ASAN_OPTIONS=detect_leaks=1; }

# Both stages end to end under valgrind memcheck.
step_valgrind() { scripts/valgrind.sh; }

# Each fuzz target for 30 seconds under ASan and UBSan (FUZZ_SECONDS for
# another time; a long campaign is scripts/fuzz.sh on its own); one line
# per target.
step_fuzz() { FUZZ_SECONDS=${FUZZ_SECONDS:-30} scripts/fuzz.sh; }

# The README's first command: the bundled example through both stages, shown
# with tavrelh list, from the build step's programs.
step_example() {
  local out=$logs/example.out
  TAVREL_BUILD=build scripts/example.sh >"$out" 2>&1
  local status=$?
  cat "$out"
  [ $status -eq 0 ] && grep -q "have been created" "$out" && grep -q "exit status: 0" "$out"
}

# The VS Code extension built into a .vsix with npm, its grammar tested on
# the examples, the .vsix tested inside code-server; its tallies are the
# lines "grammar: N passed, N failed" and "vscode: N passed, N failed".
step_editors() {
  local out=$logs/editors.out
  scripts/vscode.sh build/vscode >"$out" 2>&1
  local status=$?
  cat "$out"
  local tally
  while read -r tally; do
    count_tests $(sed -E 's/^[a-z]+: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/' <<<"$tally")
  done < <(grep -E '^(grammar|vscode): [0-9]+ passed, [0-9]+ failed$' "$out")
  return $status
}

# The Debian package of the build step's Release build: lintian, dpkg -i,
# the example from /usr/bin, dpkg -r.
step_package() { TAVREL_BUILD=build scripts/package_test.sh; }

# The Windows programs, cross-built and tested under wine; its tally is the
# last line of windows.sh.
step_windows() {
  local out=$logs/windows.out
  scripts/windows.sh >"$out" 2>&1
  local status=$?
  cat "$out"
  local tally
  tally=$(grep -E '^windows: [0-9]+ passed, [0-9]+ failed$' "$out" | tail -1)
  if [ -n "$tally" ]; then
    count_tests $(sed -E 's/^windows: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/' <<<"$tally")
  else
    count_tests 0 1
  fi
  return $status
}

steps=(packages format build tests tidy build_asan tests_asan valgrind fuzz example editors package windows)
# Steps whose own lines are the summary, shown as they come even when quiet:
# the lines of fuzz.sh that name a target (one per target) or a finding, and
# the line of vscode.sh that says a test was skipped.
shows_lines=(fuzz editors)
summary_lines='^(== )?fuzz_|FINDING|^vscode: skipped'

# A failed step that the later steps need stops the run.
needed_by_later=(packages build build_asan)

# ---- Running them.

contains() {
  local item=$1
  shift
  local x
  for x in "$@"; do [ "$x" = "$item" ] && return 0; done
  return 1
}

seconds_since() { echo $(($(date +%s) - $1)); }

# Lines of a ctest log worth showing for a failure: each failed test's output
# in full, and ctest's list of failures.
failure_details() {
  awk '
    /^ +Start +[0-9]+:/ { next }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+:/ { show = ($0 ~ /\*\*\*(Failed|Timeout|Exception)| Not Run /) }
    /^The following tests FAILED:/ { show = 1 }
    show { print }
  ' "$1"
}

run_step() {
  local name=$1
  local log=$logs/$name.log
  local t0
  t0=$(date +%s)
  count_file=$logs/$name.counts
  : >"$count_file"
  local status
  if [ $verbose -eq 1 ]; then
    echo "== $name"
    "step_$name" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
  elif contains "$name" "${shows_lines[@]}"; then
    "step_$name" 2>&1 | tee "$log" | grep --line-buffered -E "$summary_lines" | sed "s/^== //; s/^/  /"
    status=${PIPESTATUS[0]}
  else
    "step_$name" >"$log" 2>&1
    status=$?
  fi
  local elapsed
  elapsed=$(seconds_since "$t0")
  local counts p f
  counts=$(awk '{p += $1; f += $2} END {print p + 0, f + 0}' "$count_file")
  read -r p f <<<"$counts"
  if [ "$p" -eq 0 ] && [ "$f" -eq 0 ]; then
    if [ $status -eq 0 ]; then p=1; else f=1; fi
  elif [ $status -ne 0 ] && [ "$f" -eq 0 ]; then
    f=1
  fi
  passed=$((passed + p))
  failed=$((failed + f))
  local what="ok"
  [ $status -eq 0 ] || { what="FAILED"; failed_steps+=("$name"); }
  local tally=""
  [ -s "$count_file" ] && tally=", $p passed, $f failed"
  printf '%-11s %s (%ss%s)\n' "$name" "$what" "$elapsed" "$tally"
  if [ $status -ne 0 ] && [ $verbose -eq 0 ]; then
    local details
    if [[ $name == tests* ]]; then
      local dir=build
      [ "$name" = tests_asan ] && dir=build-asan
      details=$(failure_details "$dir/ctest.out")
    fi
    # A compiler's errors may lie far above the end of a parallel build's
    # output: show them first, then the end of the output.
    if [ -z "${details:-}" ] && grep -qE ': (fatal )?error:' "$log"; then
      details=$(grep -E -A4 ': (fatal )?error:' "$log" | head -n 60; echo ...; tail -n 8 "$log")
    fi
    if [ -z "${details:-}" ]; then
      details=$(tail -n 60 "$log")
    fi
    echo "----- $name: what failed (whole output in $log)"
    echo "$details"
    echo "-----"
  fi
  return $status
}

if [ "${selected[0]:-}" = --list ]; then
  printf '%s\n' "${steps[@]}"
  exit 0
fi
for name in "${selected[@]}"; do
  contains "$name" "${steps[@]}" || { echo "no step '$name' (steps: ${steps[*]})" >&2; exit 2; }
done

for name in "${steps[@]}"; do
  [ ${#selected[@]} -eq 0 ] || contains "$name" "${selected[@]}" || continue
  if ! run_step "$name" && contains "$name" "${needed_by_later[@]}"; then
    echo "stopping: the later steps need '$name'"
    break
  fi
done

total=$(seconds_since "$started")
[ ${#failed_steps[@]} -eq 0 ] || echo "failed steps: ${failed_steps[*]}"
printf '%d passed, %d failed in %dm%02ds\n' "$passed" "$failed" $((total / 60)) $((total % 60))
[ "$failed" -eq 0 ] && [ ${#failed_steps[@]} -eq 0 ]
