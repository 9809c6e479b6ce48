#!/usr/bin/env bash
# Runs every fuzz target for a longer time by hand: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKRONSET_FUZZ=ON -DKRONSET_FUZZ_SECONDS="${1:-600}" >/dev/null
cmake --build build-fuzz -j "${JOBS:-2}"
(cd build-fuzz && ctest --output-on-failure -V)
