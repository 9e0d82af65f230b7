#!/usr/bin/env bash
# Layers are one-way (DEVELOPERS.md): every #include "folder/..." in src/
# names its own folder or one of the layers below it. Prints each include
# that reaches upwards or outside src/ with its file and line, and fails.
# The include roots of the build refuse such an include in what is compiled;
# this catches it in every file, compiled or not, with the rule it breaks.
#
# usage: layers_test.sh SRC_DIR
set -euo pipefail

src=$1

# What each layer may include besides itself.
declare -A below=(
  [jet]=""
  [db]="jet"
  [app]="db jet"
  [screens]="app db jet"
  [cli]="db jet"
  [sample]="db jet"
  # The desktop program itself, built from app's folder but on top of the
  # screens: it opens the first one.
  [app/main.cpp]="screens app db jet"
)

failures=0
while IFS=: read -r file line text; do
  relative=${file#"$src"/}
  layer=${relative%%/*}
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
