#!/usr/bin/env bash
# Builds the programs and runs the bundled example (examples/SHOP.hlp) through
# both stages in a scratch copy, then shows what was made.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-example -DTAVREL_TESTS=OFF >/dev/null
cmake --build build-example -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
work=$(mktemp -d)
cp -r examples/. "$work/"
cd "$work"
PATH="$OLDPWD/build-example:$PATH" "$OLDPWD/build-example/tavrelh1" SHOP </dev/null || status=$?
echo
echo "exit status: ${status:-0}; help library in $work/SHOP:"
ls -l "$work/SHOP"
