#!/usr/bin/env bash
# Bounce to WAV from the real window's context menu, then playing on: under
# Xvfb, driven with xdotool. Right click on the panel, "Bounce to WAV...",
# ten seconds, a file name, Save; while the track is written and after it,
# Start, Stop and Close must work, the program must exit with 0, and the WAV
# file must hold ten seconds and the two-second tail.
#
#   bounce_test.sh TIKAREM FIXTURE_FOLDER WORK_FOLDER
set -euo pipefail
program=$1 fixture=$2 work=$3

if [[ -z ${E2E_INNER:-} ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  cp "$program" "$work/tikarem"
  cp -r "$fixture"/. "$work"
  E2E_INNER=1 exec "$(dirname "$0")/../../scripts/with-xvfb.sh" -s "-screen 0 800x600x24" "$0" "$work/tikarem" "$fixture" "$work"
fi

export ASAN_OPTIONS=detect_leaks=0 # Qt and fontconfig keep caches until exit
"$program" 2>"$work/stderr.txt" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
fail() {
  echo "$1"
  cat "$work/stderr.txt"
  exit 1
}

window=$(xdotool search --sync --onlyvisible --name '^Tikarem$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y
echo "window $window at $X,$Y"
xdotool windowfocus --sync "$window" || true

click() { # client x, y[, button]
  xdotool mousemove --sync $((X + $1)) $((Y + $2)) click "${3:-1}"
  sleep 0.3
}
# Waits for a window whose title is exactly $1, at most $2 tenths of a second.
wait_window() {
  for _ in $(seq 1 "$2"); do
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 && return 0
    sleep 0.1
  done
  return 1
}

click 352 321   # LoadBttn1: the first click
click 580 520 3 # the panel, right button: the context menu
# The menu's entries: the count-in, the speed trainer, the muted bars, the bounce.
xdotool key Down Down Down Down Return
wait_window "Bounce to WAV" 100 >/dev/null || fail "no question for the length"
sleep 0.3
xdotool key ctrl+a
xdotool type 10
xdotool key Return
sleep 0.5
wait_window "Bounce to WAV" 100 >/dev/null || fail "no file dialog"
sleep 0.5
wav="$work/bounced.wav"
xdotool key ctrl+a
xdotool type "$wav"
xdotool key Return

# The window plays while the track is written.
click 549 222 # StartBtn
sleep 1
click 549 265 # StopBtn
for _ in $(seq 1 600); do
  [[ -f $wav ]] && break
  sleep 0.1
done
[[ -f $wav ]] || fail "no WAV file written"
size=$(stat -c %s "$wav")
echo "WAV file of $size bytes"
((size == 44 + 12 * 44100 * 4)) || fail "the WAV file is not ten seconds and the tail"

click 549 222 # StartBtn
sleep 1
click 549 265 # StopBtn
click 36 36   # CloseBttn
status=0
wait $pid || status=$?
trap - EXIT
echo "exit status $status"
[[ $status == 0 ]] || fail "the program did not exit cleanly"
echo "bounce e2e: passed"
