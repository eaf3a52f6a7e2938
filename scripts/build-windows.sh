#!/usr/bin/env bash
# Builds the launcher for Windows x86-64 and the folder a player receives:
#   build/windows/Launcher/   Launcher.exe, every DLL and Qt plugin it loads, qt.conf
# and the Windows test programs (build/windows/bin/, run by scripts/run-windows-tests.sh).
# It builds the Windows libraries first when their cache is not complete
# (scripts/build-windows-deps.sh), and the launcher's images with the default preset (the cross
# build takes them from there). Extra arguments go to the windows preset's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -f build/default/build.ninja ]; then
  cmake --preset default
fi
cmake --build --preset default --target LauncherZelmImages

LAUNCHER_WINDOWS_DEPS="$(bash scripts/build-windows-deps.sh | tail -n 1)"
export LAUNCHER_WINDOWS_DEPS
cmake --preset windows "$@"
cmake --build --preset windows
echo "The player's folder: $PWD/build/windows/Launcher"
