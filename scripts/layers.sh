#!/usr/bin/env bash
# The layers of src/, read from the #include lines.
#
#   scripts/layers.sh                  which folder includes which, by level (the picture in
#                                      HACKING.md)
#   scripts/layers.sh --check [QTDIR…]  fails when an include runs against the layers below, when
#                                      a core file (outside every ui/ folder) includes a ui/ path
#                                      or a QtGui or QtWidgets header, or when a file of
#                                      audio/realtime/ (what the output callback runs) includes
#                                      Qt or a lock. QTDIR… are Qt's include folders; those ending
#                                      in /QtGui or /QtWidgets name the forbidden headers (ctest
#                                      passes them from CMake).
#
# Each folder of src/ is one node (app/ui apart from app); a program's main.cpp is a node of its
# own ("app/main"), the top of everything.
set -euo pipefail
cd "$(dirname "$0")/../src"

# Levels, lowest first. A file may include its own folder and folders of lower levels only;
# every window folder (ui/) stands above every core folder. A new folder gets its line here.
levels=(
  "base"
  "storage"
  "audio/realtime"
  "audio"
  "audio/loudness"
  "stream"
  "library"
  "station"
  "controls"
  "users programming weather"
  "app onair"
  "options remote"
  "cli"
  "cli/main"
  "controls/ui"
  "users/ui programming/ui library/ui options/ui weather/ui"
  "onair/ui"
  "app/ui"
  "app/main"
)

# "file node include-target" for every quoted include of src/.
# One line per quoted include: FILE NODE TARGET (a main.cpp is its folder's node "…/main"; an
# include without a folder names a file beside the includer). One awk over every file.
edges() {
  find . \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort | xargs awk '
    FNR == 1 { node = FILENAME; sub(/\/[^\/]*$/, "", node); folder = node
               if (FILENAME ~ /(^|\/)main\.cpp$/) node = node "/main" }
    /^[[:space:]]*#[[:space:]]*include[[:space:]]*"/ {
      inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
      target = folder
      if (inc ~ /\//) { target = inc; sub(/\/[^\/]*$/, "", target) }
      print FILENAME, node, target
    }'
}

level_of() {
  local i
  for i in "${!levels[@]}"; do
    for n in ${levels[$i]}; do
      [ "$n" = "$1" ] && { echo "$i"; return; }
    done
  done
  echo -1
}

if [ "${1:-}" != --check ]; then
  # Top level first: each folder and the folders it includes, highest first.
  declare -A includes
  while read -r node target; do
    includes[$node]="${includes[$node]:-} $target"
  done < <(edges | awk '$2 != $3 { print $2, $3 }' | sort -u)
  for ((i = ${#levels[@]} - 1; i >= 0; i--)); do
    for n in ${levels[$i]}; do
      [ -d "$n" ] || [ -n "${includes[$n]:-}" ] || continue
      targets=""
      for ((j = i - 1; j >= 0; j--)); do
        for t in ${levels[$j]}; do
          [[ " ${includes[$n]:-} " == *" $t "* ]] && targets="$targets $t"
        done
      done
      printf '%2d  %-15s ->%s\n' "$i" "$n" "${targets:- (nothing)}"
    done
  done
  exit 0
fi
shift

failed=0
declare -A level
while read -r f node target; do
  [ -n "${level[$node]:-}" ] || level[$node]=$(level_of "$node")
  [ -n "${level[$target]:-}" ] || level[$target]=$(level_of "$target")
  if [ "${level[$node]}" -lt 0 ]; then
    echo "src/$f: folder $node has no layer; add it to the levels in scripts/layers.sh"
    level[$node]=99
    failed=1
  elif [ "$node" != "$target" ] && [ "${level[$target]}" -ge "${level[$node]}" ]; then
    echo "src/$f: $node includes $target, which is not below it"
    failed=1
  fi
done < <(edges)

# Core files: no widget or painting header, no window folder.
forbidden=$(mktemp)
trap 'rm -f "$forbidden"' EXIT
for dir in "$@"; do
  case $dir in
  */QtGui | */QtWidgets) ls "$dir" | grep -v '\.h$' | grep -v '^private$' >>"$forbidden" || true ;;
  esac
done
find . \( -name '*.h' -o -name '*.cpp' \) -not -path '*/ui/*' -not -name main.cpp | sed 's|^\./||' |
  sort | xargs awk -v forbidden="$forbidden" '
    BEGIN { while ((getline h < forbidden) > 0) banned[h] = 1 }
    /^[[:space:]]*#[[:space:]]*include/ {
      inc = $0; sub(/^[^<"]*[<"]/, "", inc); sub(/[>"].*$/, "", inc)
      if (inc ~ /^(QtGui|QtWidgets)/ || (inc in banned)) {
        printf "src/%s:%d: a core file includes %s (QtGui/QtWidgets)\n", FILENAME, FNR, inc; bad = 1
      } else if (inc ~ /^ui\// || inc ~ /\/ui\//) {
        printf "src/%s:%d: a core file includes the window header %s\n", FILENAME, FNR, inc; bad = 1
      }
    }
    END { exit bad }' || failed=1

# The output callback's folder: no Qt, no lock, no waiting.
while IFS=: read -r f line text; do
  echo "src/$f:$line: the real-time path includes $(echo "$text" | sed 's/.*\(<[^>]*>\).*/\1/')"
  failed=1
done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(Q[A-Za-z]*|mutex|shared_mutex|condition_variable|future|semaphore)>' \
  audio/realtime/*.h audio/realtime/*.cpp 2>/dev/null | sed 's|^\./||' || true)

if [ "$failed" -ne 0 ]; then
  echo "layer check failed"
  exit 1
fi
echo "layers kept"
