#!/usr/bin/env bash
# Runs one test program on an X server that no other test uses while it runs.
# Tests that share a server see each other's windows take the keyboard focus
# away, and the port pauses a game whose window lost focus; so every test
# gets a display to itself.
#
# With VANTIS_TEST_DISPLAYS naming a folder (tools/test.sh sets one), the
# servers are kept there and reused: a test takes the first free slot under
# a lock, starting that slot's server the first time. Without it each test
# starts and stops a server of its own.
# Usage: tools/own_display.sh PROGRAM [ARGUMENTS...]
set -u

# Starts Xvfb and prints "DISPLAY PID"; the server picks a free display
# number itself and writes it to fd 3, so parallel starts never race.
start_server() {
  local out
  out=$(mktemp)
  # The server keeps none of our descriptors: not the slot lock, not the
  # test runner's output pipes.
  # Every frame the program presents reaches the server as one large
  # PutImage request; the server grows its request buffer for it and
  # frees it again after it. With the C library's default thresholds that
  # buffer is mapped and unmapped for each frame and every page of it
  # faulted in anew: on the test machines the server spent as much CPU
  # time as the flight it showed (16 s for a 2,000-frame flight of 22 s).
  # Kept on the heap and not handed back, the same frames cost it about a
  # second.
  GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864 \
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$out" 9>&- </dev/null >/dev/null 2>&1 &
  local server=$!
  for _ in $(seq 1 1000); do
    [ -s "$out" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.01
  done
  local display
  display=$(head -n1 "$out")
  rm -f "$out"
  if [ -z "$display" ]; then
    kill "$server" 2>/dev/null
    return 1
  fi
  echo ":$display $server"
}

pool=${VANTIS_TEST_DISPLAYS:-}
if [ -z "$pool" ]; then
  read -r display server < <(start_server) || { echo "own_display: Xvfb did not start" >&2; exit 1; }
  trap 'kill "$server" 2>/dev/null' EXIT
  trap 'exit 143' TERM INT
  DISPLAY="$display" "$@"
  exit $?
fi

mkdir -p "$pool"
for slot in $(seq 0 255); do
  exec 9>"$pool/slot$slot.lock"
  if flock -n 9; then
    if [ -s "$pool/slot$slot.server" ]; then
      read -r display server <"$pool/slot$slot.server"
      kill -0 "$server" 2>/dev/null || display=""
    else
      display=""
    fi
    if [ -z "$display" ]; then
      read -r display server < <(start_server) || { echo "own_display: Xvfb did not start" >&2; exit 1; }
      echo "$display $server" >"$pool/slot$slot.server"
    fi
    # The lock stays held on fd 9 until the program ends.
    DISPLAY="$display" "$@"
    exit $?
  fi
  exec 9>&-
done
echo "own_display: no free display slot in $pool" >&2
exit 1
