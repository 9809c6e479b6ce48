#!/usr/bin/env bash
# Builds kronset and runs every test: once plain, once under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${JOBS:-2}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRONSET_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")
python3 tests/dos/realdos.py  # says why the real-DOS tests were skipped, if they were
cmake -S . -B build-asan -DKRONSET_SANITIZE=ON -DKRONSET_TESTS=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs" -LE nosanitize)
# Fuzz targets (libFuzzer with clang), each for a short fixed time; scripts/fuzz.sh runs longer.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKRONSET_FUZZ=ON \
  -DKRONSET_FUZZ_SECONDS="${KRONSET_FUZZ_SECONDS:-20}" >/dev/null
cmake --build build-fuzz -j "$jobs"
(cd build-fuzz && ctest --output-on-failure)
