#!/usr/bin/env bash
# MIDI clock out for real: a private JACK server with the dummy backend
# (scripts/with-jackd.sh), jack_recorder on a port, and tikarem-play playing
# an endless click at 137 quarter notes a minute to the own port connected
# there (--connect), with --clock, for 60 seconds. The recorded stream has:
#   - one Start (0xFA), on the frame of the first clock and before it;
#   - timing clocks (0xF8) 24 a quarter on the server's frames: the player's
#     timeline is the server's frame count, so each clock lies on the frame
#     nearest its exact time (875.9124 frames apart at 48 kHz), within a frame
#     of a grid through them all, whatever the server's clock does against
#     the system's. A clock whose message missed its cycle (the timing thread
#     woke late on a busy machine) comes later than its frame, never earlier,
#     and the clocks after it are back on the grid (the timeline never
#     steps): a run of late ones lasts less than a second. The dummy backend's
#     frame counter now and then jumps by hours' worth of frames on a busy
#     machine; the program then moves its timeline by the jump (the frames no
#     longer tell the time) and the grid starts anew there: such a server
#     jump starts a stretch of its own, and is counted. The tempo through
#     the clocks on the grid is within 1 ppm of the set one by construction
#     (each is off its exact frame by half a frame at most: over 60 s the
#     slope can be off by 0.52 ppm at the very worst); it is printed with the
#     late clocks;
#   - one Stop (0xFC) after the last clock, before the reset.
#
#   jack_clock_test.sh TIKAREM_PLAY JACK_RECORDER FIXTURE_FOLDER WORK_FOLDER
set -euo pipefail
play=$1 recorder=$2 fixture=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
tempo=137 seconds=60

if [[ -z ${JACK_CLOCK_INNER:-} ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  JACK_CLOCK_INNER=1 exec timeout --kill-after=10 140 "$here/../../../scripts/with-jackd.sh" --rate 48000 "$0" "$@"
fi
source "$(dirname "$0")/jack_steps.sh"
received=$work/received.txt
start_recorder "$recorder" tikarem-clock-recorder "$received"
trap 'kill -TERM $recorder_pid 2>/dev/null || true' EXIT

timeout $((seconds + 20)) "$play" "$fixture/C01_Click.MDI" --connect "$port" --clock --tempo $tempo --endless \
  --duration $((seconds * 1000)) 2>"$work/play.err" || fail "tikarem-play --clock did not play"
sleep 0.5
kill -TERM $recorder_pid
wait $recorder_pid || fail "jack_recorder lost messages"
trap - EXIT

awk -v rate="$rate" -v tempo=$tempo -f "$here/clock_stream.awk" "$received" || fail "the recorded clock stream is not as it should be"
echo "jack clock: Start on the first clock, 24 a quarter on their frames, late ones never moving the rest, Stop before the reset"
