#!/usr/bin/env bash
# The layout of the C++ sources: every .cpp and .h of the tree (the fuzz
# corpus aside) as clang-format 14 lays it out by .clang-format.
#
#   scripts/format.sh            check: names each file laid out otherwise,
#                                shows its first places, exits 1
#   scripts/format.sh --fix      lays those files out in place
#   scripts/format.sh [--fix] FILE...   only these files
#
# A step of scripts/test.sh. CLANG_FORMAT names another clang-format.
set -uo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format-14}
fix=0
if [ "${1:-}" = --fix ]; then
  fix=1
  shift
fi
command -v "$clang_format" >/dev/null || { echo "format: $clang_format not found (scripts/packages.sh installs it)" >&2; exit 2; }

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  # The files git knows and the new ones it does not ignore; outside a git
  # checkout, every file of the tree.
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' ':!:fuzz/corpus/*' |
      while read -r f; do [ -f "$f" ] && echo "$f"; done)
  else
    mapfile -t files < <(find . -path ./fuzz/corpus -prune -o -path './build*' -prune -o \
      -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
  fi
fi

if [ $fix -eq 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 16 -P "$(nproc 2>/dev/null || echo 2)" "$clang_format" -i
  exit $?
fi

# One clang-format per file, in parallel; each file that differs is named,
# the first five with their first three places.
bad=()
while read -r f; do bad+=("$f"); done < <(
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 1 -P "$(nproc 2>/dev/null || echo 2)" sh -c \
    '"$0" --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1"' "$clang_format" | sort)
if [ ${#bad[@]} -eq 0 ]; then
  echo "format: ${#files[@]} files laid out as .clang-format says"
  exit 0
fi
for f in "${bad[@]:0:5}"; do
  "$clang_format" --dry-run "$f" 2>&1 | grep -A2 -m3 'warning:' | grep -v '^--$'
done
echo "format: ${#bad[@]} of ${#files[@]} files laid out otherwise: ${bad[*]}"
echo "format: scripts/format.sh --fix lays them out (or $clang_format -i FILE)"
exit 1
