#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it; arguments go to Vantis.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/bootstrap.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTIS_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
exec "$build/bin/Vantis" "$@"
