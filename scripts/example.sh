#!/usr/bin/env bash
# Builds and installs the programs into a scratch prefix, then runs the
# bundled example (examples/SHOP.hlp) through both stages in a scratch copy
# and shows the help library that was made.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-example"
cmake -S "$root" -B "$build" -DTAVREL_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
prefix="$build/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
work=$(mktemp -d)
cp -r "$root/examples/." "$work/"
cd "$work"
# tavrelh1 finds tavrelh2 on PATH, where it was installed.
status=0
PATH="$prefix/bin:$PATH" tavrelh1 SHOP </dev/null || status=$?
echo
echo "exit status: $status"
echo "help library: $work/SHOP"
ls -l "$work/SHOP"
