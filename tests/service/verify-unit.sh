#!/bin/sh
# kelvaro-onair@.service as systemd reads it (systemd-analyze verify on an instance of it, its
# ExecStart on the kelvaroctl just built): no unknown key, no bad value, nothing said at all; and
# the settings the air relies on are there. Exit 77 (skipped) without systemd-analyze.
set -eu
unit=$1
ctl=$2
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "systemd-analyze is not installed: skipped"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
instance="$dir/kelvaro-onair@station.service"
sed "s#^ExecStart=[^ ]*#ExecStart=$ctl#" "$unit" >"$instance"

verify() {
  systemd-analyze verify --man=no "$1" 2>&1
}
if ! out=$(verify "$instance") || [ -n "$out" ]; then
  echo "systemd-analyze verify on the unit:"
  echo "$out"
  exit 1
fi
# The check sees a fault: a key systemd does not know is said.
cp "$instance" "$dir/kelvaro-onair@bad.service"
echo "NoSuchKey=1" >>"$dir/kelvaro-onair@bad.service"
if [ -z "$(verify "$dir/kelvaro-onair@bad.service" || true)" ]; then
  echo "systemd-analyze verify says nothing of an unknown key: the check proves nothing"
  exit 1
fi
for line in 'Type=notify' 'WatchdogSec=[1-9]' 'Restart=always' 'RestartSec=1$' 'User=kelvaro$' \
  'ProtectSystem=strict' 'ReadWritePaths=/srv/kelvaro/%i$' 'NoNewPrivileges=yes' 'PrivateTmp=yes' \
  'ProtectHome=yes' 'ExecStart=.* --station \${KELVARO_STATIONS}/%i onair$' 'LogExtraFields=STATION=%i'; do
  if ! grep -q "^$line" "$unit"; then
    echo "the unit has no line $line"
    exit 1
  fi
done
echo "kelvaro-onair@.service verified"
