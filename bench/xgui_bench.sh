#!/usr/bin/env bash
# "Start Appending" in the real program on an X server (a display of its own
# under Xvfb, Qt's xcb platform) beside `vellamond-cli append` of the same
# job: the 100,000 rows of Source in bench100k.accdb appended to Target in
# bench100k.mdb, each run on fresh copies. The GUI's time runs from the
# click on the button until the closing box appears, as a user sees it; the
# command line's from its start until it ends. Prints both for each round,
# then their medians and the GUI's over the command line's.
#
#   bench/xgui_bench.sh [--runs N] [FOLDER]
#
# FOLDER holds the benchmark databases (../shared/fixtures/bench by default);
# N rounds, 5 by default, each a GUI run and a command-line run.
set -euo pipefail

fail() {
  echo "xgui_bench: $*" >&2
  if [ -n "${tmp:-}" ] && [ -s "$tmp/program.log" ]; then
    echo "--- program output ---" >&2
    cat "$tmp/program.log" >&2
  fi
  exit 1
}

runs=5
src=
args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    -*) echo "usage: bench/xgui_bench.sh [--runs N] [FOLDER]" >&2; exit 2 ;;
    *) src=$(realpath -m "$1"); shift ;;
  esac
done

. "$(dirname "$0")/../tests/support/program_session.sh"
require_tools xvfb-run xdotool python3 mdb-count
# A display of its own, so that nothing else on it takes the input.
on_own_display XGUI_BENCH_ON_DISPLAY "${args[@]}"
cd "$(dirname "$0")/.."
src=${src:-../shared/fixtures/bench}
for name in bench100k.mdb.gz bench100k.accdb.gz; do
  [ -f "$src/$name" ] || fail "benchmark database $name not found in $src"
done
make_scratch

if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j"$(nproc)" --target vellamond vellamond-cli >"$tmp/build.log" 2>&1 ||
  { cat "$tmp/build.log" >&2; fail "the build failed"; }
program=build/src/app/vellamond
cli=build/src/cli/vellamond-cli
rows=100000

# Fresh copies of both databases, already on the disk as a user's are:
# without the sync the first flush of a run would also write out the copy.
fresh_copies() {
  gzip -dc "$src/bench100k.mdb.gz" >"$tmp/one.mdb"
  gzip -dc "$src/bench100k.accdb.gz" >"$tmp/two.accdb"
  sync "$tmp/one.mdb" "$tmp/two.accdb"
}

target_holds_all_rows() {
  local count
  count=$(mdb-count "$tmp/one.mdb" Target) || fail "mdb-count cannot read the target"
  [ "$count" = "$rows" ] || fail "the target holds $count rows, not $rows"
}

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }

# The table selection screen, 616 by 268 pixels, alone on the display.
table_screen_only() {
  local windows
  windows=$(visible .)
  [ "$(echo "$windows" | wc -w)" = 1 ] && xdotool getwindowgeometry "$windows" | grep -q "Geometry: 616x268"
}

await_table_screen() {
  for _ in $(seq 300); do
    table_screen_only && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its table selection screen"
    sleep 0.1
  done
  fail "timed out waiting for the table selection screen"
}

# One run through the program's windows; adds the seconds from the click on
# "Start Appending" until the closing box appeared to gui.times.
gui_run() {
  fresh_copies
  mkdir -p "$tmp/config" "$tmp/runtime" "$tmp/data"
  chmod 700 "$tmp/runtime"
  # The saved databases take the program straight to its table selection.
  write_settings "$tmp/config" "$tmp/one.mdb" "$tmp/two.accdb"
  XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" XDG_DATA_HOME="$tmp/data" \
    env -u QT_QPA_PLATFORM "$program" >"$tmp/program.log" 2>&1 &
  pid=$!
  await_table_screen
  local form2 timed seconds box
  form2=$(visible .)
  # Target is the second table of the .mdb, Source the first of the
  # .accdb; "Append to Table in Database #1" stays chosen.
  pick_tables "$form2" "Home Down" Home
  xdotool mousemove --sync --window "$form2" $start_appending_at
  timed=$(python3 bench/click_until_box.py "$form2") || fail "no box ended the run"
  read -r seconds box <<<"$timed"
  # An error report carries its own caption.
  [ "$(xdotool getwindowname "$box")" = Vellamond ] ||
    fail "the run showed \"$(xdotool getwindowname "$box")\", not its closing box"
  # The program puts every row into the file before it shows a box.
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  target_holds_all_rows
  echo "$seconds" >>"$tmp/gui.times"
}

# The same job through the command line; adds its seconds to cli.times.
cli_run() {
  fresh_copies
  local start end
  start=$EPOCHREALTIME
  "$cli" append "$tmp/two.accdb" Source "$tmp/one.mdb" Target >"$tmp/cli.log" 2>&1 ||
    { cat "$tmp/cli.log" >&2; fail "vellamond-cli append failed"; }
  end=$EPOCHREALTIME
  target_holds_all_rows
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }' >>"$tmp/cli.times"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "Start Appending on an X server beside vellamond-cli append: $rows rows, .accdb into .mdb"
: >"$tmp/gui.times"
: >"$tmp/cli.times"
# Each round runs the two side by side, in turns first, so that a machine
# growing busier or quieter weighs on both alike.
for round in $(seq "$runs"); do
  if [ $((round % 2)) = 1 ]; then
    gui_run
    cli_run
  else
    cli_run
    gui_run
  fi
  gui=$(tail -1 "$tmp/gui.times")
  cli_seconds=$(tail -1 "$tmp/cli.times")
  awk -v r="$round" -v g="$gui" -v c="$cli_seconds" \
    'BEGIN { printf "  round %d: GUI %.2f s, cli %.2f s, ratio %.2f\n", r, g, c, g / c }'
done
gui=$(median <"$tmp/gui.times")
cli_seconds=$(median <"$tmp/cli.times")
awk -v g="$gui" -v c="$cli_seconds" 'BEGIN {
  printf "Start Appending on an X server (median): %.2f s\n", g
  printf "vellamond-cli append (median):           %.2f s\n", c
  printf "GUI time / cli time, on X:               %.2f\n", g / c
}'
