#!/usr/bin/env bash
# Builds the benchmarks and runs them on fresh copies of the benchmark
# databases (../shared/fixtures/bench by default, or the folder given), then
# prints one table of the figures:
#   engine  append_bench: Source into Target through the data layer
#   gui     gui_bench: Start Appending on the real screens, offscreen, run
#           beside the engine benchmark on the same file for the time ratio
#   cli     cli_bench: vellamond-cli append as a child process, then
#           vellamond-cli copy-table of Source into a new .accdb and .mdb
#   scale   scale_bench: ten passes of Source into Log of bench-scale.accdb
#
#   bench/run.sh [--rows N] [--passes N] [FOLDER]
#
# --rows stops the engine, GUI and scale runs after N rows (each scale pass
# after N), --passes sets the number of scale passes: for quick runs. The
# command-line companion has no row limit and always appends every row.
set -euo pipefail
cd "$(dirname "$0")/.."

rows=""
passes=10
src=../shared/fixtures/bench
while [ $# -gt 0 ]; do
  case "$1" in
    --rows) rows="$2"; shift 2 ;;
    --passes) passes="$2"; shift 2 ;;
    -*) echo "usage: bench/run.sh [--rows N] [--passes N] [FOLDER]" >&2; exit 2 ;;
    *) src="$1"; shift ;;
  esac
done
for name in bench100k.mdb.gz bench100k.accdb.gz bench-scale.accdb.gz; do
  if [ ! -f "$src/$name" ]; then
    echo "benchmark database $name not found in $src" >&2
    exit 1
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "building the benchmarks..."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! cmake --build build -j"$(nproc)" --target append_bench gui_bench cli_bench scale_bench >"$tmp/build.log" 2>&1; then
  cat "$tmp/build.log" >&2
  exit 1
fi

results="$tmp/results"
: >"$results"
failed=0

# run BENCHMARK DATABASE.gz [ARGUMENTS...]: the benchmark on a fresh copy of
# the database, its RESULT lines kept for the table, the rest shown. A
# failure is reported and the other benchmarks still run.
run() {
  local program="$1" gz="$2"
  shift 2
  local copy
  copy="$tmp/$(basename "$gz" .gz)"
  gzip -dc "$gz" >"$copy"
  # A user's database lies on the disk already; without this, the first
  # flush of a run would also write out the copy just made.
  sync "$copy"
  if ! "build/bench/$program" "$copy" "$@" | while IFS= read -r line; do
    case "$line" in
      RESULT\ *) echo "${line#RESULT }" >>"$results" ;;
      *) echo "$line" ;;
    esac
  done; then
    echo "$program failed on $(basename "$gz" .gz)" >&2
    failed=1
  fi
  rm -f "$copy"
}

for format in mdb accdb; do
  run append_bench "$src/bench100k.$format.gz" $rows
  run gui_bench "$src/bench100k.$format.gz" $rows
  run cli_bench "$src/bench100k.$format.gz"
done
run scale_bench "$src/bench-scale.accdb.gz" "$passes" $rows

# The table, from lines of name=... format=... rows=... seconds=...
# rows_per_s=... peak_mib=..., then the GUI's time over the engine's for each
# format and the scale run's last pass against its first.
echo
awk '
  function label(name) {
    if (name == "engine") return "engine (data layer)"
    if (name == "gui") return "Start Appending (GUI)"
    if (name == "cli") return "vellamond-cli append"
    if (name ~ /^copy-/) { sub(/^copy-/, "copy-table to new .", name); return name }
    if (name == "scale") return "scale, all passes"
    sub(/^scale-pass-/, "scale pass ", name)
    return name
  }
  BEGIN { printf "%-24s %-6s %9s %9s %9s %9s\n", "benchmark", "format", "rows", "seconds", "rows/s", "peak MiB" }
  {
    split("", f)
    for (i = 1; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
    printf "%-24s %-6s %9s %9s %9s %9s\n", label(f["name"]), f["format"], f["rows"], f["seconds"], f["rows_per_s"], f["peak_mib"]
    seconds[f["name"], f["format"]] = f["seconds"]
    if (f["name"] ~ /^scale-pass-/) {
      if (!scale_passes++) { first_rate = f["rows_per_s"]; first_peak = f["peak_mib"] }
      last_rate = f["rows_per_s"]; last_peak = f["peak_mib"]
    }
  }
  END {
    print ""
    split("mdb accdb", formats, " ")
    for (n = 1; n <= 2; n++) {
      format = formats[n]
      if (seconds["gui", format] > 0 && seconds["engine", format] > 0)
        printf "GUI time / engine time, %s: %.2f\n", format, seconds["gui", format] / seconds["engine", format]
    }
    if (scale_passes && first_rate > 0)
      printf "scale: the last pass ran at %.2f of the first pass'"'"'s rate; peak memory %s MiB after the first pass, %s MiB after the last\n", last_rate / first_rate, first_peak, last_peak
  }
' "$results"
exit "$failed"
