#!/usr/bin/env bash
# Usage: scripts/fuzz.sh TARGET|all MINUTES
# Builds the libFuzzer binaries (the "fuzz" preset, clang) and fuzzes each
# target for MINUTES, several at once (JOBS, default half the cores). The
# growing corpus stays in build-fuzz/corpus/<target>/; every crash, hang or
# leak found is saved into tests/data/fuzz/<target>/, where it replays as a
# test from then on. The exit status is 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]] || [ "$2" -eq 0 ]; then
  echo "usage: $0 TARGET|all MINUTES" >&2
  exit 2
fi
wanted=$1
seconds=$(($2 * 60))
JOBS=${JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

build=build-fuzz
seeds=$build/tests/fuzz/seeds
targets=()
for exe in "$build"/fuzz/*_fuzz; do
  name=$(basename "$exe" _fuzz)
  if [ "$wanted" = all ] || [ "$wanted" = "$name" ]; then targets+=("$name"); fi
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz target named '$wanted'; there are:" $(ls "$build"/fuzz | sed 's/_fuzz$//') >&2
  exit 2
fi

# A target that stands for a program with bounds of its own carries them
# itself (peek_thumbnail: Lumopeek's time and its largest allocation), so
# what the program refuses is not stored as a finding; the limits below
# only catch what no program bounds.
# Leaks inside third-party decoders are listed in tests/fuzz/lsan.supp; its
# rules need whole stacks, which the fast unwinder cannot give through them.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0:allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/fuzz/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen

fuzz_one() {
  local name=$1 findings=tests/data/fuzz/$1 corpus=$build/corpus/$1
  mkdir -p "$findings" "$corpus"
  local inputs=("$corpus")
  [ -d "$seeds/$name" ] && inputs+=("$seeds/$name")
  local before
  before=$(ls "$findings" | wc -l)
  # Inputs found are merged into the corpus folder (the first one named);
  # crashes go to the findings folder under libFuzzer's own names.
  nice -n 10 "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=3072 -malloc_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$findings/" "${inputs[@]}" "$findings" \
    >"$build/corpus/$name.log" 2>&1 || true
  local after
  after=$(ls "$findings" | wc -l)
  if [ "$after" -gt "$before" ]; then
    echo "$name: $((after - before)) new finding(s) in $findings (log: $build/corpus/$name.log)"
    return 1
  fi
  echo "$name: clean, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/corpus/$name.log" | grep -o '[0-9]*$' || echo '?') runs"
}

found=0
running=0
for name in "${targets[@]}"; do
  fuzz_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || found=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || found=1
  running=$((running - 1))
done
exit "$found"
