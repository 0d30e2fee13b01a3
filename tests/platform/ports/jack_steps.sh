# Steps the scripts that test against a private JACK server share; sourced
# once `work` is set.

# Says what did not hold and shows the programs' error output.
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.err; do
    [[ -s $f ]] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}

# No PulseAudio: its address leads nowhere, and nothing may start one, so
# the built-in synthesizer plays into the JACK server.
no_pulse_here() {
  export PULSE_SERVER=unix:$work/no-pulse-here PULSE_RUNTIME_PATH=$work/no-pulse-runtime
  export PIPEWIRE_RUNTIME_DIR=$work/no-pipewire
}

# start_recorder RECORDER NAME OUT: a jack_recorder client NAME writing what
# reaches its port into OUT; waits for its port and sets `recorder_pid`,
# `port` (its full name) and `rate` (the server's).
start_recorder() {
  local recorder=$1 name=$2 out=$3
  "$recorder" --name "$name" --out "$out" --wait-server 10 >"$work/$name.out" 2>"$work/$name.err" &
  recorder_pid=$!
  for _ in $(seq 100); do
    grep -q '^ready ' "$work/$name.out" && break
    sleep 0.1
  done
  port=$(awk '/^ready / {print $2}' "$work/$name.out")
  rate=$(awk '/^ready / {print $3}' "$work/$name.out")
  [[ -n $port ]] || fail "jack_recorder $name did not get its port"
}
