# Sourced by the shell tests that start the program: the tools they need, a
# virtual X display of their own, and a scratch folder that goes, with the
# program if it still runs, when the test ends. The sourcing script defines
# fail() and keeps the program's process id in `pid`.

require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing; scripts/install-deps.sh installs it"
  done
}

# Runs the calling script again under xvfb-run, unless the variable named
# `marker` says this is that run; the script's arguments follow the marker.
on_own_display() {
  local marker=$1
  shift
  if [ -z "${!marker:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" env "$marker=1" "$0" "$@"
  fi
}

# Sets `tmp` to a new scratch folder, removed at exit.
make_scratch() {
  tmp=$(mktemp -d)
  pid=
  trap 'if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi; rm -rf "$tmp"' EXIT
}

# write_settings DIR ONE TWO: the settings file under DIR (the program's
# XDG_CONFIG_HOME) that names ONE and TWO as the two databases, without
# passwords and with the splash left on, as a user's last run would.
write_settings() {
  cat >"$1/Kestrilon.ini" <<EOF
[Vellamond]
AccessMDBFile=$2
AccessPassword=
AccessMDBFile2=$3
AccessPassword2=
ShowAgain=1
EOF
}

# pick_tables WINDOW KEYS1 KEYS2: on the table selection screen WINDOW,
# clicks the first entry of List1 and presses KEYS1 there, then the same in
# List2 with KEYS2. Positions come from the designed layout in twips (15 to
# a pixel), as does that of "Start Appending" in start_appending_at.
pick_tables() {
  xdotool windowfocus --sync "$1"
  xdotool mousemove --window "$1" 60 33 click 1
  xdotool key $2
  xdotool mousemove --window "$1" 370 33 click 1
  xdotool key $3
}
start_appending_at="196 214"
