#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it; arguments go to Vantis.
# tools/test.sh runs the suite in this same build folder and configuration.
# The program starts in the folder the command was typed in, so game folders
# may be named relative to it.
#
#   tools/run.sh --demo 1998|1994|1993 [Vantis options]
# plays that edition's synthetic installation (README: trying it without game
# data): written under the build folder when it is not there yet, and started
# with its own per-user folder beside it, so the player's own config.yaml,
# pilots and films are never read or written.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Help answers at once, before anything is installed or built: the script's
# own option, then Vantis's from the build when there is one.
for arg in "$@"; do
  if [ "$arg" = "--help" ] || [ "$arg" = "-h" ]; then
    cat <<'EOF'
Usage: tools/run.sh [--demo 1998|1994|1993] [Vantis options]
  --demo 1998|1994|1993       Play that edition's small synthetic installation
                              (no game data needed)
Without --demo, Vantis plays your own game folders. Vantis's options:

EOF
    vantis=${VANTIS_PREBUILT:-$root/build/release}/bin/Vantis
    if [ -x "$vantis" ]; then exec "$vantis" --help; fi
    echo "(Vantis's options are listed here once tools/run.sh has built it.)"
    exit 0
  fi
done

demo=""
if [ "${1:-}" = "--demo" ] || [[ "${1:-}" == --demo=* ]]; then
  if [ "$1" = "--demo" ]; then
    demo=${2:-}
    shift $(($# < 2 ? $# : 2))
  else
    demo=${1#--demo=}
    shift
  fi
  case "$demo" in
    1998 | 1994 | 1993) ;;
    *)
      echo "run.sh: --demo takes the edition: 1998, 1994 or 1993" >&2
      exit 2
      ;;
  esac
fi

# VANTIS_PREBUILT names a build folder whose bin/ already holds Vantis and
# synthetic_installation: nothing is installed or built then (the script's
# own test runs it on the test build that way).
if [ -n "${VANTIS_PREBUILT:-}" ]; then
  build=$(cd "$VANTIS_PREBUILT" && pwd)
else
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
fi

if [ -z "$demo" ]; then
  exec "$build/bin/Vantis" "$@"
fi

folder=$build/demo/$demo
tool=$build/bin/synthetic_installation
# Writes the synthetic installation of `edition` into $folder/`name` when it
# is not there, or when the tool was rebuilt since (a newer build writes
# newer pictures and music). It is written beside and then moved in place, so
# a write that stops halfway never passes for an installation.
write_installation() {
  local edition=$1 name=$2
  local target=$folder/$name
  if [ -d "$target" ] && [ ! "$tool" -nt "$target/.written" ]; then return; fi
  rm -rf "$target.partial"
  mkdir -p "$folder"
  "$tool" --edition "$edition" "$target.partial" >/dev/null
  touch "$target.partial/.written"
  rm -rf "$target"
  mv "$target.partial" "$target"
}

# The 1993 edition has no front end of its own: its flight is played from
# the 1994 edition's front end, so that demo holds both installations.
ks93="" ks94="" ks98=""
case "$demo" in
  1998)
    write_installation 1998 ks98
    ks98=$folder/ks98 frontend=ks98 flight=ks98
    ;;
  1994)
    write_installation 1994 ks94
    ks94=$folder/ks94 frontend=ks94 flight=ks94
    ;;
  1993)
    write_installation 1994 ks94
    write_installation 1993 ks93
    ks94=$folder/ks94 ks93=$folder/ks93 frontend=ks94 flight=ks93
    ;;
esac

# The demo's own per-user folder: the platform places it below
# XDG_DATA_HOME. Its settings are written once; what the player changes in
# them later (in the settings overlay) is kept from one demo to the next.
export XDG_DATA_HOME=$folder/user
user=$XDG_DATA_HOME/Fernhollow/Vantis
if [ ! -f "$user/config.yaml" ]; then
  mkdir -p "$user"
  cat >"$user/config.yaml" <<EOF
# The settings of tools/run.sh --demo $demo (the player's own config.yaml is
# not used by the demo).
version: 1
paths:
  installations:
    ks93: "$ks93"
    ks94: "$ks94"
    ks98: "$ks98"
frontend:
  version: "$frontend"
flight:
  version: "$flight"
EOF
fi
echo "run.sh: the synthetic $demo installation in $folder (settings in $user)" >&2
exec "$build/bin/Vantis" "$@"
