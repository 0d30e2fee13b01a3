#!/usr/bin/env bash
# The JACK server dying under the program, for real: a private server with the
# dummy backend (scripts/with-jackd.sh), jack_recorder listening on a port,
# and the server killed (SIGKILL) while
#
#  1. tikarem-play plays an endless click to the port: the program notices
#     the shutdown, says so once, stops and exits with 1 (not 141, SIGPIPE);
#  2. the main window (offscreen, jack_window_close) plays the click to the
#     port: closed a second after the server died, it ends with 0 and writes
#     its settings file. Builds without Qt leave this out.
#
# Each case runs beside a server of its own, as the kill ends it.
#
#   jack_server_dies_test.sh TIKAREM_PLAY JACK_RECORDER FIXTURE_FOLDER WORK_FOLDER [JACK_WINDOW_CLOSE]
set -euo pipefail
play=$1 recorder=$2 fixture=$3 work=$4 window=${5:-}
here=$(cd "$(dirname "$0")" && pwd)

source "$(dirname "$0")/jack_steps.sh"

if [[ -n ${JACK_DIES_CASE:-} ]]; then
  : "${TIKAREM_JACKD_PID:?with-jackd.sh names the server}"
  received=$work/$JACK_DIES_CASE-received.txt
  "$recorder" --name tikarem-test-recorder --out "$received" --wait-server 10 \
    >"$work/$JACK_DIES_CASE-recorder.out" 2>"$work/$JACK_DIES_CASE-recorder.err" &
  recorder_pid=$!
  trap 'kill -TERM $recorder_pid 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    grep -q '^ready ' "$work/$JACK_DIES_CASE-recorder.out" && break
    kill -0 $recorder_pid 2>/dev/null || fail "jack_recorder ended before its port was there"
    sleep 0.1
  done
  port=$(awk '/^ready / {print $2}' "$work/$JACK_DIES_CASE-recorder.out")
  [[ -n $port ]] || fail "jack_recorder did not get its port"

  case $JACK_DIES_CASE in
    play)
      "$play" "$fixture/C01_Click.MDI" --port "$port" --endless 2>"$work/play.err" &
      play_pid=$!
      for _ in $(seq 100); do
        (($(awk '$2 == 153 && $4 > 0' "$received" 2>/dev/null | wc -l) >= 3)) && break
        kill -0 $play_pid 2>/dev/null || fail "tikarem-play ended before the server died"
        sleep 0.1
      done
      kill -KILL "$TIKAREM_JACKD_PID"
      status=0
      for _ in $(seq 100); do
        kill -0 $play_pid 2>/dev/null || break
        sleep 0.1
      done
      if kill -0 $play_pid 2>/dev/null; then
        kill -KILL $play_pid
        fail "tikarem-play went on for 10 s after the server died"
      fi
      wait $play_pid || status=$?
      ((status == 1)) || fail "tikarem-play exited with $status when the server died (1 expected)"
      told=$(grep -c 'the JACK server shut down' "$work/play.err" || true)
      ((told == 1)) || fail "the shutdown was said $told times, not once"
      echo "play: exit 1, the shutdown said once: $(grep 'JACK server' "$work/play.err")"
      ;;
    window)
      mkdir -p "$work/window/Clicks"
      cp "$fixture/C01_Click.MDI" "$work/window/Clicks/"
      status=0
      ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 QT_QPA_PLATFORM=offscreen timeout 60 \
        "$window" "$work/window" "$port" "$TIKAREM_JACKD_PID" 2>"$work/window.err" || status=$?
      ((status == 0)) || fail "the window ended with $status after the server died"
      [[ -s $work/window/Tikarem.cfd ]] || fail "the window did not save its settings"
      echo "window: closed after the server died, exit 0, settings saved"
      ;;
  esac
  exit 0
fi

rm -rf "$work"
mkdir -p "$work"
JACK_DIES_CASE=play timeout --kill-after=10 60 "$here/../../../scripts/with-jackd.sh" "$0" "$@"
if [[ -n $window ]]; then
  JACK_DIES_CASE=window timeout --kill-after=10 60 "$here/../../../scripts/with-jackd.sh" "$0" "$@"
else
  echo "window: left out (built without Qt)"
fi
echo "jack server dies: noticed, said once, the program ends as it should"
