#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (Google Benchmark, bench/) in a release build of
# their own (build-bench/) and runs each of them; arguments are passed on to every benchmark
# program (e.g. --benchmark_filter=Slime). The test script only checks that they compile.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_APP=OFF -DQM_UNIT_TESTS=OFF -DQM_BUILD_BENCH=ON
cmake --build build-bench -j"$(nproc)"
while IFS= read -r program; do
  echo "==== ${program#build-bench/}"
  "$program" "$@"
done < <(find build-bench/bench -type f -perm -u+x | sort)
