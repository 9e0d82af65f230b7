#!/usr/bin/env bash
# Builds the append benchmark and runs it on fresh copies of the benchmark
# databases (../shared/fixtures/bench by default, or the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."
src="${1:-../shared/fixtures/bench}"
if [ ! -d "$src" ]; then
  echo "benchmark databases not found at $src" >&2
  exit 1
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target append_bench >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for gz in "$src"/bench100k.mdb.gz "$src"/bench100k.accdb.gz; do
  name=$(basename "$gz" .gz)
  gzip -dc "$gz" > "$tmp/$name"
  build/bench/append_bench "$tmp/$name"
  rm -f "$tmp/$name"
done
