#!/usr/bin/env bash
# "Export MIDI file as practised..." from the real window's context menu,
# under Xvfb, driven with xdotool: the first click chosen, a count-in of one
# bar switched on with C, then the entry, five seconds, a file name, Save.
# The file must hold what Start would play: four count-in beats, then the
# click from the next bar on, for five seconds; the program exits with 0.
#
#   midi_export_test.sh TIKAREM FIXTURE_FOLDER WORK_FOLDER
set -euo pipefail
program=$1 fixture=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/window_steps.sh"

if [[ -z ${E2E_INNER:-} ]]; then
  prepare_work
  E2E_INNER=1 exec "$(dirname "$0")/../../scripts/with-xvfb.sh" -s "-screen 0 800x600x24" "$0" "$work/tikarem" "$fixture" "$work"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 # Qt and fontconfig keep caches until exit
timeout -s KILL 100 "$program" 2>"$work/stderr.txt" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

window=$(wait_window Tikarem 300) || fail "no main window"
eval "$(x getwindowgeometry --shell "$window")" # X, Y
echo "window $window at $X,$Y"
x windowfocus "$window" 2>/dev/null || true
click() { # client x, y[, button]
  x mousemove $((X + $1)) $((Y + $2)) click "${3:-1}"
  sleep 0.3
}

click 352 321 # LoadBttn1: the first click, 4/4 at 100 a minute
x key --window "$window" c # count-in: one bar
sleep 0.3
click 580 520 3 # the panel, right button: the context menu
# The menu's entries: the count-in, the speed trainer, the muted bars, the
# bounce, the click over, the mixer, the big beat, new click, edit click,
# import, export, export as practised.
x key Down Down Down Down Down Down Down Down Down Down Down Down Return
wait_window "Export MIDI file as practised" 100 >/dev/null || fail "no question for the length"
sleep 0.3
x key ctrl+a
x type 5
x key Return
sleep 0.5
wait_window "Export MIDI file" 100 >/dev/null || fail "no file dialog"
sleep 0.5
mid="$work/practised.mid"
x key ctrl+a
x type "$mid"
x key Return
for _ in $(seq 1 100); do
  [[ -f $mid ]] && break
  sleep 0.1
done
[[ -f $mid ]] || fail "no MIDI file written"
alive "after the export"

# The drum channel's note starts: the count-in's four (its own sounds),
# then the click's keys 76 and 77 from tick 384 on, until five seconds
# (4.33 beats after the count-in's 4: five beats).
python3 - "$mid" <<'PY' || fail "the file is not the play as practised"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"MThd", "not a MIDI file"
pos, starts = 14, []
while pos < len(data):
    kind, length = data[pos:pos + 4], struct.unpack(">I", data[pos + 4:pos + 8])[0]
    body, pos = data[pos + 8:pos + 8 + length], pos + 8 + length
    if kind != b"MTrk":
        continue
    i, tick, status = 0, 0, 0
    while i < len(body):
        delta = 0
        while True:
            delta = delta << 7 | body[i] & 0x7F
            i += 1
            if body[i - 1] < 0x80:
                break
        tick += delta
        if body[i] >= 0x80:
            status = body[i]
            i += 1
        if status == 0xFF:
            i += 1
            length = 0
            while True:
                length = length << 7 | body[i] & 0x7F
                i += 1
                if body[i - 1] < 0x80:
                    break
            i += length
        elif status in (0xF0, 0xF7):
            raise AssertionError("SysEx in the file")
        else:
            size = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
            if status == 0x99 and body[i + 1] > 0:
                starts.append((tick, body[i]))
            i += size
starts.sort()
print("drum note starts:", starts)
clicks = [s for s in starts if s[1] in (76, 77)]
assert len(starts) - len(clicks) == 4, "not four count-in beats"
assert len(clicks) == 5, "not five clicks"
assert clicks[0][0] == 384, "the click does not start after one bar"
PY

click 36 36 # CloseBttn
status=0
wait $pid || status=$?
trap - EXIT
echo "exit status $status"
[[ $status == 0 ]] || fail "the program did not exit cleanly"
echo "midi export e2e: passed"
