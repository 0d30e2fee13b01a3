#!/usr/bin/env bash
# The practice windows in the real window under Xvfb, driven with xdotool:
# the mixer (M) and its master fader, the click laid over (K), the big beat
# (B) full screen and back (F11, Escape), and the click designer from the
# context menu: a 7/8 in 2+2+3 on woodblocks with its last beat clicked
# silent, previewed (the lamps run), saved into the first free click slot,
# and played from there (the lamps count to seven). The program exits with 0.
# Pictures of every window stay in the work folder.
#
# Every wait has a limit and the program runs under `timeout`: without a
# window manager a focus wait (windowfocus --sync) can wait forever, and a
# window left over the main window's Close would keep the program running.
#
#   practice_windows_test.sh TIKAREM FIXTURE_FOLDER WORK_FOLDER
set -euo pipefail
program=$1 fixture=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/window_steps.sh"

if [[ -z ${E2E_INNER:-} ]]; then
  prepare_work
  E2E_INNER=1 exec "$(dirname "$0")/../../scripts/with-xvfb.sh" -s "-screen 0 2560x1080x24" "$0" "$work/tikarem" "$fixture" "$work"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 # Qt, fontconfig and D-Bus keep caches until exit
timeout -s KILL 280 "$program" 2>"$work/stderr.txt" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
geometry() { eval "$(x getwindowgeometry --shell "$1")"; } # X Y WIDTH HEIGHT
shot() { x windowraise "$1" >/dev/null 2>&1 || true; sleep 0.2; import -window "$1" "$work/$2"; }
focus() { x windowfocus "$1" 2>/dev/null || true; sleep 0.2; }

window=$(wait_window Tikarem 300) || fail "no main window"
geometry "$window"
main_x=$X main_y=$Y
echo "main window $window at $X,$Y"
click() { # client x, y[, button] of the main window
  x mousemove $((main_x + $1)) $((main_y + $2)) click "${3:-1}"
  sleep 0.3
}
lit_lamps() { # the main window's lamps (0..15) that show red or blue now
  import -window "$window" -crop 406x1+173+176 +repage -depth 8 rgb:- 2>/dev/null | od -An -tu1 -v |
    awk '{ for (i = 1; i <= NF; i++) v[n++] = $i }
         END { for (l = 0; l < 16; l++) { p = l * 27 * 3; c = v[p] "," v[p + 1] "," v[p + 2]
                                           if (c == "242,6,0" || c == "17,120,196") print l } }'
}
highest_lamp() { # the highest lamp seen lit in $1 looks at the main window, or -1
  local highest=-1
  for _ in $(seq 1 "$1"); do
    for lamp in $(lit_lamps); do
      ((lamp > highest)) && highest=$lamp
    done
    sleep 0.05
  done
  echo "$highest"
}
# Moves a practice window to the right of the main window (there is no
# window manager to place it), so that the main window's controls stay
# reachable.
aside() {
  x windowmove "$1" $((main_x + 640)) "$2" || true
  sleep 0.3
}

# --- Mixer (M), on the first click.
click 352 321 # LoadBttn1
focus "$window"
x key m
mixer=$(wait_window "Tikarem mixer" 100) || fail "no mixer window for M"
aside "$mixer" 0
geometry "$mixer"
echo "mixer at $X,$Y size ${WIDTH}x$HEIGHT"
shot "$mixer" mixer.png
x mousemove $((X + 36)) $((Y + HEIGHT * 2 / 3)) click 1 # below the master fader's knob: a step down
sleep 0.3
shot "$mixer" mixer-master.png
alive "after the master fader"

# --- Start, the click over (K), the big beat (B, F11, Escape, B).
focus "$window"
click 549 222 # StartBtn
focus "$window"
x key k # a click over a click example: nothing laid, nothing breaks
x key b
big=$(wait_window "Tikarem beat" 100) || fail "no big beat window for B"
aside "$big" 300
sleep 1.5
shot "$big" big-beat.png
focus "$big"
x key F11
sleep 1
geometry "$big"
echo "big beat after F11: ${WIDTH}x$HEIGHT"
((WIDTH >= 2500)) || fail "F11 did not make the big beat full screen"
shot "$big" big-beat-full.png
x key Escape
sleep 0.5
geometry "$big"
((WIDTH < 2500)) || fail "Escape did not leave full screen"
x key b
gone "Tikarem beat" || fail "B did not close the big beat"
alive "after the big beat"
focus "$window"
click 549 265 # StopBtn

# --- Click designer: New click... is the eighth entry of the context menu.
click 60 470 3
sleep 0.5
for _ in $(seq 1 8); do
  x key Down
  sleep 0.1
done
x key Return
designer=$(wait_window "Tikarem click designer" 100) || fail "no click designer from the menu"
aside "$designer" 560
shot "$designer" designer-new.png
geometry "$designer"
designer_x=$X designer_y=$Y
focus "$designer"
# The fields in their tab order: title, tempo, beats, beat unit, groups, sound.
x key ctrl+a && x type --delay 20 "Xvfb seven"
x key Tab ctrl+a && x type --delay 20 "150"
x key Tab ctrl+a && x type --delay 20 "7"
x key Tab Down   # eighth
x key Tab && x type --delay 20 "2+2+3"
x key Tab Down Down # woodblock
sleep 0.5
shot "$designer" designer-seven.png

# The beat buttons: runs of the lamps' red and blue along the row they
# share, one per beat that sounds, as "x,y:colour" in the window's picture.
beat_buttons() {
  python3 - "$1" <<'PY'
import subprocess, sys
size = subprocess.run(["identify", "-format", "%w %h", sys.argv[1]], capture_output=True, text=True).stdout.split()
w, h = int(size[0]), int(size[1])
rgb = subprocess.run(["convert", sys.argv[1], "-depth", "8", "rgb:-"], capture_output=True).stdout
names = {bytes((242, 6, 0)): "red", bytes((17, 120, 196)): "blue"}
best = []
for y in range(0, h, 3):
    runs, start, row = [], None, rgb[3 * y * w:3 * (y + 1) * w]
    colours = [row[3 * px:3 * px + 3] for px in range(w)] + [b""]
    for px, colour in enumerate(colours):
        if colour in names and start is None:
            start = px
        if start is not None and colour != colours[start]:
            if px - start >= 24:  # a whole button, not the halves beside its number
                runs.append(f"{(start + px) // 2},{y}:{names[colours[start]]}")
            start = None
    if len(runs) > len(best):
        best = runs
print(" ".join(best))
PY
}
# The last beat is clicked twice: soft, then silent.
beats=$(beat_buttons "$work/designer-seven.png")
read -r -a centres <<<"$beats"
echo "beat buttons: ${#centres[@]} (${beats})"
((${#centres[@]} == 7)) || fail "the designer does not show seven beats"
IFS=,: read -r bx by _ <<<"${centres[6]}"
for _ in 1 2; do
  x mousemove $((designer_x + bx)) $((designer_y + by)) click 1
  sleep 0.3
done
shot "$designer" designer-silent.png
[[ $(beat_buttons "$work/designer-silent.png" | wc -w) == 6 ]] || fail "two clicks did not make the last beat silent"
alive "after editing the design"

# Preview: the lamps run while the design plays.
focus "$designer"
x key alt+p
lit=$(highest_lamp 20)
echo "highest lamp lit in the preview: $lit"
((lit >= 0)) || fail "no lamp lit while the design previews"
shot "$designer" designer-playing.png

# Save: the first free click slot (2), chosen, playing on.
x key alt+s
saved=
for _ in $(seq 1 30); do
  saved=$(ls "$work"/Clicks/C02_*.MDI 2>/dev/null || true)
  [[ -n $saved ]] && break
  sleep 0.1
done
echo "saved as: $saved"
[[ $saved == "$work/Clicks/C02_Xvfb seven.MDI" ]] || fail "the design was not saved into click slot 2"
grep -q 'METER="7/8" TEMPO="150" DESIGN="beats=7 unit=eighth groups=2+2+3 sub=1111111 levels=ANANANX sound=woodblock' "$saved" ||
  fail "the saved file does not hold the design: $(head -1 "$saved")"
shot "$designer" designer-saved.png
x key alt+c
gone "Tikarem click designer" || fail "Close did not close the designer"

# Edit click... (the ninth entry) opens the saved click's design as it was
# made: three accents (2+2+3), three normal beats, the seventh silent.
click 60 470 3
sleep 0.5
for _ in $(seq 1 9); do
  x key Down
  sleep 0.1
done
x key Return
designer=$(wait_window "Tikarem click designer" 100) || fail "no click designer for Edit click..."
shot "$designer" designer-edit.png
beats=$(beat_buttons "$work/designer-edit.png")
echo "beat buttons of the saved click: $beats"
[[ $(grep -o red <<<"$beats" | wc -l) == 3 && $(grep -o blue <<<"$beats" | wc -l) == 3 ]] ||
  fail "Edit click... did not open the design as saved"
focus "$designer"
x key alt+c
gone "Tikarem click designer" || fail "Close did not close the designer"

# From its slot the saved click plays like every other: Stop, Start, and
# the lamps count up to the seventh beat.
focus "$window"
click 549 265 # StopBtn
click 549 222 # StartBtn
lit=$(highest_lamp 60)
echo "highest lamp lit playing the saved click: $lit"
((lit == 6)) || fail "the saved click did not play its seven beats from its slot"
import -window root "$work/screen.png"
click 549 265 # StopBtn
alive "at the end"

close_window
trap - EXIT
echo "exit status $status"
[[ $status == 0 ]] || fail "the program did not exit cleanly"
echo "practice windows e2e: passed"
