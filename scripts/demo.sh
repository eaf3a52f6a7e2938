#!/usr/bin/env bash
# Runs the launcher against a local demo service: a generated release on three nginx file servers
# and a one-account web API, all on 127.0.0.1.
#
#   bash scripts/demo.sh              with a display: the launcher's window, for you to use
#                                     without one: drives the window on Xvfb (update, sign-in, play)
#   bash scripts/demo.sh --headless   drives the window on Xvfb even where a display exists
#   bash scripts/demo.sh --interrupt  headless; stops the file servers halfway through the download,
#                                     checks that no wrong file is left, then runs again to complete
#   bash scripts/demo.sh --fresh      starts from an empty client folder
#
# Everything lives in build/demo-run/: client/ (the client folder, with the launcher, "launcher.log"
# and "demo_game_received.txt"), service/ (the published release and the servers' logs) and
# screenshots/ (start.png, download.png, signed-in.png).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

mode=auto
fresh=0
for arg in "$@"; do
  case "$arg" in
    --headless) mode=headless ;;
    --interrupt) mode=interrupt ;;
    --fresh) fresh=1 ;;
    *) echo "usage: bash scripts/demo.sh [--headless|--interrupt] [--fresh]" >&2; exit 2 ;;
  esac
done
if [ "$mode" = auto ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then mode=window; else mode=headless; fi
fi

config_port=18480
api_port=18481
run="$root/build/demo-run"
client="$run/client"
shots="$run/screenshots"
build="$root/build/demo"

bash scripts/install-deps.sh >/dev/null

# The demo build: the launcher pointed at the demo service.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset demo >/dev/null
fi
cmake --build --preset demo --target Launcher DemoService DemoGame

if [ "$fresh" = 1 ]; then rm -rf "$client"; fi
mkdir -p "$client" "$shots" "$run/service"
cp -f "$build/Launcher.Zelm/Launcher" "$client/Launcher"
cp -f "$build/demo/DemoGame" "$client/Game"
rm -f "$client/demo_game_received.txt"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

start_service() {
  "$build/demo/DemoService" serve --root "$run/service" --port "$config_port" --api-port "$api_port" \
    --rate "${DEMO_RATE:-2m}" > "$run/service/service.out" 2>&1 &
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

start_service

if [ "$mode" = window ]; then
  echo "demo: the launcher is starting in $client; sign in with the account above."
  (cd "$client" && ./Launcher -log) || true
  if [ -f "$client/demo_game_received.txt" ]; then
    echo "demo: the demo game received:"; cat "$client/demo_game_received.txt"
  fi
  exit 0
fi

# ---- headless: the real window on Xvfb, driven with synthesized input ----

# Points of the main window (1100 x 731) that the driver clicks, in window coordinates.
update_button=(442 700)     # "ОБНОВИТЬ" in the progress block
play_button=(1004 685)      # "ВОЙТИ" / "ИГРАТЬ" in the footer
email_field=(900 260)       # the sign-in form's fields
password_field=(900 330)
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

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
shot() { import -window "$window" "$shots/$1"; say "screenshot $shots/$1"; }

start_launcher() {
  rm -f "$client/launcher.log"
  (cd "$client" && exec ./Launcher -log) &
  launcher_pid=$!
  launcher_may_exit=0
  wait_until "the main window" main_window
  window=$(main_window)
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
    wait_until "the update button" true
    click "${update_button[@]}"
    wait_until "the update to start" logged "Начало процесса обновления."
  else
    say "client version $client_version is current: the start-up check runs"
  fi
}

sign_in() {
  if logged "Сессия для пользователя"; then say "signed in from the saved session"; return; fi
  click "${play_button[@]}"
  click "${email_field[@]}"
  xdotool type --delay 10 "$demo_email"
  click "${password_field[@]}"
  xdotool type --delay 10 "$demo_password"
  xdotool key Return
  wait_until "the sign-in" logged "успешно авторизован"
}

demo_email=$(sed -nE 's/^account: +([^ ]+) \/ .*/\1/p' "$run/service/service.out")
demo_password=$(sed -nE 's/^account: +[^ ]+ \/ (.*)$/\1/p' "$run/service/service.out")
start_xvfb

if [ "$mode" = interrupt ]; then
  say "run 1: the file servers stop halfway through the download"
  start_launcher
  update_client
  wait_until "the download phase" logged "Проверка файлов завершена"
  sleep 1
  stop_service
  wait_until "the failed run's end" logged "Обновление завершено. Результат:"
  logged "Результат: Success" && fail "the interrupted update ended as a success"
  kill "$launcher_pid" 2>/dev/null || true
  wait "$launcher_pid" 2>/dev/null || true
  "$build/demo/DemoService" verify-no-wrong-file --client "$client" || fail "a wrong file was left"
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
"$build/demo/DemoService" verify --client "$client" || fail "the client folder is not current"
say "the demo game received:"
cat "$client/demo_game_received.txt"
grep -q "token: DEMO-GAME-TOKEN" "$client/demo_game_received.txt" || fail "the demo game got no token"
say "screenshots in $shots"
say "done"
