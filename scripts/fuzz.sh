#!/usr/bin/env bash
# The fuzz stage: a clang build of the readers' libFuzzer targets (tests/fuzz; only the folder
# libraries they link are compiled), a seed corpus for each written by tests/fuzz/make_seeds with
# the station's own writers, then every target for FUZZ_SECONDS (default 20), two at a time. A
# crash, a broken promise of a reader, an input taking over 10 s (a hang) or a leak fails the
# stage; the input that did it is kept in $dir/findings/.
#
#   scripts/fuzz.sh                  build, seed, run
#   FUZZ_SECONDS=300 scripts/fuzz.sh a longer run
#   scripts/fuzz.sh fuzz_schedule    one target
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-2}

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKELVARO_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target kelvaro_fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=()
  for f in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

work="$dir/fuzz-run"
rm -rf "$work"
mkdir -p "$work/seeds" "$dir/findings"
"$dir/tests/fuzz/make_seeds" "$work/seeds"

run_one() {
  local t=$1 dir=$2 seconds=$3 work=$4
  mkdir -p "$work/corpus/$t"
  if ASAN_OPTIONS=detect_leaks=1 "$dir/tests/fuzz/$t" "$work/corpus/$t" "$work/seeds/$t" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
      -artifact_prefix="$dir/findings/$t-" -print_final_stats=1 >"$work/$t.log" 2>&1; then
    echo "fuzz: $t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t.log" | grep -o '[0-9]*$') inputs, nothing found"
  else
    echo "fuzz: $t FAILED (log: $work/$t.log)"
    tail -n 40 "$work/$t.log"
    return 1
  fi
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$dir" "$seconds" "$work"
