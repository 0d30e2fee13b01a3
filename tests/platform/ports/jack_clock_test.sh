#!/usr/bin/env bash
# MIDI clock out for real: a private JACK server with the dummy backend
# (scripts/with-jackd.sh), jack_recorder on a port, and tikarem-play playing
# an endless click at 137 quarter notes a minute to the own port connected
# there (--connect), with --clock, for 20 seconds (a third of a minute keeps
# the suite quick; the fit below needs no more for its part per million).
# The recorded stream has:
#   - one Start (0xFA), on the frame of the first clock and before it;
#   - timing clocks (0xF8) 24 a quarter: none lies half a clock or more off a
#     line fitted through their frames (none missing or doubled). Where the
#     timing thread woke late, the player's timeline starts anew and the grid
#     steps: the line's slope is common to the stretches between steps. The
#     slope's error against the tempo, in ppm, and the steps are printed, a
#     measure and no pass mark: timing quality is the benchmarks' to judge;
#   - one Stop (0xFC) after the last clock, before the reset.
#
#   jack_clock_test.sh TIKAREM_PLAY JACK_RECORDER FIXTURE_FOLDER WORK_FOLDER
set -euo pipefail
play=$1 recorder=$2 fixture=$3 work=$4
tempo=137 seconds=20

if [[ -z ${JACK_CLOCK_INNER:-} ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  here=$(cd "$(dirname "$0")" && pwd)
  JACK_CLOCK_INNER=1 exec timeout --kill-after=10 100 "$here/../../../scripts/with-jackd.sh" --rate 48000 "$0" "$@"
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
    # A timing thread that wakes late (a loaded machine) makes the player
    # start its timeline anew from there: the grid moves once. Such a step
    # starts a new stretch; the tempo is the slope common to all stretches.
    seg[0] = 0; steps = 0
    for (i = 1; i < n; i++) {
      d = y[i] - y[i - 1] - expected
      if (d > expected / 20 || d < -expected / 20) steps++
      seg[i] = steps
    }
    for (i = 0; i < n; i++) { cnt[seg[i]]++; sx[seg[i]] += x[i]; sy[seg[i]] += y[i] }
    for (i = 0; i < n; i++) {
      s = seg[i]; dx = x[i] - sx[s] / cnt[s]; dy = y[i] - sy[s] / cnt[s]
      sxy += dx * dy; sxx += dx * dx
    }
    slope = sxy / sxx
    ppm = (slope / expected - 1) * 1e6
    lo = 1e18; hi = -1e18
    for (i = 0; i < n; i++) {
      s = seg[i]; r = y[i] - (sy[s] / cnt[s] + slope * (x[i] - sx[s] / cnt[s]))
      if (r < lo) lo = r; if (r > hi) hi = r
    }
    printf "clock: %d clocks, %.4f frames apart (%.4f expected), tempo error %.3f ppm, %.1f frames peak to peak off the fitted grid, %d steps of the grid\n", n, slope, expected, ppm, hi - lo, steps
    if (hi >= expected / 2 || lo <= -expected / 2) fail("a clock lies half a clock off the grid: one missing or doubled")
  }' "$received" || fail "the recorded clock stream is not as it should be"
echo "jack clock: Start on the first clock, 24 a quarter with none missing or doubled, Stop before the reset"
