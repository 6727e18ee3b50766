#!/usr/bin/env bash
# Installs what the build needs, builds the programs without the tests, then
# the whole suite, and runs every test headless, with HOME and the XDG
# folders in a fresh temporary folder. First the fuzz corpora replay under the
# address and undefined-behaviour sanitizers (only the fuzz targets are
# built, in build-asan); a failure there ends the run with that summary.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
# The programs alone first, so that a build without the tests stays possible;
# the same folder then takes the tests, and only they are built on top. Line
# tables only: backtraces keep their files and lines, the build takes less.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMO_BUILD_TESTS=OFF \
  -DLUMO_LINE_TABLES=ON >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
cmake -S . -B "$BUILD_DIR" -DLUMO_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
cmake --preset asan -DLUMO_LINE_TABLES=ON >/dev/null
cmake --build --preset asan -j "$JOBS"

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/lumo-ci-XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox"/{home,config,data,state,cache,run,tmp}
chmod 700 "$sandbox/run"
export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/config" XDG_DATA_HOME="$sandbox/data" \
       XDG_STATE_HOME="$sandbox/state" XDG_CACHE_HOME="$sandbox/cache" \
       XDG_RUNTIME_DIR="$sandbox/run" TMPDIR="$sandbox/tmp" QT_QPA_PLATFORM=offscreen

ctest --preset asan -j "$JOBS"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" "$@"
