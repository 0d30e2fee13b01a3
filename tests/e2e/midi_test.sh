#!/usr/bin/env bash
# A Standard MIDI File taken in by the real window under Xvfb: tikarem
# started with the file on its command line takes it in as a dropped file,
# asks its kind in a dialog (Return: the groove it suggests), files it in
# the user's Drums folder and shows it chosen; the space bar plays it (a beat
# lamp lights) and stops it; Close ends the program with 0.
#
#   midi_test.sh TIKAREM FIXTURE_FOLDER WORK_FOLDER
set -euo pipefail
program=$1 fixture=$2 work=$3

if [[ -z ${E2E_INNER:-} ]]; then
  rm -rf "$work"
  mkdir -p "$work/in"
  cp "$program" "$work/tikarem"
  cp -r "$fixture"/. "$work"
  # One bar of kick and snare on channel 10, named "Beat", at 100 a minute.
  python3 - "$work/in/Beat.mid" <<'PY'
import struct, sys
body = bytes([0, 0xFF, 3, 4]) + b"Beat" + bytes([0, 0xFF, 0x51, 3, 0x09, 0x27, 0xC0,
    0, 0x99, 36, 110, 0x60, 0x89, 36, 0, 0, 0x99, 38, 100, 0x60, 0x89, 38, 0,
    0, 0x99, 36, 110, 0x60, 0x89, 36, 0, 0, 0x99, 38, 100, 0x60, 0x89, 38, 0, 0, 0xFF, 0x2F, 0])
open(sys.argv[1], "wb").write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(body)) + body)
PY
  E2E_INNER=1 exec "$(dirname "$0")/../../scripts/with-xvfb.sh" -s "-screen 0 800x600x24" "$0" "$work/tikarem" "$fixture" "$work"
fi

export ASAN_OPTIONS=detect_leaks=0 # Qt and fontconfig keep caches until exit
"$program" "$work/in/Beat.mid" 2>"$work/stderr.txt" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

window=$(xdotool search --sync --onlyvisible --name '^Tikarem$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y
echo "window $window at $X,$Y"

# The kind dialog: Return takes the kind it suggests. Asked again while no
# file has landed, in case the first key came before the dialog had focus.
imported=
for attempt in $(seq 1 40); do
  dialog=$(xdotool search --onlyvisible --name '^Import MIDI file$' 2>/dev/null | head -1 || true)
  if [[ -n $dialog ]]; then
    xdotool windowactivate --sync "$dialog" 2>/dev/null || true
    xdotool key Return 2>/dev/null || true
  fi
  sleep 0.5
  [[ -n $(ls "$work"/Drums/D*_Beat.MDI 2>/dev/null) ]] && break
done
imported=$(ls "$work"/Drums/D*_Beat.MDI 2>/dev/null || true)
echo "imported as: $imported"
[[ -n $imported ]] || { echo "the MIDI file did not land in Drums"; exit 1; }
grep -q 'STATUS="153" KEY="36" VALUE="110"' "$imported" || { echo "the kick is not in the example"; exit 1; }

pixel() {
  convert "$1" -format "%[pixel:p{$((X + $2)),$((Y + $3))}]" info:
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

sleep 0.5
xdotool windowfocus --sync "$window" || true
xdotool key --window "$window" space
lit=0
for attempt in $(seq 1 30); do
  sleep 0.1
  import -window root "$work/playing.png"
  lit=$(lit_lamps "$work/playing.png")
  ((lit == 1)) && break
done
echo "lit lamps while playing: $lit"
[[ $lit == 1 ]] || { echo "no beat lamp lit while the imported groove plays"; exit 1; }
xdotool key --window "$window" space
sleep 0.3

xdotool mousemove --sync $((X + 36)) $((Y + 36)) click 1 # CloseBttn
status=0
wait $pid || status=$?
trap - EXIT
echo "exit status $status"
[[ $status == 0 ]] || { cat "$work/stderr.txt"; exit 1; }
echo "e2e midi: passed"
