#!/usr/bin/env bash
# Builds the program in build/ and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vellamond-cli >/dev/null
exec build/src/cli/vellamond-cli "$@"
