#!/usr/bin/env bash
# scripts/with-pulseaudio.sh as the tests of a dying server use it: a kill
# and a start asked for at once, many times over, leave exactly one server;
# a kill then leaves none, a start one again; the command's status comes
# back, and no server outlives the script.
#
#   with_pulseaudio_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
script=$source_dir/scripts/with-pulseaudio.sh
fail() { echo "FAIL: $*" >&2; exit 1; }
# Servers running from a folder's configuration, counted without procps (not
# on every machine). The bracket keeps grep from finding its own command line.
servers_of() { grep -l -s "$1/server[.]pa" /proc/[0-9]*/cmdline | wc -l; }

if [[ -z ${TIKAREM_PULSE_SCRIPT_PID:-} ]]; then
  status=0
  output=$("$script" "$0" "$@" 2>&1) || status=$?
  ((status == 125)) && { echo "no pulseaudio: skipped"; exit 0; }
  [[ $output == *"inner part ran"* ]] || fail "the command did not run: $output"
  ((status == 7)) || fail "the command's status 7 came back as $status: $output"
  folder=$(sed -n 's/^folder: //p' <<<"$output")
  [[ -n $folder && ! -e $folder ]] || fail "the server's folder $folder is left behind"
  (($(servers_of "$folder") == 0)) || fail "a server outlived the script"
  echo "passed"
  exit 0
fi

# Here beside the server: $XDG_RUNTIME_DIR is its folder.
echo "inner part ran"
echo "folder: $XDG_RUNTIME_DIR"
servers() { servers_of "$XDG_RUNTIME_DIR"; }
settles_at() { # count, seconds
  for _ in $(seq $(($2 * 10))); do
    (($(servers) == $1)) && return 0
    sleep 0.1
  done
  return 1
}
for _ in $(seq 15); do
  kill -USR1 "$TIKAREM_PULSE_SCRIPT_PID"
  kill -USR2 "$TIKAREM_PULSE_SCRIPT_PID"
done
# Each start waits for its server's socket: fifteen of them take a while.
sleep 2
settles_at 1 30 || fail "$(servers) servers run after kills and starts asked for at once"
[[ -S $XDG_RUNTIME_DIR/native ]] || fail "the server's socket is missing"
kill -USR1 "$TIKAREM_PULSE_SCRIPT_PID"
settles_at 0 10 || fail "the server was not killed"
kill -USR2 "$TIKAREM_PULSE_SCRIPT_PID"
settles_at 1 10 || fail "the server was not started again"
exit 7
