# Steps the Xvfb window scripts share; sourced after they define fail() and
# start the program as $pid. Every xdotool call has a time limit: without a
# window manager a call that waits can wait for ever.
x() { timeout 5 xdotool "$@"; }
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
