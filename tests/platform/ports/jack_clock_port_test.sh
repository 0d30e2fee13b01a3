#!/usr/bin/env bash
# The MIDI clock on its own JACK port, Tikarem:clock, for real: a private JACK
# server with the dummy backend (scripts/with-jackd.sh) and jack_recorder
# clients, tikarem-play playing an endless click with --clock-port and
# --clock-connect while the notes go elsewhere:
#   1. the notes to the built-in synthesizer (through JACK, no PulseAudio),
#      60 seconds at 137 quarter notes a minute: the clock port keeps its own
#      timeline on the server's frames. The clock recorder gets the clock
#      alone (no note, no controller, no reset): one Start on the first
#      clock, 24 clocks a quarter on the frames of their exact times (the
#      tempo within 1 ppm of frames, as jack_clock_test.sh measures it), one
#      Stop after the last;
#   2. the notes to Tikarem:out (--connect), the clock only on its own port
#      (no --clock), 8 seconds: the notes' recorder gets the clicks and no
#      clock message, the clock recorder the clock and no note;
#   3. as 2 with --clock as well, 20 seconds at 125 (960 frames a clock): both
#      ports carry the clock, every clock on the same frame on both (one
#      timeline, the frames of Tikarem:out's play).
#
#   jack_clock_port_test.sh TIKAREM_PLAY JACK_RECORDER FIXTURE_FOLDER WORK_FOLDER
set -euo pipefail
play=$1 recorder=$2 fixture=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)

if [[ -z ${JACK_CLOCK_PORT_INNER:-} ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  JACK_CLOCK_PORT_INNER=1 exec timeout --kill-after=10 170 "$here/../../../scripts/with-jackd.sh" --rate 48000 "$0" "$@"
fi
source "$(dirname "$0")/jack_steps.sh"
no_pulse_here

recorder_pids=()
stop_recorders() {
  local status=0
  for pid in "${recorder_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${recorder_pids[@]}"; do
    wait "$pid" || status=1
  done
  recorder_pids=()
  return $status
}
trap 'stop_recorders || true' EXIT

# Starts a recorder named $1 into $work/$1.txt; sets `port` and `rate`.
record() {
  start_recorder "$recorder" "$1" "$work/$1.txt"
  recorder_pids+=("$recorder_pid")
}

clock_messages() { awk '$2 == 248 || $2 == 250 || $2 == 252 || $2 == 242' "$1" | wc -l; }
note_ons() { awk '$2 >= 144 && $2 < 160 && $4 > 0' "$1" | wc -l; }

# 1.
record synth-clock
clock_port=$port
timeout 80 "$play" "$fixture/C01_Click.MDI" --clock-port --clock-connect "$clock_port" --tempo 137 --endless \
  --duration 60000 2>"$work/play-synth.err" || fail "tikarem-play --clock-port to the synthesizer did not play"
grep -q "the MIDI clock on Tikarem:clock" "$work/play-synth.err" ||
  fail "tikarem-play did not say where the clock goes: $(cat "$work/play-synth.err")"
sleep 0.5
stop_recorders || fail "jack_recorder lost messages"
awk -v rate="$rate" -v tempo=137 -v label="clock port, notes to the synthesizer" -v alone=1 \
  -f "$here/clock_stream.awk" "$work/synth-clock.txt" ||
  fail "the clock on Tikarem:clock beside the synthesizer is not as it should be"

# 2.
record only-notes
notes_port=$port
record only-clock
clock_port=$port
timeout 30 "$play" "$fixture/C01_Click.MDI" --connect "$notes_port" --clock-port --clock-connect="$clock_port" \
  --tempo 125 --endless --duration 8000 2>"$work/play-notes.err" ||
  fail "tikarem-play --connect --clock-port did not play"
sleep 0.5
stop_recorders || fail "jack_recorder lost messages"
(($(note_ons "$work/only-notes.txt") >= 10)) || fail "the clicks did not reach Tikarem:out's recorder"
(($(clock_messages "$work/only-notes.txt") == 0)) ||
  fail "clock messages reached Tikarem:out without --clock: $(clock_messages "$work/only-notes.txt")"
awk -v rate="$rate" -v tempo=125 -v label="clock port alone, notes to Tikarem:out" -v alone=1 \
  -f "$here/clock_stream.awk" "$work/only-clock.txt" || fail "the clock on Tikarem:clock beside Tikarem:out is not as it should be"

# 3.
record both-notes
notes_port=$port
record both-clock
clock_port=$port
timeout 45 "$play" "$fixture/C01_Click.MDI" --connect "$notes_port" --clock --clock-port \
  --clock-connect "$clock_port" --tempo 125 --endless --duration 20000 2>"$work/play-both.err" ||
  fail "tikarem-play --clock --clock-port did not play"
sleep 0.5
stop_recorders || fail "jack_recorder lost messages"
trap - EXIT
awk -v rate="$rate" -v tempo=125 -v label="Tikarem:out with --clock" -f "$here/clock_stream.awk" \
  "$work/both-notes.txt" || fail "the clock on Tikarem:out is not as it should be"
awk -v rate="$rate" -v tempo=125 -v label="Tikarem:clock beside it" -v alone=1 -f "$here/clock_stream.awk" \
  "$work/both-clock.txt" || fail "the clock on Tikarem:clock is not as it should be"
# The clock and its Start share one timeline, so they lie on the same frames;
# the Stop goes to each port at once when the play stops, one after the
# other, so the two may be a frame or a cycle apart.
awk '$2 == 248 || $2 == 250 {print $1, $2}' "$work/both-notes.txt" >"$work/both-notes.clock"
awk '$2 == 248 || $2 == 250 {print $1, $2}' "$work/both-clock.txt" >"$work/both-clock.clock"
cmp -s "$work/both-notes.clock" "$work/both-clock.clock" ||
  fail "the two ports' clocks differ: $(diff "$work/both-notes.clock" "$work/both-clock.clock" | head -4 | xargs)"
stop_notes=$(awk '$2 == 252 {print $1; exit}' "$work/both-notes.txt")
stop_clock=$(awk '$2 == 252 {print $1; exit}' "$work/both-clock.txt")
[ -n "$stop_notes" ] && [ -n "$stop_clock" ] || fail "a port got no Stop"
awk -v a="$stop_notes" -v b="$stop_clock" -v limit=$((2 * 256)) \
  'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= limit) }' ||
  fail "the two ports' Stops lie $stop_notes and $stop_clock, more than two cycles apart"
echo "jack clock port: the clock alone on Tikarem:clock, on its frames beside the synthesizer and on Tikarem:out's;" \
  "no clock on Tikarem:out without --clock, the same frames with it"
