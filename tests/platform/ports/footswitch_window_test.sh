#!/usr/bin/env bash
# The footswitch in the real window under Xvfb, beside a private JACK server,
# driven with xdotool and a pedal client of our own (jack_pedal):
#   - "Learn footswitch for Start/Stop..." from the context menu: its box
#     appears and closes when the pedal's note arrives;
#   - with another window in front, the pedal starts the play (the lamps
#     run) and stops it (the lamps stay dark);
#   - "Learn footswitch for tap tempo..." cancelled with Escape;
#   - "Lead the transport": the pedal's Start rolls the JACK transport at the
#     knob's tempo, its Stop stops it; "Follow the transport": the transport
#     started and stopped by another client starts and stops the play;
#   - after Close, the settings file keeps the Start/Stop pedal and no tap pedal.
# Pictures of the menu and the box stay in the work folder.
#
#   footswitch_window_test.sh TIKAREM JACK_PEDAL TRANSPORT_TOOL SETTINGS_ENTRY FIXTURE_FOLDER WORK_FOLDER
set -euo pipefail
program=$1 pedal=$2 transport=$3 settings_entry=$4 fixture=$5 work=$6
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../e2e/window_steps.sh"

if [[ -z ${FOOTSWITCH_INNER:-} ]]; then
  prepare_work
  FOOTSWITCH_INNER=1 exec "$here/../../../scripts/with-jackd.sh" \
    "$here/../../../scripts/with-xvfb.sh" -s "-screen 0 1600x900x24" "$0" "$work/tikarem" "$pedal" "$transport" "$settings_entry" "$fixture" "$work"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 # Qt, fontconfig and D-Bus keep caches until exit
timeout -s KILL 100 "$program" 2>"$work/stderr.txt" &
pid=$!
other=
trap 'kill $pid 2>/dev/null || true; [[ -n $other ]] && kill $other 2>/dev/null || true' EXIT
press() { timeout 10 "$pedal" Tikarem:in "$@" || fail "the pedal could not send $*"; }

window=$(wait_window Tikarem 300) || fail "no main window"
eval "$(x getwindowgeometry --shell "$window")"
main_x=$X main_y=$Y
click() { # client x, y[, button] of the main window
  x mousemove $((main_x + $1)) $((main_y + $2)) click "${3:-1}"
  sleep 0.3
}
lamps_lit() { # how many looks at the lamps in $1 tenths of a second saw one lit
  local seen=0
  for _ in $(seq 1 "$1"); do
    import -window "$window" -crop 406x1+173+176 +repage -depth 8 rgb:- 2>/dev/null | od -An -tu1 -v |
      awk '{ for (i = 1; i <= NF; i++) v[n++] = $i }
           END { for (l = 0; l < 16; l++) { p = l * 27 * 3; c = v[p] "," v[p + 1] "," v[p + 2]
                                             if (c == "242,6,0" || c == "17,120,196") found = 1 }
                 exit !found }' && seen=$((seen + 1))
    sleep 0.1
  done
  echo "$seen"
}
# The footswitch section ends the context menu; Up from the top reaches its
# last enabled entry ("Forget the footswitches" only once a pedal is learned).
menu_from_bottom() {
  click 60 470 3
  sleep 0.5
  for _ in $(seq 1 "$1"); do
    x key Up
    sleep 0.1
  done
}

click 352 321 # LoadBttn1: the first click
alive "at the start"

# --- Learn Start/Stop: the second entry from the bottom while none is learned.
menu_from_bottom 2
import -window root "$work/footswitch-menu.png"
x key Return
box=$(wait_window "Learn footswitch" 50) || fail "no learn box from the menu"
import -window "$box" "$work/footswitch-learn.png"
press 89.24.00 99.24.64 # a release is passed over; the note-on is taken
gone "Learn footswitch" || fail "the learn box stayed after the pedal's note"
press 89.24.00
(($(lamps_lit 10) == 0)) || fail "the learning press started the play"
echo "learned: the box closed at the pedal's note"

# --- With another window in front, the pedal starts and stops the play.
xmessage -geometry +700+500 "in front" &
other=$!
front=$(wait_window xmessage 50) || fail "no other window"
x windowfocus "$front" 2>/dev/null || true
press 99.24.64 89.24.00
lit=$(lamps_lit 30)
echo "lamps seen lit after the pedal's Start: $lit of 30 looks"
((lit > 0)) || fail "the pedal did not start the play"
press 99.24.64 89.24.00
sleep 1
lit=$(lamps_lit 15)
echo "lamps seen lit after the pedal's Stop: $lit of 15 looks"
((lit == 0)) || fail "the pedal did not stop the play"
kill $other 2>/dev/null || true
other=

# --- Learn tap tempo, cancelled: "Forget" is the last entry now.
menu_from_bottom 2
x key Return
box=$(wait_window "Learn footswitch" 50) || fail "no learn box for tap tempo"
x windowfocus "$box" 2>/dev/null || true
x key Escape
gone "Learn footswitch" || fail "Escape did not close the learn box"
press 99.24.64 # still the Start/Stop pedal: taken by no learn
lit=$(lamps_lit 30)
((lit > 0)) || fail "after the cancelled learn the pedal does not start"
press 89.24.00 99.24.64 89.24.00
alive "after the pedal"
sleep 1

# --- Lead the transport: above the footswitch section's four entries (its
# first line is not one), the transport's Follow, Lead and Off.
menu_from_bottom 5
x key Return
sleep 0.5
press 99.24.64 89.24.00
sleep 0.5
look=$(timeout 5 "$transport" look)
echo "transport while the window leads and plays: $look"
read -r state bpm bar beat <<<"$look"
[[ $state == rolling ]] || fail "the window's Start did not roll the transport it leads"
((bpm >= 20 && bar >= 1 && beat >= 1)) || fail "no bars, beats and tempo from the window that leads"
press 99.24.64 89.24.00
sleep 0.5
[[ $(timeout 5 "$transport" look) == stopped* ]] || fail "the window's Stop did not stop the transport"

# --- Follow the transport: another client's start and stop.
menu_from_bottom 4
x key Return
sleep 0.5
timeout 5 "$transport" start
lit=$(lamps_lit 30)
echo "lamps seen lit after the transport's start: $lit of 30 looks"
((lit > 0)) || fail "the window did not start with the transport it follows"
timeout 5 "$transport" stop
sleep 1
lit=$(lamps_lit 15)
((lit == 0)) || fail "the window did not stop with the transport it follows"
echo "transport: led (rolling at $bpm BPM), then followed"

close_window
trap - EXIT
[[ $status == 0 ]] || fail "the program did not exit cleanly ($status)"
settings="$(dirname "$program")/Tikarem.cfd"
start_stop=$("$settings_entry" "$settings" 42 || true)
tap=$("$settings_entry" "$settings" 43 || true)
role=$("$settings_entry" "$settings" 44 || true)
echo "kept: Start/Stop '$start_stop', tap tempo '$tap', transport '$role'"
[[ $role == follow ]] || fail "the transport's role was not kept"
[[ $start_stop == "note 10 36" ]] || fail "the Start/Stop pedal was not kept"
[[ -z $tap ]] || fail "the cancelled learn kept a tap pedal"
