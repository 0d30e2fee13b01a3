# Steps the Xvfb window scripts share; sourced once they have set $program,
# $fixture and $work; the steps that watch the program need it started as
# $pid. Every xdotool call has a time limit: without a window manager a call
# that waits can wait for ever.

# A fresh work folder with the program and the fixture library in it.
prepare_work() {
  rm -rf "$work"
  mkdir -p "$work"
  cp "$program" "$work/tikarem"
  cp -r "$fixture"/. "$work"
}
# Ends the test with the reason and the program's last words.
fail() {
  echo "FAILED: $1"
  tail -n 40 "$work/stderr.txt"
  exit 1
}
x() { timeout 5 xdotool "$@"; }
# Presses the window's close button (with the script's own click) and waits
# up to ten seconds for the program to end; sets `status` to its exit status.
close_window() {
  click 36 36 # CloseBttn
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end after Close"
  status=0
  wait "$pid" || status=$?
}
alive() { kill -0 "$pid" 2>/dev/null || fail "the program ended: $1"; }

# The first visible window titled exactly $1, waited for at most $2 tenths of a second.
wait_window() {
  local id
  for _ in $(seq 1 "$2"); do
    id=$(x search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# True once no visible window is titled exactly $1 (at most 3 s).
gone() {
  for _ in $(seq 1 30); do
    [[ -z $(x search --onlyvisible --name "^$1\$" 2>/dev/null || true) ]] && return 0
    sleep 0.1
  done
  return 1
}
