#!/usr/bin/env bash
# Builds the decoders' libFuzzer targets with clang into build/fuzz and runs
# each for a share of a bounded time (VANTIS_FUZZ_SECONDS, 50 in all by
# default). Exits non-zero when a target crashes, leaks, breaks a check or
# goes over its memory limit; the input that did it is left in
# build/fuzz/artifacts. The limits are low on purpose: no single allocation
# may pass VANTIS_FUZZ_MALLOC_MB (128 by default), so a size a file states
# but does not hold is found rather than granted.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/ccache_env.sh
source tools/ccache_env.sh
build=build/fuzz
total=${VANTIS_FUZZ_SECONDS:-50}
malloc_mb=${VANTIS_FUZZ_MALLOC_MB:-128}
rss_mb=${VANTIS_FUZZ_RSS_MB:-1536}
targets=(vrf pnl act bitmap_font image_coverage iso9660 delt text film font_print sonary_midi wave_image sonary_voc
  flight_sfx_bank d3d_execute opt pilot_file panel_files image_set opt_reader gltf_glb opt_model_build ktx2
  font_file dos_shapes dos_panel recording snapshot dos_brief_file png_rgba)

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTIS_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

share=$(( total / ${#targets[@]} ))
if [ "$share" -lt 1 ]; then share=1; fi
mkdir -p "$build/artifacts"
# One target runs on one core for its share: as many run at once as there
# are cores, each for the same share, so each gets the runs it got alone
# (one after another they left all cores but one idle). Their reports are
# printed in the list's order once all have run.
fuzz_target() {
  local target=$1
  local corpus="$build/corpus/$target" log="$build/$target.log"
  mkdir -p "$corpus"
  # New inputs go to the first folder; the checked-in seeds are only read.
  if "$build/bin/${target}_fuzz" -max_total_time="$share" -timeout=10 -rss_limit_mb="$rss_mb" -malloc_limit_mb="$malloc_mb" -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
       "$corpus" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    echo passed >"$build/$target.status"
  else
    echo failed >"$build/$target.status"
  fi
}
jobs=$(nproc)
running=0
for target in "${targets[@]}"; do
  rm -f "$build/$target.status"
  fuzz_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
status=0
for target in "${targets[@]}"; do
  log="$build/$target.log"
  if [ "$(cat "$build/$target.status" 2>/dev/null)" = passed ]; then
    echo "fuzz: $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, no findings"
  else
    echo "fuzz: $target FAILED (log $log)" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit $status
