#!/usr/bin/env bash
# Runs the Windows test programs (build/windows/bin/, listed in build/windows/windows-test-programs.txt)
# under Wine: in one throw-away WINEPREFIX that is removed at the end, without a display (the
# widget tests run on Qt's offscreen platform; the prefix has Wine's null display driver, for the
# installer test that clicks a window never drawn to a screen). The programs find their DLLs
# through WINEPATH (the Windows libraries' prefix and the compiler's runtime);
# LauncherZelmWindowsTests checks the player's folder (build/windows/Launcher/) with the loader's
# search restricted to it and Windows.
# Without Wine the run is skipped with a message. Extra arguments go to each test program.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$PWD/build/windows"

wine=""
for candidate in wine64 /usr/lib/wine/wine64 /usr/lib/wine/wine; do
  if command -v "$candidate" >/dev/null 2>&1; then
    wine="$(command -v "$candidate")"
    break
  fi
done
if [ -z "$wine" ]; then
  echo "windows tests: wine64 is not installed; the Windows test programs were built but not run"
  exit 0
fi
wineserver="$(dirname "$wine")/wineserver"
command -v "$wineserver" >/dev/null 2>&1 || wineserver="$(command -v wineserver || true)"

# The folders the build took the DLLs from (cmake/WindowsDeployment.cmake), as Wine paths.
search="$(sed -n 's/^LAUNCHER_DLL_SEARCH_PATH:STRING=//p' "$build/CMakeCache.txt")"
prefix="$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$build/CMakeCache.txt")"
wine_path() { printf 'Z:%s' "${1//\//\\}"; }
winepath=""
IFS=';' read -r -a dirs <<<"$search"
for dir in "${dirs[@]}"; do winepath+="$(wine_path "$dir");"; done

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
# Wine's null display driver: windows are created and take messages but are never drawn to a
# screen, so a test can start a program on Qt's windows platform and press its buttons (the
# installer's message window in LauncherZelmWindowsTests). The prefix's processes end first, so
# that the next one starts its desktop with the driver.
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
if [ -n "$wineserver" ]; then "$wineserver" -k >/dev/null 2>&1 || true; fi
echo "windows tests: Wine prefix ready in $((SECONDS - started)) s"
status=0

export WINEPATH="$winepath"
export QT_PLUGIN_PATH="$(wine_path "$prefix/plugins")"
export QT_QPA_PLATFORM=offscreen
while read -r program; do
  [ -n "$program" ] || continue
  echo "windows tests: $program"
  # From the scratch folder, so that nothing a test writes by mistake lands in the work tree.
  # A program that hangs is stopped after 15 minutes, and counts as failed.
  # A program that crashes can still end with exit code 0 under Wine (its debugger reports the
  # fault and ends the process): only a program that wrote its report at the end has finished.
  report="$prefix_root/reports/$program.xml"
  mkdir -p "$prefix_root/reports"
  (cd "$prefix_root" && timeout 900 "$wine" "$build/bin/$program.exe" "--gtest_output=xml:$(wine_path "$report")" "$@") ||
    status=$?
  if [ ! -s "$report" ]; then
    echo "windows tests: $program ended before it finished (no test report): counted as failed"
    [ "$status" -ne 0 ] || status=1
  fi
done <"$build/windows-test-programs.txt"
echo "windows tests: finished in $((SECONDS - started)) s with exit code $status"
exit "$status"
