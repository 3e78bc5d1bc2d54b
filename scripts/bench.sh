#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its ratio against its target.
# SOAK_SECONDS shortens the real-time soak (default 600).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The peers the playout benchmark compares with (not needed to build or test).
peers=()
command -v ffmpeg >/dev/null || peers+=(ffmpeg)
command -v mpg123 >/dev/null || peers+=(mpg123)
if [ ${#peers[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${peers[@]}" >/dev/null
fi
BUILD_TYPE=Release BUILD_DIR=build-bench scripts/build.sh >/dev/null
b=build-bench/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$b/bench_mp3scan"
"$b/bench_library"
"$b/bench_import"
"$b/bench_verify"
"$b/bench_loadall"
"$b/bench_loadall" --make "$work/station"
/usr/bin/time -v "$b/bench_loadall" --load "$work/station" 2> "$work/time.txt" >/dev/null
awk -F: '/Maximum resident set size/ {printf "LoadAll peak memory: %.1f MB (target < 100 MB)\n", $2/1024}' "$work/time.txt"

"$b/bench_postgres"
"$b/bench_breakbuilder"
"$b/bench_audit"
"$b/bench_loudness"
"$b/bench_playout"
"$b/bench_latency"
sox -n -r 44100 -c 2 "$work/minute.wav" synth 60 pinknoise gain -9
lame --quiet -b 192 "$work/minute.wav" "$work/minute.mp3"
/usr/bin/time -f "%U %S %e" -o "$work/cpu.txt" build-bench/src/kelvaroctl play "$work/minute.mp3" --device null >/dev/null
awk '{printf "Playing one MP3 for 60 s on the null output: %.2f%% of one core (target < 2%%)\n", ($1+$2)*100/$3}' "$work/cpu.txt"
"$b/bench_soak" "${SOAK_SECONDS:-600}"
"$b/bench_stream"

# A day of air in simulated time; then the same station on air in real time on the null output.
"$b/bench_onair"
"$b/bench_onair" --make "$work/onair" >/dev/null
/usr/bin/time -f "%U %S %e" -o "$work/onair-cpu.txt" timeout -s TERM 60 \
  build-bench/src/kelvaroctl --station "$work/onair" onair --device null >/dev/null 2>&1 || true
# (time notes first that timeout ended the command: the figures are the last line.)
tail -n 1 "$work/onair-cpu.txt" |
  awk '{printf "The station on air for 60 s on the null output: %.2f%% of one core (target < 3%%)\n", ($1+$2)*100/$3}'

# The web server under 500 WebSocket listeners and 50 API requests a second beside the air.
"$b/bench_remote" build-bench/src/kelvaroctl "${REMOTE_SECONDS:-60}"
