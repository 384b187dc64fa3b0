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
bash tools/bootstrap.sh
jobs=$(nproc)

sanitizer=build/test
release=build/release
cmake -S . -B "$sanitizer" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTIS_SANITIZE=ON -DVANTIS_WERROR=ON -DVANTIS_TESTS=ON >/dev/null
cmake --build "$sanitizer" -j"$jobs"
# The same configuration as tools/run.sh, with the tests built as well.
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTIS_SANITIZE=OFF -DVANTIS_TESTS=ON >/dev/null
cmake --build "$release" -j"$jobs"

# Tests write only below this folder: the per-user data folder and the
# runtime folder point into it.
scratch=$(mktemp -d)
stop_displays() {
  for server in "$scratch"/displays/*.server; do
    [ -e "$server" ] && kill "$(cut -d' ' -f2 "$server")" 2>/dev/null
  done
  return 0
}
trap 'stop_displays; rm -rf "$scratch"' EXIT
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$scratch/data"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export SDL_AUDIO_DRIVER=dummy
# The X servers the tests run on, one per test running at a time.
export VANTIS_TEST_DISPLAYS="$scratch/displays"

run_suite() {
  ctest --test-dir "$1" --output-on-failure -j"$jobs" --timeout 300
}

echo "test: sanitizer build"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1" \
LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  run_suite "$sanitizer"

echo "test: release build"
run_suite "$release"

# The threaded tests once more under ThreadSanitizer, in a build of their own:
# only the test executables that hold such tests, only those tests.
tsan=build/tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTIS_TSAN=ON -DVANTIS_TESTS=ON >/dev/null
cmake --build "$tsan" -j"$jobs" --target sonary_tests
echo "test: thread sanitizer"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp" \
  "$tsan/bin/sonary_tests" --gtest_filter='SonaryRingThreads.*:Fm4BackendThreads.*:AudioOutputThreads.*:MusicOutput.*'

# The decoders' fuzz targets, for a bounded time.
bash tools/fuzz.sh
