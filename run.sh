#!/usr/bin/env bash
# Builds the suite and opens PICTURE in the viewer.
set -euo pipefail
cd "$(dirname "$0")"
if [ $# -lt 1 ]; then
  echo "usage: ./run.sh PICTURE" >&2
  exit 2
fi
picture=$(realpath -- "$1")

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

if [ ! -f build/bin/libFramework.so ]; then
  echo "The viewer library is not built yet: the viewer cannot open pictures in this version." >&2
  exit 3
fi
exec build/bin/Imagebox "--FastOpen=$picture"
