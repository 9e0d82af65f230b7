#!/usr/bin/env bash
# Runs the keyring tests against a real Secret Service: gnome-keyring on a
# private D-Bus session, with a login keyring of its own in a temporary home.
#   keyring_session.sh KEYRING_TESTS
set -euo pipefail
tests=$1
for program in dbus-run-session gnome-keyring-daemon; do
  command -v "$program" >/dev/null || { echo "$program is not installed"; exit 1; }
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data
# The daemon makes and unlocks the login keyring with the password it reads.
exec dbus-run-session -- bash -c '
  eval "$(printf test | gnome-keyring-daemon --unlock --components=secrets)"
  exec "$0"' "$tests"
