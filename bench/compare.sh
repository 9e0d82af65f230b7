#!/usr/bin/env bash
# Measures the 100,000-row appends of this checkout beside those of an older
# commit, in turns, so that both see the same machine:
#   engine  append_bench, Source into Target through the data layer
#   cli     vellamond-cli append of the same job
# each on a fresh, flushed copy of the benchmark database of both formats.
# Prints every run's wall time, then the median of each and the older
# commit's median over this checkout's (above 1: this checkout is faster).
#
#   bench/compare.sh REV [ROUNDS] [FOLDER]
#
# REV is built in a temporary worktree; ROUNDS (5 unless given) is the
# number of runs of each program; FOLDER holds the benchmark databases
# (../shared/fixtures/bench by default).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
  echo "usage: bench/compare.sh REV [ROUNDS] [FOLDER]" >&2
  exit 2
fi
rev=$(git rev-parse --verify "$1^{commit}")
rounds=${2:-5}
src=${3:-../shared/fixtures/bench}

tmp=$(mktemp -d)
cleanup() {
  git worktree remove --force "$tmp/old" >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

build() {
  cmake -S "$1" -B "$1/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLAMOND_ASSERTIONS=OFF >/dev/null
  cmake --build "$1/build" -j"$(nproc)" --target append_bench vellamond-cli >"$tmp/build.log" 2>&1 ||
    { cat "$tmp/build.log" >&2; exit 1; }
}
echo "building this checkout and ${rev:0:10}..."
git worktree add --detach "$tmp/old" "$rev" >/dev/null 2>&1
build .
build "$tmp/old"

# run_once BUILD KIND FILE: the wall time in seconds of one run.
run_once() {
  local start end
  cp "$tmp/original" "$3"
  sync "$3"
  start=$(date +%s.%N)
  if [ "$2" = engine ]; then
    "$1/bench/append_bench" "$3" >/dev/null
  else
    "$1/src/cli/vellamond-cli" append "$3" Source "$3" Target >/dev/null
  fi
  end=$(date +%s.%N)
  awk -v start="$start" -v end="$end" 'BEGIN { printf "%.3f\n", end - start }'
}

times="$tmp/times"
for format in mdb accdb; do
  gzip -dc "$src/bench100k.$format.gz" >"$tmp/original"
  for ((round = 1; round <= rounds; round++)); do
    for kind in engine cli; do
      for side in old new; do
        if [ "$side" = old ]; then dir="$tmp/old/build"; else dir=build; fi
        seconds=$(run_once "$dir" "$kind" "$tmp/copy.$format")
        echo "$kind $format $side $seconds" | tee -a "$times"
      done
    done
  done
done

echo
awk -v rev="${rev:0:10}" '
  { t[$1 " " $2 " " $3] = t[$1 " " $2 " " $3] " " $4 }
  function median(list,   v, n, i, j, x) {
    n = split(list, v, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { x = v[j]; v[j] = v[j - 1]; v[j - 1] = x }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  END {
    printf "%-8s %-6s %10s %10s %8s\n", "run", "format", rev " s", "this s", "speed-up"
    split("engine cli", kinds, " ")
    split("mdb accdb", formats, " ")
    for (k = 1; k <= 2; k++) for (f = 1; f <= 2; f++) {
      key = kinds[k] " " formats[f]
      old = median(t[key " old"]); new = median(t[key " new"])
      printf "%-8s %-6s %10.3f %10.3f %8.2f\n", kinds[k], formats[f], old, new, old / new
    }
  }' "$times"
