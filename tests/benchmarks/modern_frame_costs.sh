#!/bin/bash
# The modern 1998 frame's cost by pass: the flight benchmark's modern
# 1998 flight (mode 273) once as shipped and once with each pass or mode
# changed through VANTIS_BENCH_CONFIG, beside the classic flight, one
# benchmark per process. Usage, from the worktree root:
#   FRAMES=120 tests/benchmarks/modern_frame_costs.sh build/release OUT.txt
cd "$(dirname "$0")/../.."
B=$1; OUT=$2
: > $OUT
# The environment the test runner gives a program: its own runtime and
# data folders, SDL's dummy audio.
scratch=$(mktemp -d)
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/data" SDL_AUDIO_DRIVER=dummy
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"; chmod 700 "$XDG_RUNTIME_DIR"
run() {
  name=$1; filter=$2; cfg=$3
  r=$(VANTIS_BENCH_FRAMES=${FRAMES:-150} VANTIS_BENCH_CONFIG="$cfg" timeout 900 nice tools/own_display.sh $B/bin/flight_benchmark --benchmark_filter="$filter" 2>/dev/null | grep "BM_FlightFrame")
  echo "$name | $(uptime | sed 's/.*load average: //') | $r" >> $OUT
}
run classic273 'BM_FlightFrame/273/0/' ''
run shipped 'BM_FlightFrame/273/1/' ''
run taa_off 'BM_FlightFrame/273/1/' $'render:\n  temporal_upscaling:\n    mode: "off"\n'
run ssao_off 'BM_FlightFrame/273/1/' $'render:\n  ssao:\n    quality: 0\n'
run shadows_off 'BM_FlightFrame/273/1/' $'render:\n  shadows:\n    mode: "off"\n'
run bloom_off 'BM_FlightFrame/273/1/' $'bloom:\n  intensity: 0.0\n'
run quality 'BM_FlightFrame/273/1/' $'render:\n  temporal_upscaling:\n    mode: "quality"\n'
run performance 'BM_FlightFrame/273/1/' $'render:\n  temporal_upscaling:\n    mode: "performance"\n'
run shipped_again 'BM_FlightFrame/273/1/' ''
rm -rf "$scratch"
