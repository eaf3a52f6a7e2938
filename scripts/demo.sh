#!/usr/bin/env bash
# Runs the launcher against a local demo service: a generated release on three nginx file servers
# and a one-account web API, all on 127.0.0.1.
#
#   bash scripts/demo.sh              with a display: the launcher's window, for you to use
#                                     without one: drives the window on Xvfb (update, sign-in, play)
#   bash scripts/demo.sh --headless   drives the window on Xvfb even where a display exists
#   bash scripts/demo.sh --interrupt  headless; stops the file servers halfway through the download,
#                                     then the launcher (and waits until it is gone), checks that no
#                                     wrong file is left, then runs again to complete
#   bash scripts/demo.sh --fresh      starts from an empty client folder, signed out
#   bash scripts/demo.sh --windows    the same with the Windows build: Launcher.exe under Wine (the
#                                     service still runs natively)
#   bash scripts/demo.sh --windows --self-update
#                                     headless; the service offers a newer Launcher.exe, which the
#                                     launcher downloads and hands over to; the installer ("-update"
#                                     and the program folder) copies it over the old one and starts it
#
# Everything lives in build/demo-run/ (build/demo-run-windows/ with --windows): client/ (the client
# folder, with the launcher, "launcher.log" and "demo_game_received.txt"), service/ (the published
# release and the servers' logs) and screenshots/ (start.png, download.png, signed-in.png;
# self-update.png and self-updated.png; one of a single flat colour fails the run). The Windows run
# also keeps its Wine prefix there (prefix/, the secure store under its Documents folder), removed
# by --fresh.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

usage() {
  echo "usage: bash scripts/demo.sh [--windows] [--headless|--interrupt|--self-update] [--fresh]" >&2
  exit 2
}
mode=auto
fresh=0
platform=linux
for arg in "$@"; do
  case "$arg" in
    --headless) mode=headless ;;
    --interrupt) mode=interrupt ;;
    --self-update) mode=self-update ;;
    --fresh) fresh=1 ;;
    --windows) platform=windows ;;
    *) usage ;;
  esac
done
if [ "$mode" = self-update ] && [ "$platform" != windows ]; then
  echo "demo: --self-update runs with --windows only (it follows the hand-off with a Windows program)" >&2
  exit 2
fi
if [ "$mode" = auto ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then mode=window; else mode=headless; fi
fi

config_port=18480
api_port=18481
service_build="$root/build/demo"   # DemoService always runs on this machine
if [ "$platform" = windows ]; then
  run="$root/build/demo-run-windows"
  build="$root/build/windows-demo"
  launcher_name=Launcher.exe
  game_name=Game.exe
else
  run="$root/build/demo-run"
  build="$service_build"
  launcher_name=Launcher
  game_name=Game
fi
client="$run/client"
shots="$run/screenshots"

bash scripts/install-deps.sh >/dev/null

# The demo builds: the launcher pointed at the demo service, the service, the game.
if [ ! -f "$service_build/CMakeCache.txt" ]; then
  cmake --preset demo >/dev/null
fi
if [ "$platform" = windows ]; then
  cmake --build --preset demo --target DemoService
  # The cross build takes the launcher's images from the default preset.
  if [ ! -f "$root/build/default/build.ninja" ]; then
    cmake --preset default >/dev/null
  fi
  cmake --build --preset default --target LauncherZelmImages
  # The Windows libraries (built once into their cache folder; the last line names it).
  if [ -z "${LAUNCHER_WINDOWS_DEPS:-}" ]; then
    LAUNCHER_WINDOWS_DEPS=$(bash scripts/build-windows-deps.sh | tail -n 1)
    export LAUNCHER_WINDOWS_DEPS
  fi
  # A build configured against another cache folder of the libraries starts over.
  if [ -f "$build/CMakeCache.txt" ] &&
     ! grep -qxF "CMAKE_PREFIX_PATH:UNINITIALIZED=$LAUNCHER_WINDOWS_DEPS" "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake --preset windows-demo >/dev/null
  fi
  # The player's folder (Launcher.exe with its DLLs and plugins), the game, the process watcher,
  # and the start-up benchmark's minimal window.
  cmake --build --preset windows-demo --target LauncherFolder DemoGame DemoProcessWatch MinimalWindow
else
  cmake --build --preset demo --target Launcher DemoService DemoGame
fi

if [ "$fresh" = 1 ]; then rm -rf "$client" "$run/home" "$run/prefix"; fi
mkdir -p "$client" "$shots" "$run/service" "$run/home"
if [ "$platform" = windows ]; then
  cp -rf "$build/Launcher/." "$client/"
  cp -f "$build/bin/DemoGame.exe" "$client/$game_name"
  mkdir -p "$run/tools"
  cp -f "$build/bin/DemoProcessWatch.exe" "$run/tools/"
else
  cp -f "$build/Launcher.Zelm/Launcher" "$client/$launcher_name"
  cp -f "$build/demo/DemoGame" "$client/$game_name"
fi
rm -f "$client/demo_game_received.txt"

pids=()
wineserver=""
cleanup() {
  if [ -n "${launcher_pid:-}" ]; then kill "$launcher_pid" 2>/dev/null || true; fi
  # Every Windows process of the demo's prefix (the process watcher, a launcher left running), while
  # the X server they use is still there.
  if [ -n "$wineserver" ]; then "$wineserver" -k >/dev/null 2>&1 || true; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# ---- Wine: the demo's own prefix, kept between runs (the saved session lives in it) ----
if [ "$platform" = windows ]; then
  wine=""
  for candidate in wine64 /usr/lib/wine/wine64 /usr/lib/wine/wine; do
    if command -v "$candidate" >/dev/null 2>&1; then wine="$(command -v "$candidate")"; break; fi
  done
  [ -n "$wine" ] || { echo "demo: wine64 is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }
  wineserver="$(dirname "$wine")/wineserver"
  command -v "$wineserver" >/dev/null 2>&1 || wineserver="$(command -v wineserver)"
  export WINEPREFIX="$run/prefix" WINEARCH=win64 WINEDEBUG=-all
  # No Mono or Gecko installer prompts; the prefix's user folders stay inside it (HOME has no
  # Documents folder for Wine to link to).
  export WINEDLLOVERRIDES="mscoree,mshtml=" HOME="$run/home"
  "$wineserver" -k >/dev/null 2>&1 || true # a session left from an earlier run
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    started=$SECONDS
    (unset DISPLAY WAYLAND_DISPLAY; "$wine" wineboot -i >/dev/null 2>&1; "$wineserver" -w)
    echo "demo: Wine prefix $WINEPREFIX created in $((SECONDS - started)) s"
  fi
  documents=$(find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -name Documents ! -path '*/Public/*' | head -n 1)
  [ -n "$documents" ] || { echo "demo: the Wine prefix has no user Documents folder" >&2; exit 1; }
  store="$documents/Morvane"
else
  store="$run/home/Documents/Morvane"
fi

# Becomes the launcher, started in the client folder with "-log": call it in a subshell, "( run_launcher )",
# or in the background, where $! is then the launcher process itself (Wine's loader execs it too).
run_launcher() {
  cd "$client"
  if [ "$platform" = windows ]; then
    exec "$wine" "$launcher_name" -log
  else
    # The secure store lives in the Documents folder: the demo gives the launcher a home of its own.
    HOME="$run/home" exec "./$launcher_name" -log
  fi
}

# The launcher processes running in the client folder, one "pid command line" each.
launchers_in_client() {
  local dir pid argv0 args
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    IFS= read -r -d '' argv0 < "$dir/cmdline" 2>/dev/null || continue
    argv0=${argv0##*/}
    argv0=${argv0##*\\}
    [ "$argv0" = "$launcher_name" ] || continue
    [ "$(readlink "$dir/cwd" 2>/dev/null)" = "$client" ] || continue
    args=$(tr '\0' ' ' < "$dir/cmdline" 2>/dev/null) || continue
    echo "$pid ${args%"${args##*[! ]}"}"
  done
  return 0
}

service_args=()
start_service() {
  "$service_build/demo/DemoService" serve --root "$run/service" --port "$config_port" --api-port "$api_port" \
    --rate "${DEMO_RATE:-2m}" --exe-path "$game_name" "${service_args[@]}" > "$run/service/service.out" 2>&1 &
  service_pid=$!
  pids+=("$service_pid")
  for _ in $(seq 1 200); do
    grep -q '^ready' "$run/service/service.out" 2>/dev/null && break
    kill -0 "$service_pid" 2>/dev/null || { cat "$run/service/service.out" >&2; exit 1; }
    sleep 0.1
  done
  grep -v '^ready' "$run/service/service.out"
}

stop_service() {
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
}

# The file servers go away at once, in the middle of their transfers, as a crashed host would.
kill_file_servers() {
  pkill -KILL -P "$service_pid" nginx 2>/dev/null || true
  stop_service
}

if [ "$mode" = self-update ]; then
  # The newer launcher: the player's folder (the installer runs from the package, so it needs the
  # DLLs and plugins too) with a mark appended to Launcher.exe (data after the program's image,
  # which the loader does not read), so the copy over the old one shows, and a file in a folder the
  # installed launcher does not have, so the copy of subfolders shows too.
  rm -rf "$run/package"
  mkdir -p "$run/package/newer"
  cp -r "$build/Launcher/." "$run/package/"
  printf '\nnewer launcher build %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >> "$run/package/$launcher_name"
  printf 'newer launcher build\n' > "$run/package/newer/notes.txt"
  service_args=(--launcher-package "$run/package")
  rm -rf "$client/.selfupdate"
fi

start_service

if [ "$mode" = window ]; then
  echo "demo: the launcher is starting in $client; sign in with the account above."
  ( run_launcher ) || true
  if [ -f "$client/demo_game_received.txt" ]; then
    echo "demo: the demo game received:"; cat "$client/demo_game_received.txt"
  fi
  exit 0
fi

# ---- headless: the real window on Xvfb, driven with synthesized input ----

# Points of the main window (1100 x 731) that the driver clicks, in window coordinates.
update_button=(789 686)     # "ОБНОВИТЬ" in the progress block
play_button=(1004 685)      # "ВОЙТИ" / "ИГРАТЬ" in the footer
email_field=(935 270)       # the sign-in form's e-mail field (Tab leads on to the password)
close_button=(1085 15)      # the window's close button in the header
limit=180                   # seconds any one step may take

say() { echo "demo: $*"; }
fail() { echo "demo: FAILED: $*" >&2; [ -f "$client/launcher.log" ] && tail -n 20 "$client/launcher.log" >&2; exit 1; }

# wait_until DESCRIPTION COMMAND...: polls the command until it succeeds.
wait_until() {
  local what=$1; shift
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
    if [ -n "${launcher_pid:-}" ] && ! kill -0 "$launcher_pid" 2>/dev/null && [ "${launcher_may_exit:-0}" = 0 ]; then
      fail "the launcher ended while waiting for $what"
    fi
    sleep 0.2
  done
}

logged() { grep -qF -- "$1" "$client/launcher.log"; }

start_xvfb() {
  local n
  for n in $(seq 90 130); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
  done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=":$n"
  unset WAYLAND_DISPLAY
  wait_until "Xvfb" xdotool getdisplaygeometry
}

main_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Launcher\.Zelm$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if [ "$WIDTH" = 1100 ] && [ "$HEIGHT" = 731 ]; then echo "$id"; return 0; fi
  done
  return 1
}

# The splash window (100 x 100) shown until the main window is up; under Wine the main window is
# mapped while the splash still covers it.
splash_gone() {
  local id
  for id in $(xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    if [ "$WIDTH" = 100 ] && [ "$HEIGHT" = 100 ]; then return 1; fi
  done
  return 0
}

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# A screenshot of the main window; one of a single flat colour (a window covered, unmapped or not
# yet painted) fails the run.
shot() {
  import -window "$window" "$shots/$1" || return 1
  local colours
  colours=$(identify -format '%k' "$shots/$1") || fail "cannot read the screenshot $shots/$1"
  [ "$colours" -gt 1 ] || fail "the screenshot $shots/$1 is one flat colour"
  say "screenshot $shots/$1 ($colours colours)"
}

start_launcher() {
  local left
  left=$(launchers_in_client)
  [ -z "$left" ] || fail "a launcher is still running in $client: $left"
  rm -f "$client/launcher.log"
  run_launcher &
  launcher_pid=$!
  launcher_may_exit=0
  wait_until "the main window" main_window
  window=$(main_window)
  wait_until "the splash window to close" splash_gone
  sleep 0.5 # the main window's first paint
}

# Stops the launcher process and waits, with a deadline, until it and every other launcher of the
# client folder are gone.
stop_launcher() {
  local pid=$launcher_pid left deadline=$((SECONDS + 30))
  launcher_may_exit=1
  kill "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null || [ -n "$(launchers_in_client)" ]; do
    if [ $SECONDS -ge $deadline ]; then
      left=$(launchers_in_client)
      fail "the launcher (process $pid) did not end when stopped${left:+; still running: $left}"
    fi
    sleep 0.2
  done
  wait "$pid" 2>/dev/null || true
  say "the launcher (process $pid) has ended"
}

# Brings the client current: the update button when an update is offered, else the start-up check.
update_client() {
  wait_until "the updater initialisation" logged "Инициализация обновлений завершена"
  if logged "Результат: False"; then fail "the updater could not load the demo release"; fi
  local line client_version server_version
  line=$(grep -F "Инициализация обновлений завершена" "$client/launcher.log" | tail -n 1)
  client_version=$(sed -E 's/.*версия клиента: ([0-9]+).*/\1/' <<<"$line")
  server_version=$(sed -E 's/.*версия сервера: ([0-9]+).*/\1/' <<<"$line")
  if [ "$client_version" -lt "$server_version" ]; then
    say "client version $client_version, server version $server_version: pressing ОБНОВИТЬ"
    # The button is enabled once the footer has handled the initialisation: press until it starts.
    wait_until "the update to start" press_update
  else
    say "client version $client_version is current: the start-up check runs"
  fi
}

press_update() {
  logged "Начало процесса обновления." && return 0
  click "${update_button[@]}"
  sleep 0.3
  logged "Начало процесса обновления."
}

sign_in() {
  wait_until "the saved session to be loaded" logged_any "Нет активной сессии" "Текущий пользователь"
  if logged "Текущий пользователь"; then
    wait_until "the session check" logged_any "действительна" "не удалась" "[ERR]"
    if logged "действительна"; then say "signed in from the saved session ($store)"; return; fi
  fi
  say "signing in as $demo_email"
  click "${play_button[@]}"
  sleep 0.3
  click "${email_field[@]}"
  xdotool key ctrl+a
  xdotool type --delay 10 "$demo_email"
  xdotool key Tab
  xdotool type --delay 10 "$demo_password"
  xdotool key Return
  wait_until "the sign-in" logged "успешно авторизован"
  wait_until "the saved session" test -s "$store/credentials.dat"
  # Base64 of the encrypted JSON (the Windows build: a CryptProtectData blob), never the JSON itself.
  if base64 -d "$store/credentials.dat" 2>/dev/null | grep -qaF '"Token"'; then
    fail "the secure store holds the session unencrypted"
  fi
  say "the session is kept encrypted in $store/credentials.dat"
}

logged_any() {
  local text
  for text in "$@"; do logged "$text" && return 0; done
  return 1
}

# ---- the self-update hand-off (Windows), followed through the process watcher's report ----

watch_report="$run/process-watch.txt"
watched() { grep -E -- "$1" "$watch_report"; }

start_process_watch() {
  rm -f "$watch_report"
  local report_windows
  report_windows=$("$wine" winepath -w "$watch_report")
  (cd "$client" && exec "$wine" "$run/tools/DemoProcessWatch.exe" "$report_windows" \
    "launcher=$launcher_name" "installer=.selfupdate\\$launcher_name") &
  pids+=($!)
  wait_until "the process watcher" watched '^ready'
}

self_update() {
  local folder installer installed
  folder="$("$wine" winepath -w "$client")\\"
  start_process_watch
  start_launcher
  shot start.png
  wait_until "the self-update to start" test -d "$client/.selfupdate"
  sleep 0.5
  if kill -0 "$launcher_pid" 2>/dev/null; then shot self-update.png || say "the old window went before its screenshot"; fi
  launcher_may_exit=1
  wait_until "the launcher package" test -e "$client/.selfupdate/$launcher_name"
  # The old launcher has read the configuration; the installed one must not update itself again.
  "$service_build/demo/DemoService" announce-launcher --root "$run/service" --version 7 >/dev/null
  wait_until "the old launcher to end after the hand-off" bash -c "! kill -0 $launcher_pid"
  launcher_status=0
  wait "$launcher_pid" || launcher_status=$?
  [ "$launcher_status" = 0 ] || fail "the old launcher ended with exit code $launcher_status"
  say "the old launcher handed over and ended with exit code 0"

  wait_until "the installer" watched '^start installer '
  installer=$(watched '^start installer ' | head -n 1)
  say "installer started: ${installer#start installer * }"
  grep -qF -- "-update" <<<"$installer" || fail "the installer was not started with -update"
  grep -qF -- "$folder" <<<"$installer" || fail "the installer was not given the program folder $folder"
  local installer_pid
  installer_pid=$(awk '{print $3}' <<<"$installer")
  wait_until "the installer to end" watched "^exit installer $installer_pid "
  local installer_status
  installer_status=$(watched "^exit installer $installer_pid " | awk '{print $4}')
  [ "$installer_status" = 0 ] || fail "the installer ended with exit code $installer_status"
  say "the installer ended with exit code 0"
  # The installer copies every file of the package, those in its subfolders (the Qt plugins) too.
  local file relative copied=0
  while IFS= read -r -d '' file; do
    relative=${file#"$run/package/"}
    cmp -s "$file" "$client/$relative" || fail "$relative of the package was not copied into the program folder"
    copied=$((copied + 1))
  done < <(find "$run/package" -type f -print0)
  cmp -s "$run/package/$launcher_name" "$client/$launcher_name" || fail "the newer $launcher_name was not copied"
  say "the package's $copied files, subfolders included, are in the program folder, the newer $launcher_name among them"

  # The installed launcher: the launcher process that started after the installer.
  wait_until "the installed launcher" bash -c "sed -n '/^start installer $installer_pid /,\$p' '$watch_report' | grep -q '^start launcher '"
  installed=$(sed -n "/^start installer $installer_pid /,\$p" "$watch_report" | grep '^start launcher ' | head -n 1)
  local installed_pid
  installed_pid=$(awk '{print $3}' <<<"$installed")
  say "installed launcher started: ${installed#start launcher * }"
  launcher_pid=""
  wait_until "the installed launcher's main window" main_window
  window=$(main_window)
  wait_until "the splash window to close" splash_gone
  # Its start-up removes what the hand-off left behind.
  wait_until "the .selfupdate folder to go" test ! -e "$client/.selfupdate"
  sleep 1
  shot self-updated.png
  click "${close_button[@]}"
  wait_until "the installed launcher to end" watched "^exit launcher $installed_pid "
  local installed_status
  installed_status=$(watched "^exit launcher $installed_pid " | awk '{print $4}')
  [ "$installed_status" = 0 ] || fail "the installed launcher ended with exit code $installed_status"
  say "the installed launcher was closed with exit code 0"
  say "screenshots in $shots"
  say "done"
}

demo_email=$(sed -nE 's/^account: +([^ ]+) \/ .*/\1/p' "$run/service/service.out")
demo_password=$(sed -nE 's/^account: +[^ ]+ \/ (.*)$/\1/p' "$run/service/service.out")
start_xvfb

if [ "$mode" = self-update ]; then
  self_update
  exit 0
fi

if [ "$mode" = interrupt ]; then
  say "run 1: the file servers stop halfway through the download"
  start_launcher
  update_client
  wait_until "the download phase" logged "Проверка файлов завершена"
  sleep 1
  kill_file_servers
  wait_until "the failed run's end" logged "Обновление завершено. Результат:"
  logged "Результат: Success" && fail "the interrupted update ended as a success"
  stop_launcher
  cp "$client/launcher.log" "$run/launcher-interrupted.log"
  say "the interrupted run logged $(grep -c '\[ERR\]' "$run/launcher-interrupted.log") error line(s) ($run/launcher-interrupted.log)"
  "$service_build/demo/DemoService" verify-no-wrong-file --client "$client" || fail "a wrong file was left"
  say "run 2: the servers are back"
  start_service
fi

start_launcher
shot start.png
update_client
if logged "Начало процесса обновления."; then
  wait_until "the download phase" logged "Проверка файлов завершена"
  sleep 1
fi
shot download.png
wait_until "the end of the update" logged "Обновление завершено. Результат:"
logged "Обновление завершено. Результат: Success" || fail "the update did not succeed"
sign_in
sleep 0.5
shot signed-in.png
launcher_may_exit=1
click "${play_button[@]}"
wait_until "the launcher to end after starting the game" bash -c "! kill -0 $launcher_pid"
launcher_status=0
wait "$launcher_pid" || launcher_status=$?
[ "$launcher_status" = 0 ] || fail "the launcher ended with exit code $launcher_status"
wait_until "the demo game" test -s "$client/demo_game_received.txt"
"$service_build/demo/DemoService" verify --client "$client" || fail "the client folder is not current"
say "the demo game received:"
cat "$client/demo_game_received.txt"
grep -q "token: DEMO-GAME-TOKEN" "$client/demo_game_received.txt" || fail "the demo game got no token"
say "screenshots in $shots"
say "done"
