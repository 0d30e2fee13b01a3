#!/usr/bin/env bash
# The whole program in a real window: tikarem started under Xvfb in a folder
# of its own with a fixture library beside it, driven with xdotool like a
# musician would: the Drum kind, a load button, Start, a look at the beat
# lamps while it plays, Up three times and the tempo display read back, the
# space bar to stop, the Play plate (not its key) to start again, C and the
# count-in's sign read off the display glass, F1 for the help window and
# Escape to close it, then Escape to close the window. It must exit with 0
# and leave its settings file written.
#
#   e2e_test.sh TIKAREM FIXTURE_FOLDER WORK_FOLDER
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

window=$(xdotool search --sync --onlyvisible --name '^Tikarem$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y
echo "window $window at $X,$Y"
xdotool windowfocus --sync "$window" || true

click() { # client x, y
  xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1
  sleep 0.3
}
# The colour of the client pixel x, y in a screenshot.
pixel() {
  convert "$1" -format "%[pixel:p{$((X + $2)),$((Y + $3))}]" info:
}
# The tempo display, read off the screen.
tempo_shown() {
  convert "$1" -crop 330x24+$((X + 171))+$((Y + 51)) +repage -colorspace Gray -scale 300% "$work/tempo.png"
  tesseract "$work/tempo.png" - --psm 7 2>/dev/null | tr -d '\f' | head -1
}
lit_lamps() { # how many of the sixteen lamps show red or blue
  local n=0
  for lamp in $(seq 0 15); do
    case $(pixel "$1" $((162 + 27 * lamp + 11)) 176) in
      "srgb(242,6,0)" | "srgb(17,120,196)") n=$((n + 1)) ;;
    esac
  done
  echo $n
}

click 32 367   # DrumBttn
click 352 321  # LoadBttn1
click 549 222  # StartBtn

shot="$work/playing.png"
lit=0
for attempt in $(seq 1 20); do
  sleep 0.15
  import -window root "$shot"
  lit=$(lit_lamps "$shot")
  ((lit == 1)) && break
done
echo "lit lamps while playing: $lit"
[[ $lit == 1 ]] || { echo "no beat lamp lit while playing"; exit 1; }

before=$(tempo_shown "$shot")
echo "before the tempo keys: $before"
[[ $before == "Tempo: 120" ]] || { echo "the tempo display does not show the groove's 120"; exit 1; }
xdotool key --window "$window" Up Up Up
sleep 0.5
import -window root "$work/faster.png"
after=$(tempo_shown "$work/faster.png")
echo "after Up three times: $after"
[[ $after == "Tempo: 123" ]] || { echo "Up three times did not raise the tempo display by three"; exit 1; }

xdotool key --window "$window" space
sleep 0.8
import -window root "$work/stopped.png"
lit=$(lit_lamps "$work/stopped.png")
echo "lit lamps after space: $lit"
[[ $lit == 0 ]] || { echo "the lamps still flash after the space bar"; exit 1; }

click 480 222  # the "Play" plate beside StartBtn
lit=0
for attempt in $(seq 1 20); do
  sleep 0.15
  import -window root "$work/plate.png"
  lit=$(lit_lamps "$work/plate.png")
  ((lit == 1)) && break
done
[[ $lit == 1 ]] || { echo "the Play plate did not start the play"; exit 1; }
xdotool key --window "$window" space
sleep 0.5

# The practice signs, read off the glass right of the loop display.
signs_shown() {
  convert "$1" -crop 250x24+$((X + 340))+$((Y + 75)) +repage -colorspace Gray -scale 300% "$work/signs.png"
  tesseract "$work/signs.png" - --psm 7 2>/dev/null | tr -d '\f' | head -1
}
xdotool key --window "$window" c
sleep 0.5
import -window root "$work/count-in.png"
sign=$(signs_shown "$work/count-in.png")
echo "after C: '$sign'"
[[ $sign == "Count-in 1" ]] || { echo "C switched the count-in on without its sign on the glass"; exit 1; }

xdotool key --window "$window" F1
help=$(timeout 10 xdotool search --sync --onlyvisible --name '^Hilfe$' | head -1) || true
[[ -n $help ]] || { echo "F1 did not open the help window"; exit 1; }
echo "F1 opened the help window $help"
# The help window is modal and has the focus: the key goes to it.
sleep 0.3
xdotool key Escape
for attempt in $(seq 1 20); do
  sleep 0.2
  xdotool search --onlyvisible --name '^Hilfe$' >/dev/null 2>&1 || break
done
! xdotool search --onlyvisible --name '^Hilfe$' >/dev/null 2>&1 || { echo "Escape did not close the help window"; exit 1; }
kill -0 $pid 2>/dev/null || { echo "Escape in the help window closed the program"; exit 1; }

xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.3
xdotool key Escape # closes the window as Close does
status=0
wait $pid || status=$?
trap - EXIT
echo "exit status $status"
[[ $status == 0 ]] || { cat "$work/stderr.txt"; exit 1; }
[[ -s "$(dirname "$program")/Tikarem.cfd" ]] || { echo "no settings file written"; exit 1; }
echo "e2e: passed"
