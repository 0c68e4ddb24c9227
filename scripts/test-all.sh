#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, each compiled and run once where once is
# enough:
#  - release build: the program, and the tests that need it running (transport and hostile
#    programs, the browser tests, the window, the page's own unit tests, the embedded viewer
#    files), plus the one unit test whose memory bound only means something without
#    AddressSanitizer; the benchmark sources are compiled for syntax only (scripts/bench.sh builds
#    and runs them);
#  - AddressSanitizer/UBSan build (-Og): the unit tests, as a few long GoogleTest shards, with
#    their common headers precompiled once (QM_PRECOMPILED_HEADERS);
#  - ThreadSanitizer build (-O1): only the generator bridge and seed map tests and what they link.
# The two sanitizer builds compile at a low priority (nice 10) beside the release tests.
# The unit tests do not link the window toolkit, so their processes start quickly. All three
# builds compile in unity batches (QM_UNITY_BUILD). At the end a table gives each stage's wall
# time and CPU time (user + system of everything it ran).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=$(nproc)
# Compilers and test shards run one more at a time than there are cores: beside another busy
# process the build then gets its share of every core (with as many as the cores, one of them
# often waited on a core the other process held: the release build used 1.2 of 2 cores, with one
# job more 1.4).
build_jobs=$((jobs + 1))

# CPU: user + system seconds of every finished child of this shell so far (`times` runs in this
# shell itself: in a subshell it would count only the subshell's own children).
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
read_cpu() {
  times >"$times_file"
  CPU=$(awk 'NR == 2 {
    n = split($0, f, " "); total = 0
    for (i = 1; i <= n; i++) { split(f[i], p, "m"); sub("s", "", p[2]); total += p[1] * 60 + p[2] }
    printf "%.0f", total }' "$times_file")
}
# A failing stage does not stop the later ones (each build still runs its own tests); the script
# fails at the end, naming the stages that failed.
report=""
failed=()
run_stage() {
  local name=$1 status=0
  shift
  local wall0=$SECONDS cpu0
  read_cpu
  cpu0=$CPU
  echo "==== $name"
  "$@" || status=$?
  read_cpu
  local result="passed"
  if ((status != 0)); then
    result="FAILED ($status)"
    failed+=("$name")
  fi
  report+=$(printf '%-40s %8d %10d  %s' "$name" $((SECONDS - wall0)) $((CPU - cpu0)) "$result")$'\n'
  echo "==== $name: $((SECONDS - wall0)) s wall, $((CPU - cpu0)) CPU s, $result"
}

# One stage may run in the background beside the next ones: its output goes to its own log,
# printed whole once it has ended; its wall time runs from its start to its end, its CPU time is
# that of everything it ran.
bg_pid=""
bg_name=""
bg_log=""
bg_wall0=0
start_background() {
  bg_name=$1
  shift
  bg_log=$(mktemp)
  bg_wall0=$SECONDS
  echo "==== $bg_name (in the background)"
  (
    status=0
    "$@" || status=$?
    times >"$bg_log.times"
    exit $status
  ) >"$bg_log" 2>&1 &
  bg_pid=$!
}
# Gives a process and all it has started back the ordinary priority (root may lower a nice value;
# anyone else keeps the lowest and only loses time).
renice_tree() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do renice_tree "$child"; done
  renice -n 0 -p "$1" >/dev/null 2>&1 || true
}
finish_background() {
  local status=0 wall bg_wait0=$SECONDS
  # Nothing runs beside it any more: what is left of it runs at the ordinary priority, so that it
  # is not starved by another busy process on the machine.
  renice_tree "$bg_pid"
  wait "$bg_pid" || status=$?
  wall=$((SECONDS - bg_wall0))
  cat "$bg_log"
  local cpu
  cpu=$(awk 'NR == 2 {
    n = split($0, f, " "); total = 0
    for (i = 1; i <= n; i++) { split(f[i], p, "m"); sub("s", "", p[2]); total += p[1] * 60 + p[2] }
    printf "%.0f", total }' "$bg_log.times" 2>/dev/null || echo 0)
  rm -f "$bg_log" "$bg_log.times"
  local result="passed"
  if ((status != 0)); then
    result="FAILED ($status)"
    failed+=("$bg_name")
  fi
  report+=$(printf '%-40s %8d %10d  %s' "$bg_name" "$wall" "${cpu:-0}" "$result, $((SECONDS - bg_wait0)) s of it after the stages before")$'\n'
  echo "==== $bg_name: $wall s wall, ${cpu:-0} CPU s, $result (waited for it $((SECONDS - bg_wait0)) s)"
}

release_build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQM_UNIT_TESTS=OFF -DQM_BUILD_BENCH=OFF -DQM_CHECK_BENCH=ON -DQM_UNITY_BUILD=ON
  cmake --build build -j"$build_jobs"
}
asan_build() {
  # -Og compiles in two thirds of the time -O1 takes under the sanitizers, and the tests run about
  # a sixth slower: a quarter less time for the two together. -g1 keeps line numbers in the reports
  # at a small part of the cost of full debugging information. Debug keeps the assertions. The
  # unit tests' common headers (GoogleTest, JSON, Asio, the standard library) are parsed once
  # instead of once per batch of tests.
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1" \
    -DCMAKE_C_FLAGS_DEBUG="-Og -g1" -DQM_SANITIZE=ON -DQM_BUILD_APP=OFF -DQM_BUILD_BENCH=OFF -DQM_UNIT_SHARDS=16 \
    -DQM_UNITY_BUILD=ON -DQM_PRECOMPILED_HEADERS=ON
  cmake --build build-asan -j"$build_jobs" --target unit_tests
}
asan_tests() {
  # 16 shards (set in asan_build): the heaviest few tests fall into different shards, so that no
  # shard runs long alone at the end. Allocation and free stacks of 10 frames instead of 30: the
  # same faults are found, and tests that allocate much run about a sixth faster (unwinding deep
  # stacks on every allocation).
  ASAN_OPTIONS=detect_leaks=1:malloc_context_size=10 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -L unit_shards --output-on-failure -j"$build_jobs"
}
tsan_build() {
  # -O1 -g1: ThreadSanitizer sees the same races at -O1, and line tables are all its reports need
  # (-O2 with full debugging information took two fifths more time to compile).
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DQM_TSAN=ON -DQM_BUILD_APP=OFF -DQM_BUILD_BENCH=OFF \
    -DQM_UNIT_TESTS=OFF -DQM_UNITY_BUILD=ON
  cmake --build build-tsan -j"$build_jobs" --target seedmap_tsan_tests
}

# The tests read the game's own saved worlds from the shared folder beside the repository.
shared_dir="$(cd .. && pwd)/shared"
if [ ! -d "$shared_dir/fixtures/java" ] || [ ! -d "$shared_dir/fixtures/bedrock" ] || [ ! -d "$shared_dir/data" ]; then
  echo "The tests need the shared folder beside this repository's folder: the worlds the game saved" >&2
  echo "in $shared_dir/fixtures (java/ and bedrock/) and the game data in $shared_dir/data; see README.md." >&2
  exit 1
fi

run_stage "dependencies" bash scripts/install-deps.sh
run_stage "release build" release_build

# The sanitizer builds compile at a low priority beside the release tests, which spend much of
# their time waiting for a page, a browser or a reply: the compilers take what the tests leave
# idle and mostly give way when a test wants a core. Not the lowest priority: beside another busy
# process a compiler at nice 19 gets almost nothing of the core that process holds, and the
# builds made little progress during the tests; at nice 10 they get a small share of it. The
# builds go on at the ordinary priority after the tests end, if they have not finished by then.
sanitizer_builds() {
  local status=0
  renice -n 10 -p "$BASHPID" >/dev/null
  asan_build || status=1
  tsan_build || status=1
  return $status
}
start_background "sanitizer builds (ASan/UBSan, TSan)" sanitizer_builds
# The browser and program tests spend most of their time waiting for a page or a reply: four run
# side by side whatever the number of cores (more only add to the polling while they wait).
run_stage "release tests" ctest --test-dir build --output-on-failure -j4
finish_background
run_stage "sanitizer unit tests" asan_tests
run_stage "ThreadSanitizer tests" ctest --test-dir build-tsan -L tsan --output-on-failure -j"$jobs"

read_cpu
echo
printf '%-40s %8s %10s\n' "stage" "wall s" "CPU s"
printf '%s' "$report"
printf '%-40s %8d %10d\n' "all" "$SECONDS" "$CPU"
if ((${#failed[@]} > 0)); then
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
