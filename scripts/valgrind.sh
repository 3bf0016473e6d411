#!/usr/bin/env bash
# Runs both stages end to end under valgrind memcheck (stage one replaces
# itself with stage two, which valgrind follows), once on the normal path
# and once ending at the Retry prompt, with a full leak check. Any memory
# error or leak fails the script (exit status 99 from valgrind).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ ! -x build/tavrelh1 ] || [ ! -x build/tavrelh2 ]; then
  cmake -S . -B build -DTAVREL_WERROR=ON >/dev/null
  cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target tavrelh1 tavrelh2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
vg=(valgrind --quiet --trace-children=yes --error-exitcode=99 --leak-check=full
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible)

# The whole run: help source to text store and help table.
mkdir "$work/SHOP"
cp examples/SHOP.hlp "$work/"
status=0
(cd "$work" && PATH="$root/build:/usr/bin:/bin" "${vg[@]}" "$root/build/tavrelh1" SHOP </dev/null >out.txt 2>err.txt) || status=$?
if [ "$status" -ne 0 ] || [ ! -s "$work/SHOP/helptext.dbf" ]; then
  echo "valgrind: the end-to-end run failed with status $status" >&2
  cat "$work/out.txt" "$work/err.txt" >&2
  exit 1
fi
echo "valgrind: tavrelh1 -> tavrelh2 end to end: clean (status 0, $(wc -c <"$work/SHOP/helptext.dbf") bytes of help table)"

# Stage two alone, ending at the Retry prompt (no library directory, no keys).
printf '1,2,3,5,10,8,39,0,31,17\r\n' >"$work/NONE.hl2"
status=0
(cd "$work" && "${vg[@]}" "$root/build/tavrelh2" NONE </dev/null >out2.txt 2>err2.txt) || status=$?
if [ "$status" -ne 1 ] || ! grep -q 'Retry? (Y/N)' "$work/out2.txt"; then
  echo "valgrind: the run that ends at the Retry prompt gave status $status" >&2
  cat "$work/out2.txt" "$work/err2.txt" >&2
  exit 1
fi
echo "valgrind: tavrelh2 ending at the Retry prompt: clean (status 1)"

# tavrelh build: the same library in one process, with its findings (the
# example's errors ignored, so that it builds all the same), and a refused
# source that leaves the library as it was.
if [ -x build/tavrelh ]; then
  mkdir "$work/ONE"
  cp examples/MISTAKES.hlp "$work/ONE.hlp"
  status=0
  (cd "$work" && "${vg[@]}" "$root/build/tavrelh" build --source-encoding utf-8 \
    --ignore key-not-numbers --ignore blank-line --ignore corner-out-of-range --ignore window-line-cut --ignore window-line-not-numbers --ignore comment-in-records --ignore spelled-terminator --ignore duplicate-key ONE </dev/null >out3.txt 2>err3.txt) ||
    status=$?
  if [ "$status" -ne 0 ] || [ ! -s "$work/ONE/helptext.dbf" ] || ! grep -q '^built ONE: ' "$work/out3.txt"; then
    echo "valgrind: tavrelh build gave status $status" >&2
    cat "$work/out3.txt" "$work/err3.txt" >&2
    exit 1
  fi
  printf '1,1,1\r\n1,1,5,10\r\n%01000d\r\n\001\r\n' 0 >"$work/ONE.hlp"
  status=0
  (cd "$work" && "${vg[@]}" "$root/build/tavrelh" build ONE </dev/null >out4.txt 2>err4.txt) || status=$?
  if [ "$status" -ne 1 ] || ! grep -q '\[refused\]' "$work/err4.txt"; then
    echo "valgrind: tavrelh build of a refused source gave status $status" >&2
    cat "$work/out4.txt" "$work/err4.txt" >&2
    exit 1
  fi
  echo "valgrind: tavrelh build, built and refused: clean (status 0 and 1)"
fi
