#!/usr/bin/env bash
# Builds the engine's and the data layer's tests with the address and
# undefined-behaviour sanitizers in build-sanitize/ and runs them: a bad
# read, write, free or leak, or undefined behaviour, fails the test.
#   scripts/sanitize.sh [ctest options...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLAMOND_SANITIZE=ON -DVELLAMOND_ASSERTIONS=ON \
    -DVELLAMOND_DEVELOPMENT_ENVIRONMENT=ON >/dev/null
cmake --build build-sanitize -j"$(nproc)" --target jet_tests db_tests
export ASAN_OPTIONS=${ASAN_OPTIONS:-strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)" -L '^(jet|db)$' "$@"
