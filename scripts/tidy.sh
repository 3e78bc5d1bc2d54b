#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over C++ sources, using the compile database
# of a configured build (BUILD_DIR, default build/; generated headers must exist, so build first).
# Any finding fails.
#   scripts/tidy.sh            the core folders below the library: base, storage, audio (with
#                              realtime and loudness) and stream, where a fault costs air or data
#   scripts/tidy.sh --all      every source file of src/
#   scripts/tidy.sh FILE…      these files
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
BUILD_DIR=${BUILD_DIR:-build}
CLANG_TIDY=${CLANG_TIDY:-clang-tidy}
command -v "$CLANG_TIDY" >/dev/null || { echo "$CLANG_TIDY not found (scripts/install-deps.sh)" >&2; exit 2; }
[ -f "$BUILD_DIR/compile_commands.json" ] ||
  { echo "no $BUILD_DIR/compile_commands.json: configure and build first (scripts/build.sh)" >&2; exit 2; }

if [ "${1:-}" = "--all" ]; then
  mapfile -t files < <(git ls-files -- 'src/*.cpp')
elif [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- 'src/base/*.cpp' 'src/storage/*.cpp' 'src/audio/*.cpp' 'src/stream/*.cpp')
fi
[ ${#files[@]} -gt 0 ] || exit 0

# A unity build (CMAKE_UNITY_BUILD, as scripts/test.sh builds) lists its batch files, not the
# sources: give clang-tidy a database with one entry per source, each with its batch's command.
db=$BUILD_DIR
if grep -q '/Unity/unity_' "$BUILD_DIR/compile_commands.json"; then
  db=$(mktemp -d)
  python3 - "$BUILD_DIR/compile_commands.json" "$db/compile_commands.json" <<'PY'
import json, re, sys
entries = []
for e in json.load(open(sys.argv[1])):
    if "/Unity/unity_" not in e["file"]:
        entries.append(e)
        continue
    for source in re.findall(r'^#include "(.*)"$', open(e["file"]).read(), re.M):
        entries.append(dict(e, file=source, command=e["command"].replace(e["file"], source)))
json.dump(entries, open(sys.argv[2], "w"))
PY
fi

# Findings in our own headers count; those of Qt, the system and generated files do not.
header_filter="^$root/src/.*\\.h\$"
jobs=${TIDY_JOBS:-$(nproc)}
failed=0
log=$(mktemp -d)
trap 'rm -rf "$log"; [ "$db" = "$BUILD_DIR" ] || rm -rf "$db"' EXIT
# One clang-tidy per file, each file's findings printed whole once it is done.
for ((i = 0; i < ${#files[@]}; i++)); do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  f=${files[$i]}
  (
    if ! "$CLANG_TIDY" -p "$db" --quiet --header-filter="$header_filter" "$f" >"$log/$i.out" 2>&1; then
      touch "$log/$i.failed"
    fi
    if [ -f "$log/$i.failed" ]; then
      grep -v '^[0-9]* warnings\? generated\.$' "$log/$i.out" >&2 || true
    fi
  ) &
done
wait
failed=$(find "$log" -name '*.failed' | wc -l)
if [ "$failed" -gt 0 ]; then
  echo "clang-tidy: findings in $failed of ${#files[@]} file(s)" >&2
  exit 1
fi
echo "clang-tidy: ${#files[@]} file(s), no findings"
