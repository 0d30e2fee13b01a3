#!/usr/bin/env bash
# The built-in synthesizer on a JACK server, with no PulseAudio to be had: a
# private jackd with the dummy backend (scripts/with-jackd.sh), PulseAudio's
# address pointed at nothing. tikarem-play --list-ports names JACK as the
# synthesizer's sound server; an endless click played by tikarem-play
# through the synthesizer comes out of the ports "Tikarem synth:left" and
# ":right", connected to the server's playback ports, and carries the clicks
# (jack_audio_listen records them).
#
#   jack_synth_test.sh TIKAREM_PLAY JACK_AUDIO_LISTEN FIXTURE_FOLDER WORK_FOLDER
set -euo pipefail
play=$1 listen=$2 fixture=$3 work=$4

if [[ -z ${JACK_SYNTH_INNER:-} ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  here=$(cd "$(dirname "$0")" && pwd)
  JACK_SYNTH_INNER=1 exec timeout --kill-after=10 100 "$here/../../../scripts/with-jackd.sh" "$0" "$@"
fi
source "$(dirname "$0")/jack_steps.sh"
no_pulse_here

timeout 20 "$play" --list-ports >"$work/ports.txt" 2>"$work/list.err" || fail "--list-ports failed"
cat "$work/ports.txt"
grep -qx -- "-1  built-in synthesizer (through JACK)" "$work/ports.txt" ||
  fail "--list-ports does not say that the synthesizer plays through JACK"

"$play" "$fixture/C01_Click.MDI" --endless --duration 8000 2>"$work/play.err" &
play_pid=$!
status=0
timeout 30 "$listen" "Tikarem synth" 4 >"$work/listen.txt" 2>"$work/listen.err" || status=$?
cat "$work/listen.txt"
wait $play_pid || fail "tikarem-play did not play through JACK"
((status == 0)) || fail "the synthesizer's ports did not carry the clicks"
grep -q "^connected .*system:playback_1" "$work/listen.txt" && grep -q "^connected .*system:playback_2" "$work/listen.txt" ||
  fail "the synthesizer's ports are not connected to the playback ports"
echo "jack synth: the ports there, connected to the playback ports, the clicks heard"
