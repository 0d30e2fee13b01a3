#!/usr/bin/env bash
# scripts/with-xvfb.sh as the window tests use it: the command sees a display
# of the asked size, its status comes back, the server has ended (its lock
# and socket gone) by the time the script has, and two at once get two
# displays.
#
#   with_xvfb_test.sh SOURCE_DIR
set -euo pipefail
script=$1/scripts/with-xvfb.sh
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "no Xvfb: skipped"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

probe='echo "$DISPLAY"; xdotool getdisplaygeometry; sleep 1; exit 4'
status=0
"$script" -s "-screen 0 640x480x24" sh -c "$probe" >"$work/a" 2>&1 &
first=$!
"$script" -s "-screen 0 640x480x24" sh -c "$probe" >"$work/b" 2>&1 || status=$?
gone_at_once() { # display
  [[ ! -e /tmp/.X${1#:}-lock && ! -e /tmp/.X11-unix/X${1#:} ]]
}
gone_at_once "$(head -n 1 "$work/b")" || fail "the server was still there when the script had ended"
wait "$first" || first_status=$?
((status == 4 && ${first_status:-0} == 4)) ||
  fail "the command's status 4 came back as $status and ${first_status:-0}: $(cat "$work/a" "$work/b")"
for run in a b; do
  [[ $(sed -n 2p "$work/$run") == "640 480" ]] || fail "no 640x480 display: $(cat "$work/$run")"
done
gone_at_once "$(head -n 1 "$work/a")" || fail "the server was still there when the script had ended"
[[ $(head -n 1 "$work/a") != $(head -n 1 "$work/b") ]] || fail "two at once shared a display"
echo passed
