#!/usr/bin/env bash
# Installs what the tests need (Debian, as root), builds the plain and the
# sanitizer build, and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make libgtest-dev libgmock-dev tmux gdal-bin python3-dbfread dbview python3-pyte
  clang libclang-rt-14-dev valgrind)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "missing packages (install as root): ${missing[*]}" >&2
    exit 1
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DTAVREL_WERROR=ON
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -DTAVREL_WERROR=ON -DTAVREL_SANITIZE=ON
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs")

# Memory: both stages end to end under valgrind memcheck.
scripts/valgrind.sh
# Fuzzing: each target for about a minute (FUZZ_SECONDS) under ASan and UBSan.
FUZZ_SECONDS=${FUZZ_SECONDS:-60} scripts/fuzz.sh
