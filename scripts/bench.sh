#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its ratio against its target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_TYPE=Release BUILD_DIR=build-bench scripts/build.sh
b=build-bench/bench
"$b/bench_mp3scan"
"$b/bench_loadall"
station=$(mktemp -d)
"$b/bench_loadall" --make "$station"
/usr/bin/time -v "$b/bench_loadall" --load "$station" 2> "$station/time.txt"
awk -F: '/Maximum resident set size/ {printf "LoadAll peak memory: %.1f MB (target < 100 MB)\n", $2/1024}' "$station/time.txt"
rm -rf "$station"
