#!/usr/bin/env bash
# The built-in synthesizer where nothing can sound: no sound server (a
# PulseAudio address that does not answer, an empty runtime folder for
# PipeWire) and an ALSA whose default device is a card that is not there.
#
#  1. tikarem-play fails with the cause and names every driver it tried,
#     each with why it failed.
#  2. The window (offscreen, no_sound_window) says so once in a message box
#     over three Starts and shows it in the menu; also with a SoundFont that
#     would crash the synthesizer, and a FIFO, chosen: each said once, the
#     menu showing the SoundFont that plays. Builds without Qt leave this
#     out.
#
#   no_sound_test.sh TIKAREM_PLAY FIXTURE_FOLDER WORK_FOLDER [NO_SOUND_WINDOW]
set -euo pipefail
play=$1 fixture=$2 work=$3 window=${4:-}
rm -rf "$work"
mkdir -p "$work/runtime" "$work/window/Clicks"
chmod 700 "$work/runtime"
printf 'pcm.!default { type hw card 77 }\nctl.!default { type hw card 77 }\n' >"$work/asound.conf"
export PULSE_SERVER=unix:$work/runtime/no-server XDG_RUNTIME_DIR=$work/runtime PIPEWIRE_RUNTIME_DIR=$work/runtime
export ALSA_CONFIG_PATH=$work/asound.conf
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

status=0
timeout 30 "$play" "$fixture/C01_Click.MDI" --duration 500 2>"$work/play.err" || status=$?
cat "$work/play.err"
((status == 1)) || fail "tikarem-play exited with $status (1 expected)"
grep -q "^tikarem-play: the built-in synthesizer does not open: no sound server answered (PulseAudio or PipeWire), and ALSA's default device could not be opened: .*(.\+)$" "$work/play.err" ||
  fail "the cause is not said"
for driver in "sound server: no sound server answered" "alsa: " "oss: "; do
  grep -q "^  tried $driver." "$work/play.err" || fail "the driver '$driver' is not named with its reason"
done
echo "tikarem-play: the cause, and every driver tried with its reason"

if [[ -n $window ]]; then
  for hostile in "" crafted fifo; do
    rm -rf "$work/window"
    mkdir -p "$work/window/Clicks"
    cp "$fixture/C01_Click.MDI" "$work/window/Clicks/"
    echo "window ${hostile:-(the default SoundFont)}:"
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 QT_QPA_PLATFORM=offscreen timeout 60 \
      "$window" "$work/window" $hostile || fail "the window did not say it once, or not in the menu ($hostile)"
  done
else
  echo "window: left out (built without Qt)"
fi
