#!/usr/bin/env bash
# Installs the dependencies, builds the default preset, fuzzes the document readers briefly,
# builds the launcher and its tests for Windows with mingw-w64 and runs the tests under Wine, and
# runs every test, then the demo on Linux and, under Wine, on Windows.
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

# The launcher for Windows (its libraries cross-built first when not cached), the player's folder
# and the test programs, then the tests under Wine in a throw-away prefix (skipped with a message
# when Wine is missing).
bash scripts/build-windows.sh
bash scripts/run-windows-tests.sh

ctest --preset default

# The README's run command, headless: a fresh client brought current and a real sign-in, a second
# run over the current client and the saved session, then the file servers killed halfway through
# a download and the next run completing it.
bash scripts/demo.sh --headless --fresh
bash scripts/demo.sh --headless
bash scripts/demo.sh --interrupt --fresh

# The same with the Windows build under Wine (the windows-demo preset; the service runs natively):
# a fresh client and a sign-in kept by the data-protection store, a second run signing in from it,
# then the self-update hand-off to a newer Launcher.exe.
bash scripts/demo.sh --windows --headless --fresh
bash scripts/demo.sh --windows --headless
bash scripts/demo.sh --windows --self-update
