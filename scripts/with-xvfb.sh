#!/usr/bin/env bash
# Runs a command on a private Xvfb display, for the tests that drive the real
# window. Unlike `xvfb-run -a`, the server picks a free display itself
# (-displayfd: it takes the first number whose sockets it can make, rather
# than the first without a lock file), says when it accepts clients, and has
# ended before this script ends, so that the next test's server never starts
# beside one still on its way out. Clients need the display's own cookie.
#
#   scripts/with-xvfb.sh [-s "SERVER ARGUMENTS"] COMMAND [ARG...]
#
# The command finds the display in DISPLAY and the cookie in XAUTHORITY.
# Exits 125 when there is no Xvfb (scripts/install-deps.sh installs it), 1
# when the server does not start, else with the command's status.
set -uo pipefail

server_args="-screen 0 1280x1024x24"
if [[ ${1:-} == -s ]]; then
  server_args=$2
  shift 2
fi
(($# > 0)) || { echo "usage: $0 [-s \"SERVER ARGUMENTS\"] COMMAND [ARG...]" >&2; exit 2; }
command -v Xvfb >/dev/null && command -v xauth >/dev/null ||
  { echo "with-xvfb: no Xvfb or xauth (scripts/install-deps.sh installs them)" >&2; exit 125; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tikarem-xvfb.XXXXXX")
server_pid=
command_pid=
source "$(dirname "${BASH_SOURCE[0]}")/stop-server.sh"
cleanup() {
  [[ -n $command_pid ]] && kill -TERM "$command_pid" 2>/dev/null
  [[ -n $server_pid ]] && stop_server_process "$server_pid"
  rm -rf "$work"
}
trap cleanup EXIT
# Ended from outside (a test's time limit): the server goes too.
trap 'exit 143' TERM
trap 'exit 130' INT

# The server takes every cookie in its file, whatever display an entry
# names; the client's entry is added once the display is known.
export XAUTHORITY=$work/Xauthority
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
touch "$XAUTHORITY"
xauth -q add :0 MIT-MAGIC-COOKIE-1 "$cookie" || exit 1

# shellcheck disable=SC2086 # the server's arguments are words
Xvfb -displayfd 3 $server_args -nolisten tcp -auth "$XAUTHORITY" 3>"$work/display" >"$work/server.log" 2>&1 &
server_pid=$!
display=
for _ in $(seq 100); do
  display=$(head -n 1 "$work/display" 2>/dev/null)
  [[ -n $display ]] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $display ]]; then
  echo "with-xvfb: the server did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi
xauth -q add ":$display" MIT-MAGIC-COOKIE-1 "$cookie" || exit 1
export DISPLAY=:$display

"$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=
# What the server said is kept for a failed command (xvfb-run drops it).
((status == 0)) || report_server_after_failure "$server_pid" "$work/server.log" with-xvfb "the X server of $DISPLAY"
exit $status
