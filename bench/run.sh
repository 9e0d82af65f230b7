#!/usr/bin/env bash
# Builds the benchmarks and runs them on fresh copies of the benchmark
# databases (../shared/fixtures/bench by default, or the folder given), then
# prints one table of the figures:
#   engine  append_bench: Source into Target through the data layer
#   gui     gui_bench: Start Appending on the real screens, offscreen, run
#           beside the engine benchmark on the same file for the time ratio
#   cli     cli_bench: vellamond-cli append as a child process, then
#           vellamond-cli copy-table of Source into a new .accdb and .mdb
#   scale   scale_bench: ten passes of Source into Log of bench-scale.accdb,
#           each with its peak memory, the bytes it read and wrote and its
#           flushes; then the last pass again with flushes left out
#   check   vellamond-cli check and dump of the file the scale run leaves,
#           and check after one pass, through measure
#   X GUI   xgui_bench.sh: Start Appending in the real program on an X
#           server beside vellamond-cli append of the same job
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
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLAMOND_ASSERTIONS=OFF >/dev/null
if ! cmake --build build -j"$(nproc)" --target append_bench gui_bench cli_bench scale_bench measure >"$tmp/build.log" 2>&1; then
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
  [ -n "${keep:-}" ] || rm -f "$copy"
}

for format in mdb accdb; do
  run append_bench "$src/bench100k.$format.gz" $rows
  run gui_bench "$src/bench100k.$format.gz" $rows
  run cli_bench "$src/bench100k.$format.gz"
done
keep=1 run scale_bench "$src/bench-scale.accdb.gz" "$passes" $rows

# -- check and dump of a long table ---------------------------------------
# vellamond-cli check and dump of the Log table the scale run left (the copy
# it kept), then check of Log after one pass, on a copy of its own, for the
# ratio of the two checks. measure gives each one's time and peak memory.
measure() {
  if ! build/bench/measure "$@" | while IFS= read -r line; do
    case "$line" in
      RESULT\ *) echo "${line#RESULT }" >>"$results" ;;
      *) echo "$line" ;;
    esac
  done; then
    echo "measuring $1 failed" >&2
    failed=1
  fi
}
per_pass=${rows:-100000}
[ "$per_pass" -le 100000 ] || per_pass=100000
cli=build/src/cli/vellamond-cli
scaled="$tmp/bench-scale.accdb"
if [ -f "$scaled" ]; then
  measure check-scaled accdb $((per_pass * passes)) "$cli" check "$scaled"
  measure dump-scaled accdb $((per_pass * passes)) "$cli" dump "$scaled" Log
  rm -f "$scaled"
  gzip -dc "$src/bench-scale.accdb.gz" >"$scaled"
  sync "$scaled"
  if build/bench/scale_bench "$scaled" 1 $rows >/dev/null; then
    measure check-pass-1 accdb "$per_pass" "$cli" check "$scaled"
  else
    echo "scale_bench failed on the copy for check-pass-1" >&2
    failed=1
  fi
  rm -f "$scaled"
fi
# -- end of check and dump -------------------------------------------------

# The table, from lines of name=... format=... rows=... seconds=...
# rows_per_s=... peak_mib=..., then the GUI's time over the engine's for each
# format and the scale run's last pass against its first.
echo
awk '
  function label(name) {
    if (name == "engine") return "engine (data layer)"
    if (name == "gui") return "Start Appending (GUI)"
    if (name == "cli") return "vellamond-cli append"
    if (name == "cli-bare") return "append --no-undo"
    if (name == "cli-whole-job") return "append by name, rejects, undo"
    if (name == "import-csv") return "import of CSV"
    if (name == "export-csv") return "export to CSV"
    if (name == "dump") return "dump"
    if (name ~ /^copy-/) { sub(/^copy-/, "copy-table to new .", name); return name }
    if (name == "scale") return "scale, all passes"
    if (sub(/^scale-no-flush-pass-/, "", name)) return "scale pass " name ", no flush"
    sub(/^scale-pass-/, "scale pass ", name)
    return name
  }
  BEGIN {
    printf "%-26s %-6s %9s %9s %9s %9s %9s %9s %8s\n", "benchmark", "format", "rows", "seconds", "rows/s", "peak MiB",
      "wrote MiB", "read MiB", "flushes"
  }
  {
    split("", f)
    for (i = 1; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
    printf "%-26s %-6s %9s %9s %9s %9s %9s %9s %8s\n", label(f["name"]), f["format"], f["rows"], f["seconds"],
      f["rows_per_s"], f["peak_mib"], f["written_mib"], f["read_mib"], f["flushes"]
    seconds[f["name"], f["format"]] = f["seconds"]
    if (f["name"] ~ /^scale-pass-/) {
      if (!scale_passes++) first_rate = f["rows_per_s"]
      last_rate = f["rows_per_s"]
      if (f["peak_mib"] + 0 > top_peak + 0) top_peak = f["peak_mib"]
    }
  }
  END {
    print ""
    split("mdb accdb", formats, " ")
    for (n = 1; n <= 2; n++) {
      format = formats[n]
      if (seconds["gui", format] > 0 && seconds["engine", format] > 0)
        printf "GUI time / engine time, %s: %.2f\n", format, seconds["gui", format] / seconds["engine", format]
      if (seconds["cli-whole-job", format] > 0)
        printf "append by name with rejects and undo, %s: %.2f of the bare append'"'"'s rate\n", format, seconds["cli-bare", format] / seconds["cli-whole-job", format]
      if (seconds["import-csv", format] > 0 && seconds["cli", format] > 0)
        printf "import of CSV, %s: %.2f of append'"'"'s rate\n", format, seconds["cli", format] / seconds["import-csv", format]
      if (seconds["export-csv", format] > 0 && seconds["dump", format] > 0)
        printf "export to CSV, %s: %.2f of dump'"'"'s rate\n", format, seconds["dump", format] / seconds["export-csv", format]
    }
    if (seconds["check-scaled", "accdb"] > 0 && seconds["check-pass-1", "accdb"] > 0)
      printf "check: the scaled file took %.1f times as long as after one pass\n", seconds["check-scaled", "accdb"] / seconds["check-pass-1", "accdb"]
    if (scale_passes && first_rate > 0)
      printf "scale: the last pass ran at %.2f of the first pass'"'"'s rate; peak memory of a pass at most %s MiB\n", last_rate / first_rate, top_peak
  }
' "$results"

# Start Appending in the real program on an X server (Xvfb) beside
# vellamond-cli append of the same job, .accdb into .mdb: both times and
# their ratio (bench/xgui_bench.sh). Always whole tables; a quick run
# (--rows) takes one round instead of five.
echo
bench/xgui_bench.sh ${rows:+--runs 1} "$src" || failed=1

exit "$failed"
