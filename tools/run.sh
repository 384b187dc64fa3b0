#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it; arguments go to Vantis.
# tools/test.sh runs the suite in this same build folder and configuration.
# The program starts in the folder the command was typed in, so game folders
# may be named relative to it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
(
  cd "$root"
  bash tools/bootstrap.sh
  # shellcheck source=tools/ccache_env.sh
  source tools/ccache_env.sh
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTIS_SANITIZE=OFF >/dev/null
  # The synthetic installation tool comes with it (README: trying the program
  # without game data).
  cmake --build build/release -j"$(nproc)" --target Vantis synthetic_installation
)
exec "$build/bin/Vantis" "$@"
