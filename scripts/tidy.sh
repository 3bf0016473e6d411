#!/usr/bin/env bash
# clang-tidy 14 over the programs' sources (common/, platform/, dbf/,
# stage1/, stage2/, tool/: every .cpp that the build compiles, and the
# headers of those folders through them) with the checks of .clang-tidy and
# the compile commands of a configured build. Any warning fails it: a new
# one is mended, or silenced on its line with NOLINT(check) and the reason.
#
#   scripts/tidy.sh [BUILD_DIR] [FILE...]    (default build/, every source)
#
# A step of scripts/test.sh, after the build. TIDY_JOBS says how many run at
# once (default: the number of cores); CLANG_TIDY names another clang-tidy.
# The whole output is in BUILD_DIR/tidy.out.
set -uo pipefail
cd "$(dirname "$0")/.."

clang_tidy=${CLANG_TIDY:-clang-tidy-14}
build=${1:-build}
[ $# -gt 0 ] && shift
jobs=${TIDY_JOBS:-$(nproc 2>/dev/null || echo 2)}
command -v "$clang_tidy" >/dev/null || { echo "tidy: $clang_tidy not found (scripts/packages.sh installs it)" >&2; exit 2; }
[ -f "$build/compile_commands.json" ] ||
  { echo "tidy: no $build/compile_commands.json: configure the build first (scripts/test.sh build)" >&2; exit 2; }

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(/usr/bin/python3 - "$build/compile_commands.json" "$PWD" <<'PY'
import json, os, sys
root = os.path.realpath(sys.argv[2])
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    if rel.split(os.sep)[0] in ("common", "platform", "dbf", "stage1", "stage2", "tool") and rel not in seen:
        seen.add(rel)
        print(rel)
PY
  )
fi
[ ${#files[@]} -gt 0 ] || { echo "tidy: no sources of the programs in $build/compile_commands.json" >&2; exit 2; }

out=$build/tidy.out
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" "$clang_tidy" -p "$build" --quiet >"$out" 2>&1
status=$?
# The findings, each once (a header's come with every source that includes it).
mapfile -t found < <(grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' "$out" | sort -u)
if [ ${#found[@]} -eq 0 ] && [ $status -eq 0 ]; then
  echo "tidy: ${#files[@]} sources, no warning"
  exit 0
fi
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$out"
echo "tidy: ${#found[@]} warnings in ${#files[@]} sources:"
printf '  %s\n' "${found[@]}"
[ $status -eq 0 ] || echo "tidy: clang-tidy failed (status $status)"
exit 1
