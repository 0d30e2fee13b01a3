#!/usr/bin/env bash
# The MIDI clock on its own JACK port in the real window under Xvfb, beside a
# private JACK server, driven with xdotool, the notes to the built-in
# synthesizer (through JACK):
#   - before: no port Tikarem:clock;
#   - "MIDI clock on its own JACK port, Tikarem:clock" from the context menu:
#     the port appears at once; a patchbay (jack_patch_tool) connects it to a
#     recorder;
#   - Start, Stop, Start, Stop: the port stays connected throughout, and each
#     play sends the clock alone there: Start on the first clock, 24 clocks a
#     quarter on the frames of their exact times, Stop after the last; no note;
#   - after Close, the settings file keeps the switch and the patch.
# A picture of the menu stays in the work folder.
#
#   clock_port_window_test.sh TIKAREM JACK_RECORDER PATCH_TOOL SETTINGS_ENTRY FIXTURE_FOLDER WORK_FOLDER
set -euo pipefail
program=$1 recorder=$2 patch=$3 settings_entry=$4 fixture=$5 work=$6
here=$(cd "$(dirname "$0")" && pwd)
source "$here/jack_steps.sh"
source "$here/../../e2e/window_steps.sh" # its fail() shows the window's last words

if [[ -z ${CLOCK_PORT_WINDOW_INNER:-} ]]; then
  prepare_work
  CLOCK_PORT_WINDOW_INNER=1 exec "$here/../../../scripts/with-jackd.sh" \
    "$here/../../../scripts/with-xvfb.sh" -s "-screen 0 1600x900x24" "$0" "$work/tikarem" "$recorder" "$patch" "$settings_entry" "$fixture" "$work"
fi
no_pulse_here
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 # Qt, fontconfig and D-Bus keep caches until exit

start_recorder "$recorder" clock-recorder "$work/clock.txt"
target=$port
timeout -s KILL 120 "$program" 2>"$work/stderr.txt" &
pid=$!
trap 'kill $pid 2>/dev/null || true; kill $recorder_pid 2>/dev/null || true' EXIT

window=$(wait_window Tikarem 300) || fail "no main window"
eval "$(x getwindowgeometry --shell "$window")"
main_x=$X main_y=$Y
click() { # client x, y[, button] of the main window
  x mousemove $((main_x + $1)) $((main_y + $2)) click "${3:-1}"
  sleep 0.3
}
clock_port_listed() { timeout 5 "$patch" connections Tikarem:clock >/dev/null 2>&1; }
clock_port_connected() { timeout 5 "$patch" connections Tikarem:clock 2>/dev/null | grep -qx "$target"; }

click 352 321 # LoadBttn1: the first click
alive "at the start"
sleep 1
clock_port_listed && fail "Tikarem:clock is there before it was switched on"

# --- The entry, seventh from the bottom of the context menu: above the two
# footswitch learns, the transport's three roles and "Choose SoundFont...".
click 60 470 3
sleep 0.5
for _ in $(seq 1 7); do
  x key Up
  sleep 0.1
done
import -window root "$work/clock-port-menu.png"
x key Return
sleep 0.5
for _ in $(seq 30); do
  clock_port_listed && break
  sleep 0.1
done
clock_port_listed || fail "the menu entry did not register Tikarem:clock"
timeout 5 "$patch" connect Tikarem:clock "$target" || fail "the patchbay cannot connect Tikarem:clock"
echo "switched on: Tikarem:clock appeared, connected to $target"

for cycle in 1 2; do
  click 549 222 # StartBtn
  sleep 4
  alive "while playing, cycle $cycle"
  clock_port_connected || fail "Tikarem:clock lost its connection while playing, cycle $cycle"
  x key --window "$window" space # Stop
  sleep 1
  clock_port_connected || fail "Tikarem:clock lost its connection at Stop, cycle $cycle"
done

close_window
kill -TERM $recorder_pid
wait $recorder_pid || fail "jack_recorder lost messages"
trap - EXIT
[[ $status == 0 ]] || fail "the program did not exit cleanly ($status)"

# Each play's stream, up to its Stop, checked at the tempo its clocks show.
awk -v work="$work" '{ print > (work "/play-" n + 1 ".txt") } $2 == 252 { n++ }' "$work/clock.txt"
for cycle in 1 2; do
  play=$work/play-$cycle.txt
  [[ -s $play ]] || fail "no clock arrived in play $cycle"
  # The gap most clocks have: the server's counter may jump between two.
  tempo=$(awk -v rate="$rate" '$2 == 248 { if (n++ > 0) count[$1 - last]++; last = $1 }
    END { for (gap in count) if (count[gap] > most) { most = count[gap]; common = gap }
          if (most > 0) printf "%.0f", rate * 60 / (24 * common) }' "$play")
  [[ -n $tempo ]] || fail "play $cycle: too few clocks"
  awk -v rate="$rate" -v tempo="$tempo" -v label="play $cycle at $tempo" -v alone=1 \
    -f "$here/clock_stream.awk" "$play" || fail "play $cycle: the clock on Tikarem:clock is not as it should be"
done

settings="$(dirname "$program")/Tikarem.cfd"
switch=$("$settings_entry" "$settings" 45 || true)
kept=$("$settings_entry" "$settings" 46 || true)
echo "kept: clock port '$switch', its patch '$kept'"
[[ $switch == 1 ]] || fail "the clock port's switch was not kept"
[[ $kept == "$target" ]] || fail "the clock port's patch was not kept"
echo "clock port window: switched on from the menu, the clock alone on Tikarem:clock in both plays, kept"
