#!/usr/bin/env bash
# Installs what is missing, builds everything in build/ as a developer's build
# (the short splash), with warnings as errors, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLAMOND_DEVELOPMENT_ENVIRONMENT=ON -DVELLAMOND_ASSERTIONS=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build -j"$(nproc)"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@" | tee "$log"
# A test that cannot run here (no sample databases, no X server) says so
# itself; the count keeps them from passing unseen.
skipped=$(grep -c '(Skipped)$' "$log" || true)
if [ "$skipped" != 0 ]; then echo "$skipped tests skipped"; fi
