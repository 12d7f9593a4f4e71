#!/usr/bin/env bash
# fuzz.sh SECONDS [TARGET...]: builds the fuzz targets with libFuzzer, ASan and
# UBSan (clang, build/fuzz) and runs each target (all by default) for SECONDS,
# starting from its committed seeds and reproducers. New inputs go to
# build/fuzz/corpus/<target>/, findings to build/fuzz/findings/<target>/.
# TQ_FUZZ_JOBS runs that many targets side by side (default 1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:?usage: fuzz.sh SECONDS [TARGET...]}
shift
"$root/tools/setup-deps.sh" --fuzz
dir="$root/build/fuzz"
if [ ! -f "$dir/build.ninja" ]; then
  CXX=clang++-14 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTQ_FUZZ=ON -DTQ_SANITIZE=ON -DTQ_BUILD_TESTS=OFF -DTQ_BUILD_BENCH=OFF
fi
cmake --build "$dir" --target fuzzers --parallel "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$dir"/fuzz/fuzz_*; do targets+=("${exe##*/fuzz_}"); done
fi

run_one() {
  local t=$1 work="$dir/corpus/$1" found="$dir/findings/$1" scratch="$dir/scratch/$1"
  local inputs=("$root/fuzz/corpus/$t")
  [ -d "$root/fuzz/crashes/$t" ] && inputs+=("$root/fuzz/crashes/$t")
  rm -rf "$scratch"
  mkdir -p "$work" "$found" "$scratch"
  # The targets change their working folder: every path is absolute. Their
  # scratch files go below build/fuzz, also when a finding ends the run.
  if TMPDIR="$scratch" LD_LIBRARY_PATH="$dir/host/kdxreader" \
     ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$found/" "$work" "${inputs[@]}" > "$dir/findings/$t.log" 2>&1; then
    echo "fuzz $t: clean, $(grep -a -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/findings/$t.log" \
      | grep -o '[0-9]*$') executions in ${seconds} s"
  else
    echo "fuzz $t: FINDING (log: $dir/findings/$t.log)"
    tail -n 40 "$dir/findings/$t.log"
    return 1
  fi
}

jobs=${TQ_FUZZ_JOBS:-1}
failed=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
[ "$failed" -eq 0 ] && echo "Fuzzing clean: ${targets[*]}"
exit "$failed"
