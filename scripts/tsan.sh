#!/usr/bin/env bash
# Usage: scripts/tsan.sh [ctest arguments]
# Builds the test programs of the threaded code under the thread sanitizer
# (the "tsan" preset, clang, in build-tsan) and runs the tests of the threads
# that work beside the window: the clipboard's selection owner, the fallback
# decoder's turn job, the rescale worker, the turn's commit queue, the save's
# thread, the copy's hand-over and the off-window work. Run it before a change
# to any of them lands; a report of a race ends the test that found it.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "${JOBS:-$(nproc)}"

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/lumo-tsan-XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox"/{home,config,data,state,cache,run,tmp}
chmod 700 "$sandbox/run"
export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/config" XDG_DATA_HOME="$sandbox/data" \
       XDG_STATE_HOME="$sandbox/state" XDG_CACHE_HOME="$sandbox/cache" \
       XDG_RUNTIME_DIR="$sandbox/run" TMPDIR="$sandbox/tmp"
ctest --preset tsan -j "${JOBS:-$(nproc)}" "$@"
