#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format (src/, tests/, bench/).
#   scripts/format.sh            rewrite every file in place
#   scripts/format.sh --check    change nothing; list the files that differ and fail if any does
#   scripts/format.sh [--check] FILE…   only these files
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
command -v "$CLANG_FORMAT" >/dev/null || { echo "$CLANG_FORMAT not found (scripts/install-deps.sh)" >&2; exit 2; }
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
fi
[ ${#files[@]} -gt 0 ] || exit 0
if [ $check -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$CLANG_FORMAT" -i --style=file
  exit 0
fi
# One clang-format per 50 files; it names each file that differs ("FILE:LINE:COL: error: …").
mapfile -t differ < <(printf '%s\0' "${files[@]}" |
  xargs -0 -n 50 "$CLANG_FORMAT" --style=file --dry-run -Werror --ferror-limit=1 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ ${#differ[@]} -gt 0 ]; then
  printf 'not formatted: %s\n' "${differ[@]}" >&2
  echo "${#differ[@]} file(s) differ from .clang-format: run scripts/format.sh" >&2
  exit 1
fi
