# shellcheck shell=bash
# Sourced by the scripts that run a private server beside a command.
#
# stop_server_process PID: asks the server to end (SIGTERM) and waits up to
# five seconds for it, then kills it; it has ended when this returns. A
# server that hangs on its way out must not hold a command's status back.
# Safe under `set -e`: a server that has already ended is no failure.
stop_server_process() {
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# report_server_after_failure PID LOG SCRIPT SERVER: for a command that
# failed, says on standard error whether the server ended during it and shows
# what it said, which the test's own output would not.
report_server_after_failure() {
  kill -0 "$1" 2>/dev/null || echo "$3: $4 ended during the command" >&2
  if [[ -s $2 ]]; then
    echo "$3: $4's log:" >&2
    cat "$2" >&2
  fi
}
