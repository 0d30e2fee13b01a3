#!/usr/bin/env bash
# Settings survive an end that is not the Close button: under Xvfb, C
# switches the count-in on, then
#   - SIGTERM: the program closes its window as Close does and exits with 0;
#   - SIGKILL a few seconds after the change: nothing runs at the end, yet
#     the change is in the settings file.
# Each time the settings file must hold the count-in of one bar. Then, with
# that file cut short, the window must say that the settings read before
# the damage are used, and nothing that contradicts it.
#
#   settings_test.sh TIKAREM SETTINGS_ENTRY FIXTURE_FOLDER WORK_FOLDER
set -euo pipefail
program=$1 entry=$2 fixture=$3 work=$4

if [[ -z ${E2E_INNER:-} ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  cp "$program" "$work/tikarem"
  cp -r "$fixture"/. "$work"
  E2E_INNER=1 exec "$(dirname "$0")/../../scripts/with-xvfb.sh" -s "-screen 0 800x600x24" "$0" "$work/tikarem" "$entry" "$fixture" "$work"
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
# The file cut short: the window says, in one true sentence, what it uses.
size=$(stat -c %s "$settings")
truncate -s $((size - 2)) "$settings"
"$program" 2>"$work/stderr.txt" &
pid=$!
main=$(xdotool search --sync --onlyvisible --name '^Tikarem$' | head -1)
box=""
for _ in $(seq 1 100); do # the message box comes once the window is up
  box=$(xdotool search --onlyvisible --name '^Tikarem$' | grep -vx "$main" | head -1) && [[ -n $box ]] && break
  sleep 0.1
done
[[ -n $box ]] || fail "no message about the damaged settings file"
sleep 0.5
import -window "$box" "$work/damaged.png"
convert "$work/damaged.png" -colorspace Gray -scale 300% "$work/damaged-big.png"
said=$(tesseract "$work/damaged-big.png" - 2>/dev/null | tr '\n' ' ')
echo "said: $said"
[[ $said == *"read before the damage are used"* ]] || fail "the damaged settings file is not reported"
[[ $said != *"fresh settings"* ]] || fail "the message also claims fresh settings"
kill -KILL "$pid"
wait "$pid" || true
echo "settings e2e: passed"
