#!/usr/bin/env bash
# Runs the Windows platform layer's test program (built by the `windows` preset) under Wine:
# headless (no display needed for console programs), in a throw-away WINEPREFIX that is removed
# at the end. Without Wine the run is skipped with a message. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

program="$PWD/build/windows/UpdaterCorePlatformTests.exe"

wine=""
for candidate in wine64 /usr/lib/wine/wine64 /usr/lib/wine/wine; do
  if command -v "$candidate" >/dev/null 2>&1; then
    wine="$(command -v "$candidate")"
    break
  fi
done
if [ -z "$wine" ]; then
  echo "windows tests: wine64 is not installed; the Windows platform tests were built but not run"
  exit 0
fi
wineserver="$(dirname "$wine")/wineserver"
command -v "$wineserver" >/dev/null 2>&1 || wineserver="$(command -v wineserver || true)"

prefix_root="$(mktemp -d)"
export WINEPREFIX="$prefix_root/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is created.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  if [ -n "$wineserver" ]; then "$wineserver" -k >/dev/null 2>&1 || true; fi
  rm -rf "$prefix_root"
}
trap cleanup EXIT

started=$SECONDS
"$wine" wineboot -i >/dev/null 2>&1
echo "windows tests: Wine prefix ready in $((SECONDS - started)) s"
status=0
# From the scratch folder, so that nothing a test writes by mistake lands in the work tree.
(cd "$prefix_root" && "$wine" "$program" "$@") || status=$?
echo "windows tests: finished in $((SECONDS - started)) s with exit code $status"
exit "$status"
