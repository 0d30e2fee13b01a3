#!/usr/bin/env bash
# The MIDI ports for real: a private JACK server with the dummy backend
# (scripts/with-jackd.sh starts and stops it), jack_recorder listening on a
# port, and tikarem-play playing to it.
#
#  1. --list-ports lists the recorder's port with its device number.
#  2. A song played to its end through --port NAME: the port receives exactly
#     what the player sends on virtual time (tikarem-render --events), then
#     the reset at Stop: controllers 123 and 120 on every channel, then 121.
#  3. An endless click through --device N, ended with Ctrl+C (SIGINT): the
#     port receives the beginning of the endless play, then the reset, and
#     tikarem-play exits with 0.
#  5. --connect: an endless click played to the own port Tikarem:out,
#     connected to the recorder by the option, for a second and a half:
#     clicks arrive, then the reset; --list-ports lists the own port.
#  4. The main window (offscreen, jack_window_close) plays the click to the
#     port and is closed while it plays: clicks arrive, then the reset.
#     Builds without Qt leave this out.
#
# A server that does not start fails the test.
#
#   jack_ports_test.sh TIKAREM_PLAY TIKAREM_RENDER JACK_RECORDER FIXTURE_FOLDER WORK_FOLDER [JACK_WINDOW_CLOSE]
set -euo pipefail
play=$1 render=$2 recorder=$3 fixture=$4 work=$5 window=${6:-}

if [[ -z ${JACK_PORTS_INNER:-} ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  here=$(cd "$(dirname "$0")" && pwd)
  JACK_PORTS_INNER=1 exec timeout --kill-after=10 150 "$here/../../../scripts/with-jackd.sh" "$0" "$@"
fi

source "$(dirname "$0")/jack_steps.sh"
received=$work/received.txt

# The lines the recorder wrote after line $1, as "status data1 data2".
received_since() { tail -n +$(($1 + 1)) "$received" | awk '{print $2, $3, $4}'; }
# The MIDI lines of a tikarem-render event file, the same way.
render_midi() { awk '$2 == "MIDI" {print $3, $4, $5}' "$1"; }
reset_sequence() {
  for channel in $(seq 0 15); do
    echo "$((176 + channel)) 123 0"
    echo "$((176 + channel)) 120 0"
  done
  for channel in $(seq 0 15); do echo "$((176 + channel)) 121 0"; done
}
# Waits until the recorder's file stops growing (it writes every 10 ms).
settle() {
  local last=-1 now
  for _ in $(seq 50); do
    now=$(wc -l <"$received")
    ((now == last)) && return 0
    last=$now
    sleep 0.2
  done
}

"$recorder" --name tikarem-test-recorder --out "$received" --wait-server 10 >"$work/recorder.out" 2>"$work/recorder.err" &
recorder_pid=$!
trap 'kill -TERM $recorder_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q '^ready ' "$work/recorder.out" && break
  kill -0 $recorder_pid 2>/dev/null || fail "jack_recorder ended before its port was there"
  sleep 0.1
done
port=$(awk '/^ready / {print $2}' "$work/recorder.out")
[[ -n $port ]] || fail "jack_recorder did not get its port"
echo "recorder port: $port"

# 1. The port list.
timeout 20 "$play" --list-ports >"$work/ports.txt" 2>"$work/list.err" || fail "--list-ports failed"
cat "$work/ports.txt"
device=$(awk -v port="$port" '{number = $1; sub(/^[0-9]+  /, ""); if ($0 == port) print number}' "$work/ports.txt")
[[ $device =~ ^[0-9]+$ ]] || fail "--list-ports does not list $port"
echo "device number: $device"

# 2. A song to its end, through the port's name.
"$render" "$fixture/S01_Port_Check.MDI" --transpose 2 --events "$work/song-events.txt"
{ render_midi "$work/song-events.txt"; reset_sequence; } >"$work/song-expected.txt"
before=$(wc -l <"$received")
timeout 30 "$play" "$fixture/S01_Port_Check.MDI" --port "$port" --transpose 2 2>"$work/song.err" ||
  fail "tikarem-play did not end well on the song"
settle
received_since "$before" >"$work/song-received.txt"
diff -u "$work/song-expected.txt" "$work/song-received.txt" >"$work/song.diff" || {
  cat "$work/song.diff" >&2
  fail "the port did not receive the song and the reset"
}
echo "song: $(wc -l <"$work/song-received.txt") messages as sent, the reset last"

# 3. An endless click through the device number, ended with Ctrl+C.
"$render" "$fixture/C01_Click.MDI" --endless --duration 60000 --events "$work/click-events.txt"
before=$(wc -l <"$received")
"$play" "$fixture/C01_Click.MDI" --device "$device" --endless 2>"$work/click.err" &
play_pid=$!
note_ons=0
for _ in $(seq 100); do
  note_ons=$(received_since "$before" | awk '$1 == 153 && $3 > 0' | wc -l)
  ((note_ons >= 3)) && break
  kill -0 $play_pid 2>/dev/null || fail "tikarem-play ended by itself on an endless click"
  sleep 0.1
done
((note_ons >= 3)) || fail "no clicks arrived ($note_ons note-ons)"
kill -INT $play_pid
status=0
for _ in $(seq 100); do
  kill -0 $play_pid 2>/dev/null || break
  sleep 0.1
done
if kill -0 $play_pid 2>/dev/null; then
  kill -KILL $play_pid
  fail "tikarem-play did not end within 10 s of Ctrl+C"
fi
wait $play_pid || status=$?
((status == 0)) || fail "tikarem-play exited with $status after Ctrl+C"
settle
received_since "$before" >"$work/click-received.txt"
played=$(($(wc -l <"$work/click-received.txt") - 48))
((played > 0)) || fail "nothing but the reset arrived"
{ render_midi "$work/click-events.txt" | head -n "$played"; reset_sequence; } >"$work/click-expected.txt"
diff -u "$work/click-expected.txt" "$work/click-received.txt" >"$work/click.diff" || {
  cat "$work/click.diff" >&2
  fail "the port did not receive the beginning of the click and then the reset"
}
echo "click: $played messages as sent ($note_ons note-ons seen before Ctrl+C), then the reset"

# 5. The own port, connected by --connect.
grep -q '^[0-9]*  Tikarem:out$' "$work/ports.txt" || fail "--list-ports does not list Tikarem:out"
before=$(wc -l <"$received")
timeout 20 "$play" "$fixture/C01_Click.MDI" --connect "$port" --endless --duration 1500 2>"$work/connect.err" ||
  fail "tikarem-play --connect did not play"
settle
received_since "$before" >"$work/connect-received.txt"
played=$(($(wc -l <"$work/connect-received.txt") - 48))
note_ons=$(head -n "$played" "$work/connect-received.txt" | awk '$1 == 153 && $3 > 0' | wc -l)
((note_ons >= 2)) || fail "no clicks arrived through --connect ($note_ons note-ons)"
tail -n 48 "$work/connect-received.txt" | diff -u <(reset_sequence) - >/dev/null ||
  fail "the play through --connect did not end with the reset"
timeout 20 "$play" "$fixture/C01_Click.MDI" --connect no-such:port --duration 500 2>"$work/connect-bad.err" &&
  fail "--connect to a port that is not there succeeded"
grep -q "cannot connect" "$work/connect-bad.err" || fail "--connect to a missing port did not say why"
echo "connect: $note_ons note-ons through Tikarem:out, then the reset; a missing port refused"

# 4. The window, closed while it plays.
if [[ -n $window ]]; then
  mkdir -p "$work/window/Clicks"
  cp "$fixture/C01_Click.MDI" "$work/window/Clicks/"
  before=$(wc -l <"$received")
  # Qt and fontconfig keep caches until exit, which LeakSanitizer would report.
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 QT_QPA_PLATFORM=offscreen timeout 60 "$window" "$work/window" "$port" 2>"$work/window.err" ||
    fail "the window did not play to the port"
  settle
  received_since "$before" >"$work/window-received.txt"
  played=$(($(wc -l <"$work/window-received.txt") - 48))
  note_ons=$(head -n "$played" "$work/window-received.txt" | awk '$1 == 153 && $3 > 0' | wc -l)
  ((note_ons >= 1)) || fail "no clicks arrived from the window"
  tail -n 48 "$work/window-received.txt" | diff -u <(reset_sequence) - >"$work/window.diff" || {
    cat "$work/window.diff" >&2
    fail "closing the window did not end with the reset"
  }
  echo "window: $note_ons note-ons, then the reset when it closed"
else
  echo "window: left out (built without Qt)"
fi

kill -TERM $recorder_pid
recorder_status=0
wait $recorder_pid || recorder_status=$?
trap - EXIT
((recorder_status == 0)) || fail "jack_recorder lost messages or failed ($recorder_status)"
echo "jack ports: the port list, the song, Ctrl+C and the window all as expected"
