#!/usr/bin/env bash
# tikarem-play through the built-in synthesizer while the private PulseAudio
# server (scripts/with-pulseaudio.sh) is killed and started again: it says
# once that sound is lost and once that it is back, plays on, and ends well
# on Ctrl+C.
#
#   play_server_restart_test.sh TIKAREM_PLAY FIXTURE_FOLDER WORK_FOLDER
set -euo pipefail
play=$1 fixture=$2 work=$3
if [[ -z ${TIKAREM_PULSE_SCRIPT_PID:-} ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  here=$(cd "$(dirname "$0")" && pwd)
  exec timeout --kill-after=10 90 "$here/../../../scripts/with-pulseaudio.sh" "$0" "$@"
fi
fail() {
  echo "FAIL: $*" >&2
  cat "$work/play.err" >&2 || true
  exit 1
}
said() { grep -c "$1" "$work/play.err" || true; }
wait_for() { # text, seconds
  for _ in $(seq $(($2 * 10))); do
    (($(said "$1") >= 1)) && return 0
    sleep 0.1
  done
  return 1
}

"$play" "$fixture/C01_Click.MDI" --endless 2>"$work/play.err" &
play_pid=$!
trap 'kill -KILL $play_pid 2>/dev/null || true' EXIT
wait_for "playing" 10 || fail "tikarem-play did not start"
sleep 1
kill -USR1 "$TIKAREM_PULSE_SCRIPT_PID" # the server is killed
wait_for "sound lost" 5 || fail "the loss of sound was not said"
sleep 1
kill -USR2 "$TIKAREM_PULSE_SCRIPT_PID" # and started again
wait_for "sound is back" 10 || fail "sound did not come back, or it was not said"
sleep 1
kill -0 $play_pid 2>/dev/null || fail "tikarem-play ended"
kill -INT $play_pid
status=0
wait $play_pid || status=$?
trap - EXIT
((status == 0)) || fail "tikarem-play exited with $status after Ctrl+C"
(($(said "sound lost") == 1 && $(said "sound is back") == 1)) || fail "each said more than once"
cat "$work/play.err"
echo "server restart: sound lost and back, each said once"
