#!/usr/bin/env bash
# Takes a picture of each screen (splash, database selection, table
# selection) on a virtual X display, to check the layouts by eye. The
# pictures go to the folder given, build/screenshots by default. Those in
# resources/screenshots, which the metainfo's screenshots are published
# from, are made with it.
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-build/screenshots}"
scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target take_screenshots >/dev/null
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1024x768x24" build/tests/take_screenshots "$out"
