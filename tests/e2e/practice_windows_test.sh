#!/usr/bin/env bash
# The mixer (M), the click laid over (K) and the big beat (B, F11) in the real
# window under Xvfb, driven with xdotool: each window opens, its controls
# answer, the big beat goes full screen and back, and the program exits with
# 0. Pictures of the windows are left in the work folder (SHOTS=1 keeps
# them there for looking at).
#
#   practice_windows_test.sh TIKAREM FIXTURE_FOLDER WORK_FOLDER
set -euo pipefail
program=$1 fixture=$2 work=$3

if [[ -z ${E2E_INNER:-} ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  cp "$program" "$work/tikarem"
  cp -r "$fixture"/. "$work"
  E2E_INNER=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$work/tikarem" "$fixture" "$work"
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
main_x=$X main_y=$Y
xdotool windowfocus --sync "$window" || true

click() { # client x, y[, button]
  xdotool mousemove --sync $((main_x + $1)) $((main_y + $2)) click "${3:-1}"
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
shot() { # window id, file
  import -window "$1" "$work/$2" 2>/dev/null || xwd -id "$1" -out "$work/$2.xwd"
}
alive() { kill -0 $pid 2>/dev/null || fail "the program ended: $1"; }

click 352 321 # LoadBttn1: the first click
xdotool windowfocus --sync "$window" || true
xdotool key m
mixer=$(wait_window "Tikarem mixer" 100) || fail "no mixer window for M"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$mixer")"
echo "mixer $mixer at $X,$Y size ${WIDTH}x$HEIGHT"
shot "$mixer" mixer-click.png
# The master fader: a click half way down its travel moves it.
xdotool mousemove --sync $((X + 45)) $((Y + HEIGHT / 2 + 40)) click 1
sleep 0.3
alive "after the master fader"

xdotool windowfocus --sync "$window" || true
click 549 222 # StartBtn
xdotool key k # a click over a click example: nothing laid, nothing breaks
xdotool key b
big=$(wait_window "Tikarem beat" 100) || fail "no big beat window for B"
sleep 1.5
shot "$big" big-beat.png
xdotool windowfocus --sync "$big" || true
xdotool key F11
sleep 1
eval "$(xdotool getwindowgeometry --shell "$big")"
echo "big beat full screen: ${WIDTH}x$HEIGHT"
((WIDTH >= 1200)) || fail "F11 did not make the big beat full screen"
shot "$big" big-beat-full.png
xdotool key Escape
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$big")"
((WIDTH < 1200)) || fail "Escape did not leave full screen"
alive "after the big beat"

xdotool windowfocus --sync "$window" || true
click 549 265 # StopBtn
click 36 36   # CloseBttn
status=0
wait $pid || status=$?
trap - EXIT
echo "exit status $status"
[[ $status == 0 ]] || fail "the program did not exit cleanly"
echo "practice windows e2e: passed"
