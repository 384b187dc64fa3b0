#!/usr/bin/env bash
# Installs everything the build, the tests and the program need on Debian 12.
# Idempotent: a second run checks what is there and returns quickly.
set -euo pipefail

SDL3_PREFIX=${SDL3_PREFIX:-/usr/local}
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config ccache git
  python3  # tools/check_layout.py
  clang-14 libclang-rt-14-dev
  lld  # the linker: much faster than GNU ld on the large test executables
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg
  libadplug-dev  # test-only: the reference OPL3 core the FM chip is measured against
  libfluidsynth-dev libspeexdsp-dev libzstd-dev libyaml-dev libstb-dev
  fonts-dejavu-core  # the UI font atlas is made from DejaVu Sans at build time
  libtinygltf-dev nlohmann-json3-dev  # glTF documents of the model conversion (header-only, built in)
  libvulkan-dev mesa-vulkan-drivers vulkan-tools glslc
  xvfb xauth xorriso
  dpkg-dev
  # SDL3's own build dependencies (X11, Wayland, audio, input)
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxfixes-dev
  libxss-dev libxtst-dev libxkbcommon-dev libwayland-dev wayland-protocols
  libegl-dev libgl-dev libgles-dev libdrm-dev libgbm-dev
  libasound2-dev libpulse-dev libpipewire-0.3-dev libdbus-1-dev libudev-dev
  libibus-1.0-dev libdecor-0-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# SDL links its system libraries directly rather than loading them at run
# time, so they stay loaded and the sanitizers can name what they report.
SDL3_OPTIONS="-DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_STATIC=OFF -DSDL_SHARED=ON -DSDL_DEPS_SHARED=OFF"
SDL3_STAMP="$SDL3_PREFIX/share/vantis/sdl3-build-options"

have_sdl3() {
  { [ -f "$SDL3_PREFIX/lib/cmake/SDL3/SDL3Config.cmake" ] || \
    ls "$SDL3_PREFIX"/lib/*/cmake/SDL3/SDL3Config.cmake >/dev/null 2>&1; } && \
    [ "$(cat "$SDL3_STAMP" 2>/dev/null)" = "$SDL3_OPTIONS" ]
}

if ! have_sdl3; then
  echo "bootstrap: building SDL3 from Debian's libsdl3 source package"
  # Debian 12 has no SDL3: take the source package from the next release,
  # from the same archive the machine already uses.
  uri=$(grep -hE '^(URIs:|deb )' /etc/apt/sources.list /etc/apt/sources.list.d/*.sources \
          /etc/apt/sources.list.d/*.list 2>/dev/null \
        | grep -v -- '-security' | grep -oE 'https?://[^ ]+/debian/?' | head -n1 || true)
  if [ -z "$uri" ]; then echo "bootstrap: no Debian archive found in apt sources" >&2; exit 1; fi
  src=/etc/apt/sources.list.d/vantis-trixie-src.sources
  if [ ! -f "$src" ]; then
    printf 'Types: deb-src\nURIs: %s\nSuites: trixie\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$uri" \
      | $SUDO tee "$src" >/dev/null
  fi
  $SUDO apt-get update -qq
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get source --download-only libsdl3 >/dev/null)
  dsc=$(ls "$work"/libsdl3_*.dsc | head -n1)
  (cd "$work" && dpkg-source --no-check -x "$dsc" sdl3-src >/dev/null)
  # shellcheck disable=SC2086
  cmake -S "$work/sdl3-src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$SDL3_PREFIX" $SDL3_OPTIONS >/dev/null
  cmake --build "$work/build" -j"$(nproc)" >/dev/null
  $SUDO cmake --install "$work/build" >/dev/null
  $SUDO mkdir -p "$(dirname "$SDL3_STAMP")"
  echo "$SDL3_OPTIONS" | $SUDO tee "$SDL3_STAMP" >/dev/null
  $SUDO ldconfig
fi
# The tests check number handling under a locale whose decimal separator is a comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "bootstrap: could not generate de_DE.UTF-8" >&2
fi
echo "bootstrap: ready"
