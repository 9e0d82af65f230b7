#!/usr/bin/env bash
# Builds the program in build/ as users get it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLAMOND_DEVELOPMENT_ENVIRONMENT=OFF -DVELLAMOND_ASSERTIONS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target vellamond >/dev/null
exec build/src/app/vellamond
