#!/usr/bin/env bash
# Installs the dependencies, builds the default preset, fuzzes the document readers briefly,
# builds the Windows platform layer with mingw-w64 and runs its tests under Wine, and runs every
# test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake --preset default
cmake --build --preset default

# Fuzz smoke run: the document readers for a few seconds from the committed seeds. New inputs go
# to a scratch folder; a crash fails the script and leaves its input in build/fuzz/artifacts/.
cmake --preset fuzz
cmake --build --preset fuzz
fuzz_corpus="$(mktemp -d)"
trap 'rm -rf "$fuzz_corpus"' EXIT
mkdir -p build/fuzz/artifacts
build/fuzz/fuzz/DocumentReaderFuzzer -max_total_time=5 -print_final_stats=1 \
  -artifact_prefix=build/fuzz/artifacts/ "$fuzz_corpus" fuzz/corpus

# The Windows platform layer and its test program, cross-compiled, then run under Wine in a
# throw-away prefix (skipped with a message when Wine is missing).
cmake --preset windows
cmake --build --preset windows
bash scripts/run-windows-tests.sh

ctest --preset default
