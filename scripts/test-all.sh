#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build's unit, transport,
# page and browser tests, then the unit tests once more under AddressSanitizer and UBSan, and the
# generator bridge and seed map tests under ThreadSanitizer.
#
# The unit tests run as a few long processes of GoogleTest's own sharding (label unit_shards)
# instead of one process per test (label unit, for picking single tests by hand): the unit test
# program links the whole window toolkit, and loading it costs about half a second of CPU per
# process, which over some 2,500 tests is more than the tests themselves.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=$(nproc)

bash scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQM_UNIT_SHARDS=8
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" -LE '^unit$'

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_BUILD_APP=OFF -DQM_BUILD_BENCH=OFF \
  -DQM_UNIT_SHARDS=12
cmake --build build-asan -j"$jobs" --target unit_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -L unit_shards --output-on-failure -j"$jobs"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_TSAN=ON -DQM_BUILD_APP=OFF -DQM_BUILD_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target seedmap_tsan_tests
ctest --test-dir build-tsan -L tsan --output-on-failure -j"$jobs"
