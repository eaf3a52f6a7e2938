#!/usr/bin/env bash
# Installs the dependencies, builds the default preset, fuzzes the document readers briefly and
# runs every test.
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

ctest --preset default
