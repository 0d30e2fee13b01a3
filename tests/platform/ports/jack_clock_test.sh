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
tempo=137 seconds=60

if [[ -z ${JACK_CLOCK_INNER:-} ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  here=$(cd "$(dirname "$0")" && pwd)
  JACK_CLOCK_INNER=1 exec timeout --kill-after=10 140 "$here/../../../scripts/with-jackd.sh" --rate 48000 "$0" "$@"
fi
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.err; do
    [[ -s $f ]] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}
received=$work/received.txt
"$recorder" --name tikarem-clock-recorder --out "$received" --wait-server 10 >"$work/recorder.out" 2>"$work/recorder.err" &
recorder_pid=$!
trap 'kill -TERM $recorder_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q '^ready ' "$work/recorder.out" && break
  sleep 0.1
done
port=$(awk '/^ready / {print $2}' "$work/recorder.out")
rate=$(awk '/^ready / {print $3}' "$work/recorder.out")
[[ -n $port ]] || fail "jack_recorder did not get its port"

timeout $((seconds + 20)) "$play" "$fixture/C01_Click.MDI" --connect "$port" --clock --tempo $tempo --endless \
  --duration $((seconds * 1000)) 2>"$work/play.err" || fail "tikarem-play --clock did not play"
sleep 0.5
kill -TERM $recorder_pid
wait $recorder_pid || fail "jack_recorder lost messages"
trap - EXIT

awk -v rate="$rate" -v tempo=$tempo '
  function fail(text) { print "FAIL: " text > "/dev/stderr"; failed = 1; exit 1 }
  $2 == 250 { starts++; startLine = NR; startFrame = $1 }
  $2 == 248 {
    if (n == 0) { firstLine = NR; firstFrame = $1; base = $1 }
    frame = $1 - base; if (frame < 0) frame += 4294967296
    x[n] = n; y[n] = frame; n++; lastClockLine = NR
  }
  $2 == 252 { stops++; stopLine = NR }
  $2 == 176 && $3 == 123 && n > 0 && !resetLine { resetLine = NR }
  END {
    if (failed) exit 1
    if (starts != 1) fail("Start " starts " times, not once")
    if (!(startLine < firstLine && startFrame == firstFrame)) fail("Start not on the first clock and before it")
    if (stops != 1) fail("Stop " stops " times, not once")
    if (!(stopLine > lastClockLine && (resetLine == 0 || stopLine < resetLine))) fail("Stop not after the last clock and before the reset")
    if (n < 100) fail("only " n " clocks")
    expected = rate * 60 / (tempo * 24)
    # Stretches between the server counter jumps (more than a second of
    # frames off the place of the next clock). The grid of each: where each clock
    # lies less its count of clocks since the stretch began; the earliest of
    # it (a clock on time is within a frame of it, a late one beyond; one
    # before its frame would put every other one off the grid).
    jumps = 0; stretch[0] = 0
    for (i = 1; i < n; i++) {
      d = y[i] - y[i - 1] - expected
      if (d > rate || d < -rate) { jumps++; begin[jumps] = i }
      stretch[i] = jumps
    }
    begin[0] = 0
    for (j = 0; j <= jumps; j++) origin[j] = 1e18
    for (i = 0; i < n; i++) {
      j = stretch[i]; r[i] = y[i] - y[begin[j]] - (i - begin[j]) * expected
      if (r[i] < origin[j]) origin[j] = r[i]
    }
    late = 0; run = 0; longest = 0; lateMost = 0
    for (i = 0; i < n; i++) {
      d = r[i] - origin[stretch[i]]
      if (d > 1.001) {
        late++; run++; if (run > longest) longest = run; if (d > lateMost) lateMost = d
        continue
      }
      run = 0
      onGrid[i] = 1
    }
    if (longest >= tempo * 24 / 60) fail(longest " clocks in a row off the grid: the timeline stepped")
    if (r[n - 1] - origin[jumps] > 1.001) fail("the last clock is off the grid")
    # The slope common to the stretches, through the clocks on the grid.
    for (i = 0; i < n; i++) if (onGrid[i]) { j = stretch[i]; cnt[j]++; sx[j] += i; sy[j] += y[i] }
    for (i = 0; i < n; i++) if (onGrid[i]) {
      j = stretch[i]; dx = i - sx[j] / cnt[j]; sxx += dx * dx; sxy += dx * (y[i] - sy[j] / cnt[j])
    }
    slope = sxy / sxx
    ppm = (slope / expected - 1) * 1e6
    printf "clock: %d clocks, %.4f frames apart (%.4f expected), tempo error %.4f ppm in frames, %d late (at most %.0f frames, %d in a row), %d jumps of the server counter\n", n, slope, expected, ppm, late, lateMost, longest, jumps
    # Over stretches the bound grows (halves of 30 s: 1.04 ppm): asserted
    # where it holds by construction.
    if (jumps == 0 && (ppm >= 1 || ppm <= -1)) fail("the tempo is " ppm " ppm off in frames")
  }' "$received" || fail "the recorded clock stream is not as it should be"
echo "jack clock: Start on the first clock, 24 a quarter on their frames, late ones never moving the rest, Stop before the reset"
