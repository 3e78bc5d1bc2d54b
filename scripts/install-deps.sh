#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Kelvaro needs.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6sql6-sqlite libqt6sql6-psql qt6-svg-dev qt6-httpserver-dev qt6-websockets-dev fonts-dejavu-core
  postgresql libpq-dev
  libsndfile1-dev libmpg123-dev libsoxr-dev portaudio19-dev libpugixml-dev
  libebur128-dev libshout-dev libmp3lame-dev icecast2 libargon2-dev
  libavformat-dev libavcodec-dev libavutil-dev libtag1-dev
  xvfb xauth lame sox espeak-ng time jackd2
  systemd
  flac vorbis-tools opus-tools ffmpeg
  clang libclang-rt-14-dev
  clang-format clang-tidy
  chromium chromium-driver python3-selenium
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
