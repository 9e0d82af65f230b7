#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs one of them
# for a while, starting from seeds cut from the sample databases.
#   scripts/fuzz.sh [decoders|whole_file|append|data_readers] [SECONDS] [libFuzzer options...]
# New interesting inputs collect in build-fuzz/corpus/TARGET/found, crashing
# ones in build-fuzz/artifacts/. To replay one:
#   build-fuzz/tests/fuzz/fuzz_TARGET build-fuzz/artifacts/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-decoders}
seconds=${2:-300}
shift $(($# < 2 ? $# : 2))
fixtures=${VELLAMOND_FIXTURES:-../shared/fixtures}

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVELLAMOND_FUZZ=ON -DVELLAMOND_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "fuzz_$target" make_fuzz_corpus

corpus=build-fuzz/corpus/$target
rm -rf "$corpus/seeds"
build-fuzz/tests/fuzz/make_fuzz_corpus "$target" "$fixtures" "$corpus/seeds"
mkdir -p "$corpus/found" build-fuzz/artifacts

# The sample files are under a megabyte: a single allocation past 256 MB or
# an input that takes ten seconds is a bug, not a big file.
exec "build-fuzz/tests/fuzz/fuzz_$target" "$corpus/found" "$corpus/seeds" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 \
    -artifact_prefix=build-fuzz/artifacts/ "$@"
