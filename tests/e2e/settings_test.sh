#!/usr/bin/env bash
# Settings survive an end that is not the Close button: under Xvfb, C
# switches the count-in on, then
#   - SIGTERM: the program closes its window as Close does and exits with 0;
#   - SIGKILL a few seconds after the change: nothing runs at the end, yet
#     the change is in the settings file.
# Each time the settings file must hold the count-in of one bar.
#
#   settings_test.sh TIKAREM SETTINGS_ENTRY FIXTURE_FOLDER WORK_FOLDER
set -euo pipefail
program=$1 entry=$2 fixture=$3 work=$4

if [[ -z ${E2E_INNER:-} ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  cp "$program" "$work/tikarem"
  cp -r "$fixture"/. "$work"
  E2E_INNER=1 exec xvfb-run -a -s "-screen 0 800x600x24" "$0" "$work/tikarem" "$entry" "$fixture" "$work"
fi

export ASAN_OPTIONS=detect_leaks=0 # Qt and fontconfig keep caches until exit
settings="$(dirname "$program")/Tikarem.cfd"
count_in_id=12

# Starts the program, presses C in its window; sets pid.
start_and_press_c() {
  rm -f "$settings"
  "$program" 2>"$work/stderr.txt" &
  pid=$!
  local window
  window=$(xdotool search --sync --onlyvisible --name '^Tikarem$' | head -1)
  xdotool windowfocus --sync "$window" || true
  xdotool key --window "$window" c
}
fail() {
  echo "$1"
  cat "$work/stderr.txt"
  kill -9 "$pid" 2>/dev/null || true
  exit 1
}
expect_count_in() {
  local value
  value=$("$entry" "$settings" $count_in_id) || fail "$1: no count-in in the settings file"
  echo "$1: count-in '$value'"
  [[ $value == 1 ]] || fail "$1: the count-in is not the one bar switched on with C"
}

start_and_press_c
sleep 0.5
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
echo "after SIGTERM: exit status $status"
[[ $status == 0 ]] || fail "SIGTERM did not close the program as Close does"
expect_count_in SIGTERM

start_and_press_c
sleep 3
kill -KILL "$pid"
wait "$pid" || true
expect_count_in SIGKILL
echo "settings e2e: passed"
