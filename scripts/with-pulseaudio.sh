#!/usr/bin/env bash
# Runs a command beside a private PulseAudio server with one null sink
# ("tikarem_test", no sound hardware; without rewinds, after which a null
# sink stalls for seconds), reached through PULSE_SERVER; the
# server's files live in a temporary folder and go with it.
#
#   scripts/with-pulseaudio.sh COMMAND [ARG...]
#
# TIKAREM_PULSE_LOG=1 makes the server log verbosely (into its folder, which
# the command finds as $XDG_RUNTIME_DIR). A test of a dying server sends this
# script (TIKAREM_PULSE_SCRIPT_PID) SIGUSR1 to kill the server (SIGKILL)
# and SIGUSR2 to start it again, at the same address.
# Exits 125 when there is no pulseaudio (scripts/install-deps.sh installs
# it), 1 when the server does not start, else with the command's status.
set -uo pipefail

command -v pulseaudio >/dev/null || { echo "with-pulseaudio: no pulseaudio (scripts/install-deps.sh installs it)" >&2; exit 125; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tikarem-pulse.XXXXXX")
server_pid=
source "$(dirname "${BASH_SOURCE[0]}")/stop-server.sh"
cleanup() {
  [[ -n $server_pid ]] && stop_server_process "$server_pid"
  rm -rf "$work"
}
trap cleanup EXIT
# Ended from outside (a test's time limit): the server goes too.
trap 'exit 143' TERM
trap 'exit 130' INT

cat >"$work/server.pa" <<PA
load-module module-null-sink sink_name=tikarem_test rate=48000 channels=2 norewinds=1
load-module module-native-protocol-unix socket=$work/native auth-anonymous=1
set-default-sink tikarem_test
PA
# The server and its clients look for their files here, not in the user's.
export HOME=$work XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work PULSE_RUNTIME_PATH=$work
start_server() {
  rm -f "$work/native"
  pulseaudio -n -F "$work/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --disallow-exit --log-target=stderr ${TIKAREM_PULSE_LOG:+-vvvv} >>"$work/server.log" 2>&1 </dev/null &
  server_pid=$!
  for _ in $(seq 100); do
    [[ -S $work/native ]] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}
kill_server() {
  [[ -n $server_pid ]] || return 0
  kill -KILL "$server_pid" 2>/dev/null
  # A signal that comes meanwhile ends the wait early: waited for again.
  while kill -0 "$server_pid" 2>/dev/null; do
    wait "$server_pid" 2>/dev/null
  done
  server_pid=
}
if ! start_server; then
  echo "with-pulseaudio: the server did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi
# The signals only note what is asked; it is done below, in order, outside
# the traps. Done inside them, a start could run within a kill's wait and
# the kill then forgot the new server (a later kill did nothing, and the
# server outlived the script).
asked=()
trap 'asked+=(kill)' USR1
trap 'asked+=(start)' USR2
do_asked() {
  while ((${#asked[@]} > 0)); do
    local next=${asked[0]}
    asked=("${asked[@]:1}")
    case $next in
      kill) kill_server ;;
      start) start_server || echo "with-pulseaudio: the server did not start again" >&2 ;;
    esac
  done
}
export PULSE_SERVER=unix:$work/native PULSE_SINK=tikarem_test TIKAREM_PULSE_SCRIPT_PID=$$
"$@" &
command_pid=$!
# Looked at every tenth of a second rather than waited for: a signal that
# came between a look at what was asked and a wait would have waited there
# unseen until the command ended.
while kill -0 "$command_pid" 2>/dev/null; do
  do_asked
  sleep 0.1
done
wait "$command_pid"
exit $?
