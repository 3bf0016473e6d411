#!/usr/bin/env bash
# Builds and installs the programs into build-example/prefix, runs the bundled
# example (examples/SHOP.hlp) through both stages in build-example/run and
# shows the help library that was made. Everything it writes stays under
# build-example/.
#
# TAVREL_BUILD=DIR takes the Release build already configured in DIR (as
# scripts/test.sh does with build/, whose tests ran against it) instead of
# making one in build-example/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-example"
. "$root/scripts/packages.sh"
install_packages "${build_packages[@]}" >/dev/null
if [ -n "${TAVREL_BUILD:-}" ]; then
  build=$(cd "$TAVREL_BUILD" && pwd)
  grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" ||
    { echo "example: $build is no Release build" >&2; exit 1; }
else
  build="$out"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
prefix="$out/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
work="$out/run"
rm -rf "$work"
mkdir -p "$work"
cp -r "$root/examples/." "$work/"
cd "$work"
# tavrelh1 finds tavrelh2 on PATH, where it was installed. Without a
# terminal's input, a prompt would be answered N instead of waiting.
status=0
PATH="$prefix/bin:$PATH" tavrelh1 SHOP </dev/null || status=$?
echo
echo "exit status: $status"
echo "help library: $work/SHOP"
if [ -x "$prefix/bin/tavrelh" ]; then
  "$prefix/bin/tavrelh" list SHOP
else
  for file in SHOP/helptext.txt SHOP/helptext.dbf; do
    [ -f "$file" ] && echo "  $file: $(wc -c <"$file") bytes"
  done
  if [ -f SHOP/helptext.dbf ]; then
    # The record count: bytes 4 to 7 of the table header, little-endian.
    echo "  records: $(od -An -tu4 -j4 -N4 SHOP/helptext.dbf | tr -d ' ')"
  fi
fi
exit "$status"
