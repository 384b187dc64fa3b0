#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it; arguments go to Vantis.
# tools/test.sh runs the suite in this same build folder and configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/bootstrap.sh
# shellcheck source=tools/ccache_env.sh
source tools/ccache_env.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTIS_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target Vantis
exec "$build/bin/Vantis" "$@"
