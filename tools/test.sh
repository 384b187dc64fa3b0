#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: in the
# sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer, warnings
# as errors) and in the build tools/run.sh makes, each test process on an
# Xvfb server of its own with SDL's dummy audio driver. A fault that one
# build hides shows in the other. Failures are never retried. Afterwards
# the fuzz targets run for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
# Many program tests spend much of their run waiting on the program's own
# clock (films, timers, the frame pace: a walk through the front end keeps a
# core busy a quarter of the time), so half again as many tests as cores run
# at once. Measured on two cores, three at a time took 149 s where two took
# 177 s, and four no less than three. A test process holds up to about a
# gigabyte: where memory is short, fewer run.
test_jobs=$((jobs + (jobs + 1) / 2))
memory_gb=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo 2>/dev/null || echo 0)
if [ "${memory_gb:-0}" -ge 1 ] && [ "$test_jobs" -gt "$memory_gb" ]; then test_jobs=$memory_gb; fi

# Each phase prints how long it took, and the list is printed again at the
# end (also when a phase fails), so every log shows where the time went.
timings=()
phase() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  timings+=("$(printf '%-22s %5d s' "$name" $((SECONDS - start)))")
  echo "time: $name: $((SECONDS - start)) s"
  return $status
}
report_timings() {
  echo "test: time per phase on $jobs cores ($test_jobs tests at a time)"
  for line in "${timings[@]}"; do echo "  $line"; done
}

phase bootstrap bash tools/bootstrap.sh
# Includes and calls point down the order of areas in docs/areas.txt; the checker's own test
# runs first so that a broken checker cannot pass the tree.
layout_check() {
  python3 tests/tools/check_layout_test.py && python3 tools/check_layout.py
}
phase layout layout_check
# shellcheck source=tools/ccache_env.sh
source tools/ccache_env.sh

sanitizer=build/test
release=build/release
# build FOLDER TARGET CMAKE-OPTIONS...
build() {
  cmake -S . -B "$1" -G Ninja "${@:3}" >/dev/null && cmake --build "$1" -j"$jobs" --target "$2"
}
# Both builds treat compiler warnings as errors.
phase "build sanitizer" build "$sanitizer" all -DCMAKE_BUILD_TYPE=Debug -DVANTIS_SANITIZE=ON -DVANTIS_TESTS=ON \
  -DVANTIS_WERROR=ON
# The same configuration as tools/run.sh, with the tests built as well.
# (tools/run.sh leaves the warning setting as it finds it: a player's newer
# compiler may warn where ours does not, and that must not stop the game.)
phase "build release" build "$release" all -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTIS_SANITIZE=OFF -DVANTIS_TESTS=ON \
  -DVANTIS_WERROR=ON

# Tests write only below this folder: the per-user data folder and the
# runtime folder point into it.
scratch=$(mktemp -d)
stop_displays() {
  for server in "$scratch"/displays/*.server; do
    [ -e "$server" ] && kill "$(cut -d' ' -f2 "$server")" 2>/dev/null
  done
  return 0
}
trap 'stop_displays; rm -rf "$scratch"; report_timings' EXIT
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$scratch/data"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export SDL_AUDIO_DRIVER=dummy
# The X servers the tests run on, one per test running at a time.
export VANTIS_TEST_DISPLAYS="$scratch/displays"

# One ctest test per test suite (tests/gtest_suites.cmake).
run_suite() {
  ctest --test-dir "$1" --output-on-failure --no-label-summary -j"$test_jobs" --timeout 300
}

echo "test: sanitizer build"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
phase "suite sanitizer" run_suite "$sanitizer"
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo "test: release build"
phase "suite release" run_suite "$release"

# The threaded tests once more under ThreadSanitizer, in a build of their own:
# only the test executables that hold such tests, only those tests.
tsan=build/tsan
tsan_build() {
  cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTIS_TSAN=ON -DVANTIS_TESTS=ON >/dev/null &&
    cmake --build "$tsan" -j"$jobs" --target sonary_tests port_tests game98_tests
}
phase "build tsan" tsan_build
echo "test: thread sanitizer"
# The music output thread and the rings it reads, and the CD device's worker.
tsan_run() {
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
  tools/own_display.sh "$tsan/bin/sonary_tests" --gtest_brief=1 \
    --gtest_filter='SonaryRingThreads.*:Fm4BackendThreads.*:AudioOutputThreads.*:MusicOutput.*' &&
    tools/own_display.sh "$tsan/bin/port_tests" --gtest_brief=1 --gtest_filter='CdAudio.*:Ways/CdAudioWorkerBlocked.*' &&
    tools/own_display.sh "$tsan/bin/game98_tests" --gtest_brief=1 --gtest_filter='CdAudio.*'
}
phase "suite tsan" tsan_run

# The decoders' fuzz targets, for a bounded time.
phase fuzz bash tools/fuzz.sh
