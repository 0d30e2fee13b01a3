# The MIDI clock stream that jack_recorder wrote (one message a line: frame
# and three bytes), checked against the tempo (jack_clock_test.sh says what
# is checked and why):
#   - one Start (0xFA), on the frame of the first clock and before it;
#   - timing clocks (0xF8) 24 a quarter on a grid of their exact frames,
#     late ones off it for less than a second, the tempo through those on
#     the grid within 1 ppm of the set one;
#   - one Stop (0xFC) after the last clock, before the reset.
# Variables: rate (the server's), tempo (quarter notes a minute), label (the
# word the summary line starts with, "clock" unless given), alone (1: the
# stream holds the clock alone, Song Position Pointers aside: no note, no
# controller, no reset).
#
#   awk -v rate=48000 -v tempo=137 [-v label=NAME] [-v alone=1] -f clock_stream.awk RECEIVED
function fail(text) { print "FAIL: " text > "/dev/stderr"; failed = 1; exit 1 }
BEGIN { if (label == "") label = "clock" }
alone && $2 != 248 && $2 != 250 && $2 != 252 && $2 != 242 && !foreign { foreign = $0 }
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
  if (foreign != "") fail("a message other than the clock: " foreign)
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
  # A late clock goes out at the next cycle and is counted above, the last as
  # any other; a timeline that stepped shows as a run of them.
  # The slope common to the stretches, through the clocks on the grid.
  for (i = 0; i < n; i++) if (onGrid[i]) { j = stretch[i]; cnt[j]++; sx[j] += i; sy[j] += y[i] }
  for (i = 0; i < n; i++) if (onGrid[i]) {
    j = stretch[i]; dx = i - sx[j] / cnt[j]; sxx += dx * dx; sxy += dx * (y[i] - sy[j] / cnt[j])
  }
  slope = sxy / sxx
  ppm = (slope / expected - 1) * 1e6
  # The most the slope can be off when every clock on the grid lies within
  # half a frame of its exact time: each dx times half a frame, over sxx.
  for (i = 0; i < n; i++) if (onGrid[i]) { dx = i - sx[stretch[i]] / cnt[stretch[i]]; sdx += dx < 0 ? -dx : dx }
  bound = 0.5 * sdx / sxx / expected * 1e6
  printf label ": %d clocks, %.4f frames apart (%.4f expected), tempo error %.4f ppm in frames, %d late (at most %.0f frames, %d in a row), %d jumps of the server counter\n", n, slope, expected, ppm, late, lateMost, longest, jumps
  if (jumps > 0) printf label ": over %d stretches the tempo error can be %.4f ppm by rounding to frames\n", jumps + 1, bound
  # Over stretches the bound grows (halves of 30 s: 1.04 ppm): within 1 ppm
  # where it holds by construction, else within that bound.
  if (jumps == 0 && (ppm >= 1 || ppm <= -1)) fail("the tempo is " ppm " ppm off in frames")
  if (jumps > 0 && (ppm > bound || ppm < -bound) && (ppm >= 1 || ppm <= -1))
    fail("the tempo is " ppm " ppm off in frames, beyond the " bound " ppm that rounding to frames allows")
}
