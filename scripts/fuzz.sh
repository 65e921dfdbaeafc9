#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan, and runs one of them.
#   scripts/fuzz.sh NAME [SECONDS]   e.g. scripts/fuzz.sh StlReader 600
# New inputs that the fuzzer finds go to a scratch folder; copy the ones worth keeping
# (small, distinct) into fuzz/corpus/NAME so they replay in the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?fuzz target name}
seconds=${2:-600}
bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVRANE_FUZZ=ON >/dev/null
cmake --build build-fuzz --target "fuzz_$name"
scratch=build-fuzz/corpus/$name
mkdir -p "$scratch" "fuzz/corpus/$name"
export QT_QPA_PLATFORM=offscreen
exec build-fuzz/fuzz/fuzz_"$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
  "$scratch" "fuzz/corpus/$name"
