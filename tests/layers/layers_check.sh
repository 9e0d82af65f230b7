#!/usr/bin/env bash
# The layers test refuses an include that reaches up between the engine's
# rooms, or from a room to the facade above it, and names the rule broken.
set -u
check="$(dirname "$0")/layers_test.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# plant FILE INCLUDE EXPECTED: FILE of a small tree including INCLUDE must
# fail the test with EXPECTED in its message.
plant() {
  rm -rf "$tree/src"
  mkdir -p "$tree/src/jet/core" "$tree/src/jet/storage" "$tree/src/jet/expr" "$tree/src/jet/table" "$tree/src/db"
  echo '#include "jet/core/bytes.h"' >"$tree/src/jet/storage/pager.cpp"
  echo '#include "jet/storage/pager.h"' >"$tree/src/jet/table/table.cpp"
  echo '#include "jet/table/table.h"' >"$tree/src/db/recordset.cpp"
  "$check" "$tree/src" 2>/dev/null || fail "the sound tree failed"
  echo "#include \"$2\"" >>"$tree/src/$1"
  out=$("$check" "$tree/src" 2>&1) && fail "$1 including $2 passed"
  grep -qF "$3" <<<"$out" || fail "the message for $1 including $2 does not say \"$3\": $out"
}

plant jet/storage/pager.cpp jet/table/table.h "jet/storage includes jet/table/table.h, but may include only jet/storage, jet/core"
plant jet/expr/expression.cpp jet/storage/pager.h "jet/expr includes jet/storage/pager.h"
plant jet/table/table.cpp jet/database.h "jet/table includes jet/database.h"
plant jet/core/value.cpp db/recordset.h "jet/core includes db/recordset.h"
echo "ok"
