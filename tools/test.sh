#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test build and runs every test under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/bootstrap.sh
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTIS_SANITIZE=ON -DVANTIS_WERROR=ON -DVANTIS_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
export SDL_AUDIO_DRIVER=dummy
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300 --repeat until-pass:2

# The decoders' fuzz targets, for a bounded time.
bash tools/fuzz.sh
