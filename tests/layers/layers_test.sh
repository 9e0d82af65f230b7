#!/usr/bin/env bash
# Layers are one-way (DEVELOPERS.md): every #include "folder/..." in src/
# names its own folder or one of the layers below it. Inside the engine the
# same holds for its rooms (src/jet/<room>/), with the database facade
# (src/jet/database.h) between the rooms it opens and those that work on a
# whole database. Prints each include that reaches upwards or outside src/
# with its file and line, and fails.
# The include roots of the build refuse such an include in what is compiled;
# this catches it in every file, compiled or not, with the rule it breaks.
#
# usage: layers_test.sh SRC_DIR
set -euo pipefail

src=$1

# What each layer may include besides itself.
engine_base="jet/core jet/storage jet/expr jet/schema jet/index jet/table jet/catalog"
declare -A below=(
  [jet/core]=""
  [jet/storage]="jet/core"
  [jet/expr]="jet/core"
  [jet/schema]="jet/core jet/storage"
  [jet/index]="jet/core jet/storage jet/schema"
  [jet/table]="jet/core jet/storage jet/expr jet/schema jet/index"
  [jet/catalog]="jet/core jet/storage jet/expr jet/schema jet/index jet/table"
  [jet]="$engine_base"
  [jet/create]="$engine_base jet"
  [jet/check]="$engine_base jet"
  [db]="jet"
  [app]="db jet"
  [screens]="app db jet"
  [cli]="db jet"
  [sample]="db jet"
  [python]="db jet"
  # The desktop program itself, built from app's folder but on top of the
  # screens: it opens the first one.
  [app/main.cpp]="screens app db jet"
)

failures=0
while IFS=: read -r file line text; do
  relative=${file#"$src"/}
  layer=${relative%%/*}
  # An engine file belongs to its room, or to the facade at the top.
  if [ "$layer" = jet ] && [[ ${relative#jet/} == */* ]]; then
    room=${relative#jet/}
    layer=jet/${room%%/*}
  fi
  rule=$layer
  [ -n "${below[$relative]+set}" ] && rule=$relative
  if [ -z "${below[$rule]+set}" ]; then
    echo "src/$relative:$line: src/$layer is not a layer this test knows" >&2
    failures=$((failures + 1))
    continue
  fi
  [[ $text =~ \"([^\"]*)\" ]]
  included=${BASH_REMATCH[1]}
  # A name without a folder is a neighbour in the including file's folder.
  [[ $included == */* ]] || continue
  folder=${included%%/*}
  # Between rooms of the engine, the room counts; from outside, the engine.
  if [ "$folder" = jet ] && [[ $layer == jet* ]] && [[ ${included#jet/} == */* ]]; then
    room=${included#jet/}
    folder=jet/${room%%/*}
  fi
  [ "$folder" = "$layer" ] && continue
  if [[ " ${below[$rule]} " != *" $folder "* ]]; then
    allowed="$layer${below[$rule]:+ ${below[$rule]}}"
    echo "src/$relative:$line: $rule includes $included, but may include only ${allowed// /, }" >&2
    failures=$((failures + 1))
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src" --include='*.h' --include='*.cpp' --include='*.inc')

if [ "$failures" -gt 0 ]; then
  echo "FAILED: $failures include(s) break the layers" >&2
  exit 1
fi
