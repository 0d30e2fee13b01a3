#!/usr/bin/env bash
# Runs a command beside a private JACK server: jackd with the dummy backend (no
# sound hardware needed) under a server name of its own, so that a JACK server
# the user runs is never touched. The command finds it through
# JACK_DEFAULT_SERVER, and the server's process id in TIKAREM_JACKD_PID; the
# server is stopped when the command ends.
#
#   scripts/with-jackd.sh [--rate HZ] [--period FRAMES] [--realtime] COMMAND [ARG...]
#
# The server runs without real-time scheduling unless --realtime is given
# (for the benchmarks; it falls back to none where the system does not grant
# it). A real-time jackd1 ends itself when eleven cycles in a row wake later
# than the spare time of the period ("too many consecutive interrupt delays
# ... engine pausing"), which a loaded test machine brings about now and then;
# without real time the same delays are only late cycles.
#
# Exits with the command's status, or 125 when the server does not start
# (its log is printed then).
set -euo pipefail

rate=48000
period=256
realtime=
while (($# > 0)); do
  case $1 in
    --rate) rate=$2; shift 2 ;;
    --period) period=$2; shift 2 ;;
    --realtime) realtime=1; shift ;;
    *) break ;;
  esac
done
(($# > 0)) || { echo "usage: $0 [--rate HZ] [--period FRAMES] [--realtime] COMMAND [ARG...]" >&2; exit 2; }
command -v jackd >/dev/null || { echo "with-jackd: no jackd (scripts/install-deps.sh installs it)" >&2; exit 125; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tikarem-jackd.XXXXXX")
name="tikarem-$$-$RANDOM"
uid=$(id -u)
died=
jackd_pid=

source "$(dirname "${BASH_SOURCE[0]}")/stop-server.sh"
stop_server() {
  died=
  if [[ -n $jackd_pid ]]; then
    kill -0 "$jackd_pid" 2>/dev/null || died=1
    stop_server_process "$jackd_pid"
  fi
  jackd_pid=
  rm -rf "/dev/shm/jack-$uid/$name"
}
command_pid=
options=()
cleanup() {
  [[ -n $command_pid ]] && kill -TERM "$command_pid" 2>/dev/null
  stop_server
  # A server killed by the command (a test of a dying server) leaves its
  # entry in JACK's registry of servers, which has room for a few only: a
  # server started again under the same name takes the entry over, and
  # stopped properly, frees it.
  if [[ -n $died ]] && start_server "${options[@]}"; then
    stop_server
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# Ended from outside (a test's time limit): the server goes too.
trap 'exit 143' TERM
trap 'exit 130' INT

# The server's socket: jackd1 keeps it in a folder per server, jackd2 beside
# the others.
server_socket_seen() {
  local tmp
  tmp=$(jackd -l 2>/dev/null | tail -1 || true)
  for dir in "${tmp:-/dev/shm}" /dev/shm; do
    [[ -S "$dir/jack-$uid/$name/jack_0" || -S "$dir/jack_${name}_${uid}_0" ]] && return 0
  done
  return 1
}

start_server() { # extra jackd options
  echo "jackd $* --name $name --timeout 5000 -d dummy -r $rate -p $period" >>"$work/jackd.log"
  jackd "$@" --name "$name" --timeout 5000 -d dummy -r "$rate" -p "$period" >>"$work/jackd.log" 2>&1 </dev/null &
  jackd_pid=$!
  for _ in $(seq 100); do
    kill -0 "$jackd_pid" 2>/dev/null || break
    server_socket_seen && return 0
    sleep 0.1
  done
  stop_server
  return 1
}

export JACK_NO_START_SERVER=1
# The server gets its name from the environment as well as from --name:
# jackd1 crashes when a client leaves a server whose name is not the one in
# JACK_DEFAULT_SERVER.
export JACK_DEFAULT_SERVER=$name
if [[ -n $realtime ]] && start_server; then
  options=()
elif start_server --no-realtime; then
  options=(--no-realtime)
else
  echo "with-jackd: jackd did not start; its log:" >&2
  cat "$work/jackd.log" >&2 || true
  exit 125
fi

# A test that kills the server mid-play finds it here.
export TIKAREM_JACKD_PID=$jackd_pid
# In the background, so that a signal to this script is handled at once.
"$@" &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=
((status == 0)) || report_server_after_failure "$jackd_pid" "$work/jackd.log" with-jackd "the JACK server $name"
exit $status
