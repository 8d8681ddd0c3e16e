#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, replays every kept regression
# input, then fuzzes each target for a bounded time from its seed corpus.
# Prints each target's time and execution count; fails on any crash.
#   FUZZ_SECONDS   time per target (default 30)
#   FUZZ_BUILD_DIR build directory (default build-fuzz in the source tree)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
build_dir="${FUZZ_BUILD_DIR:-$source_dir/build-fuzz}"
seconds="${FUZZ_SECONDS:-30}"
targets=(analysis command_line statistics)

CXX=clang++ cmake -B "$build_dir" -S "$source_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCALREG_FUZZ=ON -DCALREG_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for target in "${targets[@]}"; do
  binary="$build_dir/tests/fuzz/fuzz_$target"
  regressions="$here/regressions/$target"
  if compgen -G "$regressions/*" >/dev/null; then
    echo "== $target: replaying $(ls "$regressions" | wc -l) regression inputs"
    if ! "$binary" -runs=0 "$regressions"/* >"$build_dir/replay-$target.log" 2>&1; then
      tail -n 60 "$build_dir/replay-$target.log"
      echo "== $target: FAILED on a regression input"
      exit 1
    fi
  fi

  # New inputs go to a scratch corpus; the committed seeds stay as they are.
  work="$(mktemp -d)"
  log="$work/log"
  start=$(date +%s)
  status=0
  "$binary" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work" "$here/corpus/$target" \
    >"$log" 2>&1 || status=$?
  elapsed=$(( $(date +%s) - start ))
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  echo "== $target: ${elapsed}s, $runs executions"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    for crash in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
      [ -e "$crash" ] || continue
      echo "-- crashing input ($crash), base64:"
      base64 "$crash"
    done
    echo "== $target: FAILED"
    exit 1
  fi
  rm -rf "$work"
done
echo "== fuzzing: no crash"
