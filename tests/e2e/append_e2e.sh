#!/usr/bin/env bash
# The whole job through the real program's windows, on a virtual X display:
# the settings store names copies of two sample databases, the automatic
# "Next >" lists their tables, the tables are chosen and "Start Appending"
# pressed with the mouse and keyboard, the closing box is dismissed and the
# window closed. Then the target is read back by mdb-json and checked by
# vellamond-cli.
#
# usage: append_e2e.sh VELLAMOND VELLAMOND_CLI FIXTURES_DIR
# Exits 77 (skipped) when the sample databases are absent.
set -euo pipefail

program=$1
cli=$2
fixtures=${VELLAMOND_FIXTURES:-$3}

source_mdb=jet/V2003/indexTestV2003.mdb
source_accdb=jet/V2007/indexTestV2007.accdb
if [ ! -f "$fixtures/$source_mdb" ] || [ ! -f "$fixtures/$source_accdb" ]; then
  echo "sample databases not found at $fixtures; test not run"
  exit 77
fi

fail() {
  echo "FAILED: $*" >&2
  if [ -n "${tmp:-}" ] && [ -f "$tmp/program.log" ]; then
    echo "--- program output ---" >&2
    cat "$tmp/program.log" >&2
  fi
  if [ -n "${DISPLAY:-}" ]; then
    echo "--- visible windows ---" >&2
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
      echo "$w \"$(xdotool getwindowname "$w")\" $(xdotool getwindowgeometry "$w" | tail -1)" >&2
    done
  fi
  exit 1
}

. "$(dirname "$0")/../support/program_session.sh"
require_tools xvfb-run xdotool mdb-json python3
# A display of its own, so that nothing else on it can take the input.
on_own_display APPEND_E2E_ON_DISPLAY "$@"
make_scratch

cp "$fixtures/$source_mdb" "$tmp/one.mdb"
cp "$fixtures/$source_accdb" "$tmp/two.accdb"
chmod u+w "$tmp/one.mdb" "$tmp/two.accdb"
mkdir -p "$tmp/config" "$tmp/runtime"
chmod 700 "$tmp/runtime"
write_settings "$tmp/config" "$tmp/one.mdb" "$tmp/two.accdb"

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }

# Waits (at most 30 s) until `condition` holds; the waits only bound a
# fault, the steps themselves are ordered by the windows they wait for.
await() {
  local what=$1
  shift
  for _ in $(seq 300); do
    if "$@"; then return 0; fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for $what"
    sleep 0.1
  done
  fail "timed out waiting for $what"
}

# The program must show its windows on this display, whatever platform the
# caller chose for its own Qt programs (the other tests run offscreen).
XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" env -u QT_QPA_PLATFORM "$program" >"$tmp/program.log" 2>&1 &
pid=$!

# The table selection screen, 616 by 268 pixels, alone on the display.
table_screen_only() {
  local windows
  windows=$(visible .)
  [ "$(echo "$windows" | wc -w)" = 1 ] && [ "$(xdotool getwindowname "$windows")" = Vellamond ] &&
    xdotool getwindowgeometry "$windows" | grep -q "Geometry: 616x268"
}
await "the table selection screen" table_screen_only
form2=$(visible .)

# one.mdb lists Table1, Table2, Table3: the second entry; two.accdb lists
# MSysCompactError, Table1, Table2, Table3: the last entry.
pick_tables "$form2" "Home Down" End
xdotool mousemove --window "$form2" $start_appending_at click 1

another_window() { [ -n "$(visible . | grep -vx "$form2")" ]; }
await "the box that ends the run" another_window
box=$(visible . | grep -vx "$form2")
[ "$(echo "$box" | wc -w)" = 1 ] || fail "more than one box is open"
[ "$(xdotool getwindowname "$box")" = Vellamond ] || fail "the run showed \"$(xdotool getwindowname "$box")\", not its closing box"
# An error report would carry its own caption; the only plain box a run that
# stored rows shows is "Done.", and the rows are checked below.
xdotool windowfocus --sync "$box"
xdotool key Return
box_gone() { ! visible . | grep -qx "$box"; }
await "the box to close" box_gone
[ "$(visible . | wc -w)" = 1 ] || fail "another box followed the closing box"

# Closing the window as a window manager does ends the program.
python3 - "$form2" <<'EOF'
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
window = int(sys.argv[1])
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
    sys.exit("cannot send the close request")
x11.XFlush(display)
x11.XCloseDisplay(display)
EOF
ended() { ! kill -0 "$pid" 2>/dev/null; }
for _ in $(seq 300); do ended && break; sleep 0.1; done
ended || fail "the program did not end when its window was closed"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "the program ended with status $status"

expected='{"id":0,"data":"foo0"}
{"id":1,"data":"foo1"}
{"id":2,"data":"foo2"}
{"id":10,"data":"bar10"}
{"id":11,"data":"bar11"}
{"id":12,"data":"bar12"}
{"id":13,"data":"bar13"}'
actual=$(mdb-json "$tmp/one.mdb" Table2) || fail "mdb-json cannot read the target"
if [ "$actual" != "$expected" ]; then
  fail "the target table holds
$actual
instead of
$expected"
fi
"$cli" check "$tmp/one.mdb" || fail "vellamond-cli check finds the target unsound"
cmp -s "$tmp/two.accdb" "$fixtures/$source_accdb" || fail "the source file was changed"
echo "appended 4 rows through the program's windows; the target is sound"
