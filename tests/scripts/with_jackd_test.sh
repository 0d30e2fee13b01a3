#!/usr/bin/env bash
# scripts/with-jackd.sh as the JACK tests and benchmarks use it: the server
# runs without real-time scheduling unless --realtime is asked (a real-time
# jackd1 ends itself on a loaded machine), with it where the system grants
# it; the command's status comes back; a server that died during a failed
# command is said, with its log; no server outlives the script.
#
#   with_jackd_test.sh SOURCE_DIR
set -euo pipefail
script=$1/scripts/with-jackd.sh
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v jackd >/dev/null || { echo "no jackd: skipped"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints the server's process id and the scheduling policies of its threads
# (0 other, 1 FIFO, 2 round robin), once the driver's thread is there.
probe='for _ in $(seq 30); do
         (($(ls /proc/$TIKAREM_JACKD_PID/task | wc -l) >= 3)) && break
         sleep 0.1
       done
       echo "$TIKAREM_JACKD_PID"
       cat /proc/$TIKAREM_JACKD_PID/task/*/stat | sed "s/.*) //" | awk "{ print \$39 }" | sort -u | tr "\n" " "
       exit 3'
status=0
"$script" bash -c "$probe" >"$work/plain" 2>"$work/plain.err" || status=$?
((status == 3)) || fail "the command's status 3 came back as $status: $(cat "$work/plain.err")"
[[ $(sed -n 2p "$work/plain") == "0 " ]] || fail "a server without --realtime has real-time threads (policies $(sed -n 2p "$work/plain"))"
[[ ! -e /proc/$(head -n 1 "$work/plain") ]] || fail "the server outlived the script"
grep -q -- "--no-realtime" "$work/plain.err" || fail "a failed command did not get the server's log: $(cat "$work/plain.err")"
grep -q "ended during the command" "$work/plain.err" && fail "a server that lived was said to have ended"

if chrt -f 10 true 2>/dev/null; then
  "$script" --realtime bash -c "$probe" >"$work/rt" 2>/dev/null || true
  [[ $(sed -n 2p "$work/rt") == *1* ]] || fail "--realtime where the system grants it: no FIFO thread (policies $(sed -n 2p "$work/rt"))"
else
  echo "no real-time scheduling here: --realtime not tried"
fi

# The server killed during a command that then fails.
status=0
"$script" bash -c 'kill -KILL $TIKAREM_JACKD_PID; sleep 0.5; exit 5' 2>"$work/killed.err" || status=$?
((status == 5)) || fail "the command's status 5 came back as $status"
grep -q "the JACK server .* ended during the command" "$work/killed.err" || fail "the dead server was not said: $(cat "$work/killed.err")"
# A passing command: nothing said.
"$script" true 2>"$work/quiet.err" || fail "a passing command failed"
[[ ! -s $work/quiet.err ]] || fail "a passing command got words: $(cat "$work/quiet.err")"
echo passed
