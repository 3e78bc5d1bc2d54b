#!/usr/bin/env bash
# Creates a demo station in the given folder: a handful of generated songs, station IDs, spots
# and effects (tones from sox, voices from espeak-ng when present, encoded with lame), then
# `kelvaroctl init --demo` to register them.
set -euo pipefail
station=${1:?usage: make-demo-station.sh STATION_DIR}
mkdir -p "$station"
station=$(cd "$station" && pwd) # a relative folder is where the caller stands
cd "$(dirname "$0")/.."
ctl=${KELVAROCTL:-build/src/kelvaroctl}
music="$station/music"
mkdir -p "$music/radio/Xsound"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

encode() { # wav, mp3, title, artist
  lame --quiet -b 128 --cbr --tt "$3" --ta "$4" --add-id3v2 "$1" "$2"
}
voice() { # text, wav, seconds of padding tone
  if command -v espeak-ng >/dev/null; then
    espeak-ng -v en -s 150 -w "$work/v.wav" "$1"
    sox "$work/v.wav" -r 44100 -c 2 "$2" pad 0.2 0.3
  else
    sox -n -r 44100 -c 2 "$2" synth 3 sine 880 fade 0.1 3 0.5
  fi
}

i=0
for song in "Aurora Lane - Night Drive:220:30" "The Fenwicks - Paper Boats:330:40" \
            "Kalima - Sol de Invierno:262:35" "Northbound - Harbour Lights:294:45" \
            "Mira Okafor - Late Bloom:349:32" "The Fenwicks - Lanterns:392:38"; do
  name=${song%%:*}; rest=${song#*:}; freq=${rest%%:*}; secs=${rest#*:}
  artist=${name%% - *}; title=${name#* - }
  sox -n -r 44100 -c 2 "$work/s.wav" synth "$secs" sine "$freq" sine "$((freq * 3 / 2))" \
      tremolo 2 40 fade 1 "$secs" 2 gain -6
  encode "$work/s.wav" "$music/$name.mp3" "$title" "$artist"
  i=$((i + 1))
done
voice "Kelvaro radio. Always on." "$work/id1.wav"; encode "$work/id1.wav" "$music/radio/id-kelvaro.mp3" "Kelvaro ID" "Kelvaro"
voice "You are listening to Kelvaro." "$work/id2.wav"; encode "$work/id2.wav" "$music/radio/id-listening.mp3" "Listening ID" "Kelvaro"
voice "Fresh bread every morning at the corner bakery." "$work/sp1.wav"; encode "$work/sp1.wav" "$music/radio/spot-bakery.mp3" "Corner Bakery" "Spot"
voice "Drive safe. Drive Kelvaro Motors." "$work/sp2.wav"; encode "$work/sp2.wav" "$music/radio/spot-motors.mp3" "Kelvaro Motors" "Spot"
sox -n -r 44100 -c 2 "$work/fx.wav" synth 2 pluck 440 pluck 660 fade 0 2 1
encode "$work/fx.wav" "$music/radio/Xsound/sweep.mp3" "Sweep" "FX"

# Spoken-time clips for the clock (English and Spanish), when espeak-ng is there.
if command -v espeak-ng >/dev/null; then
  en="$music/radio/Time_eng"; es="$music/radio/Time_es"
  mkdir -p "$en" "$es"
  say_mp3() { espeak-ng -v en -s 150 -w "$work/t.wav" "$2"; lame --quiet -b 64 "$work/t.wav" "$en/$1.mp3"; }
  say_mp3 start "The time is"
  for m in $(seq 1 29); do [ "$m" = 15 ] || say_mp3 "n$m" "$m past"; done
  for m in $(seq 1 29); do [ "$m" = 15 ] || say_mp3 "w$m" "$m to"; done
  say_mp3 q1 "quarter past"; say_mp3 q2 "half past"; say_mp3 q3 "quarter to"
  for h in $(seq 0 24); do say_mp3 "h$h" "$(( h % 12 == 0 ? 12 : h % 12 ))"; done
  say_mp3 m12 "noon"; say_mp3 m24 "midnight"
  for h in $(seq 0 23); do espeak-ng -v es -s 150 -w "$es/HORAE$h.wav" "Son las $h"; done
  for m in $(seq 0 59); do espeak-ng -v es -s 150 -w "$es/MIN$m.wav" "con $m minutos"; done
fi

"$ctl" --station "$station" init --demo

# A few weather condition icons, named as the weather service names them (drawn here with
# ImageMagick, so they are the project's own), when ImageMagick is there.
if command -v convert >/dev/null; then
  icons="$station/Imgs/WeatherImgs"
  mkdir -p "$icons"
  sun="-fill '#f5c400' -stroke '#d08a00' -strokewidth 2 -draw 'circle 32,30 32,14'"
  cloud="-fill '#e8ecf0' -stroke '#7a8590' -strokewidth 2 -draw 'roundrectangle 10,30 54,50 10,10'"
  cloud="$cloud -draw 'circle 26,32 26,20' -draw 'circle 40,30 40,16'"
  rain="-stroke '#2f6fd0' -strokewidth 3 -draw 'line 20,52 16,60' -draw 'line 32,52 28,60' -draw 'line 44,52 40,60'"
  snow="-fill '#9fc8ff' -stroke none -draw 'circle 20,57 20,54' -draw 'circle 32,57 32,54' -draw 'circle 44,57 44,54'"
  draw() { eval convert -size 64x64 xc:none "$2" "$icons/$1.gif"; }
  draw 32 "$sun"                       # sunny
  draw 30 "$sun $cloud"                # partly cloudy
  draw 28 "$cloud"                     # mostly cloudy
  draw 26 "$cloud"                     # cloudy
  draw 12 "$cloud $rain"               # rain
  draw 16 "$cloud $snow"               # snow
fi
