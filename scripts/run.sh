#!/usr/bin/env bash
# Installs what is needed, builds, and starts Kelvaro on a station folder (the first argument,
# else $KELVARO_STATION, else ~/.local/share/kelvaro). A station that does not exist yet is
# created as a demo station.
set -euo pipefail
station=${1:-${KELVARO_STATION:-${XDG_DATA_HOME:-$HOME/.local/share}/kelvaro}}
case $station in /*) ;; *) station=$PWD/$station ;; esac # relative to where the caller stands
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ ! -e "$station/data/ops.dat" ]; then
  scripts/make-demo-station.sh "$station"
fi
exec build/src/kelvaro --station "$station"
