#!/usr/bin/env bash
# Runs tikarem, tikarem-render and tikarem-play with --help and --version,
# and with every option that their --help lists written as --name=value: the
# same as --name value (the same events, the same sound, the same answer), and
# a switch given a value refused. An option listed in --help without a row
# here fails the test, so a new option comes with its check.
#
# Each program's manual page must render with man -l, without a warning, and
# name every option that its --help lists.
#
# usage: command_line_test.sh BIN_DIR VERSION DATA_DIR MAN_DIR
set -uo pipefail
bin=$1 version=$2 data=$3 man=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs a program, keeping its exit code in $rc, its output in $work/out and
# its errors in $work/err.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 60 "$@" >"$work/out" 2>"$work/err"
  rc=$?
}

# The options that a program's --help lists, one a line.
listed_options() {
  grep -oE -- '--[a-z][a-z-]+' "$work/help" | sort -u | grep -vxE -- '--help|--version'
}

for program in tikarem tikarem-render tikarem-play; do
  run "$bin/$program" --version
  [[ $rc == 0 && $(cat "$work/out") == "$program $version" ]] ||
    fail "$program --version: exit $rc, '$(cat "$work/out" "$work/err")'"
  for help in --help -h; do
    run "$bin/$program" "$help"
    [[ $rc == 0 && -s $work/out && ! -s $work/err ]] || fail "$program $help: exit $rc"
    grep -qi "^usage: $program" "$work/out" || fail "$program $help: no usage line"
  done
  cp "$work/out" "$work/help"
  grep -q -- '--version' "$work/help" || fail "$program --help does not list --version"
  page=$man/$program.1
  if [[ ! -s $page ]]; then
    fail "no manual page $page"
  else
    MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" >"$work/page.txt" 2>"$work/page.err"
    [[ $? == 0 && -s $work/page.txt && ! -s $work/page.err ]] ||
      fail "man -l $page: $(head -3 "$work/page.err")"
    grep -q "$version" "$work/page.txt" || fail "$page does not name the version $version"
    for option in $(grep -oE -- '--[a-z][a-z-]+' "$work/help" | sort -u); do
      grep -qF -- "$option" "$work/page.txt" || fail "$page does not describe $option, which --help lists"
    done
  fi
  if [[ $program != tikarem ]]; then
    run "$bin/$program" --no-such-option
    [[ $rc == 2 ]] || fail "$program --no-such-option: exit $rc, not 2"
    listed_options >"$work/$program.options"
  else
    [[ -z $(listed_options) ]] || fail "tikarem lists options without a check: $(listed_options | xargs)"
  fi
done

# tikarem-render: option, value, what else the option needs. Each is run as
# --name=value and as --name value, its events compared.
click=$data/click.MDI
render_rows=(
  "--tempo|140|"
  "--follow-tempo||"
  "--loops|1|"
  "--transpose|3|"
  "--endless||--duration 3000"
  "--duration|3000|--endless"
  "--count-in|1|"
  "--trainer|120:20:1:240|--endless --duration 5000"
  "--mute|1:1|--endless --duration 5000"
  "--part-volume|drums=50|"
  "--mute-part|drums|"
  "--click|claves|"
  "--events|EVENTS|"
  "--wav|WAV|"
  "--midi|MIDI|"
  "--practice||--midi $work/practice.mid"
)
checked=()
for row in "${render_rows[@]}"; do
  IFS='|' read -r option value extra <<<"$row"
  checked+=("$option")
  read -ra more <<<"$extra"
  if [[ -z $value ]]; then
    run "$bin/tikarem-render" "$click" "$option" "${more[@]}" --events "$work/a.txt"
    [[ $rc == 0 ]] || fail "tikarem-render $option: exit $rc: $(cat "$work/err")"
    run "$bin/tikarem-render" "$click" "$option=yes" "${more[@]}"
    [[ $rc == 2 ]] && grep -q -- "$option takes no value" "$work/err" ||
      fail "tikarem-render $option=yes: exit $rc, not refused"
    continue
  fi
  for form in joined separate; do
    out=$work/$form
    rm -f "$out"
    case $value in
      EVENTS | WAV | MIDI) option_value=$out ;;
      *) option_value=$value ;;
    esac
    output=()
    [[ $value == EVENTS || $value == WAV || $value == MIDI ]] || output=(--events "$out")
    if [[ $form == joined ]]; then
      run "$bin/tikarem-render" "$click" "$option=$option_value" "${more[@]}" "${output[@]}"
    else
      run "$bin/tikarem-render" "$click" "$option" "$option_value" "${more[@]}" "${output[@]}"
    fi
    if [[ $value == WAV ]] && grep -q SoundFont "$work/err"; then
      echo "no SoundFont here: --wav is checked for its parsing only" >&2
      touch "$out"
      continue
    fi
    [[ $rc == 0 && -s $out ]] || fail "tikarem-render $option ($form): exit $rc: $(cat "$work/err")"
  done
  cmp -s "$work/joined" "$work/separate" || fail "tikarem-render $option=$value differs from $option $value"
done

# A value that is refused is refused in both forms.
for args in "--tempo=0" "--tempo 0" "--count-in=3" "--trainer=80:5:2" "--mute=0:1" "--tempo=" "--events=" \
  "--part-volume=drums=500" "--mute-part=kazoo" "--click=banjo"; do
  read -ra words <<<"$args"
  run "$bin/tikarem-render" "$click" "${words[@]}"
  [[ $rc == 2 ]] || fail "tikarem-render $args: exit $rc, not 2"
done

# tikarem-play: every play is sent to a port that does not exist, so that no
# sound is made; reaching that error shows the options were taken.
play_rows=(
  "--port|no-such-port|"
  "--device|99|"
  "--connect|synth:midi_in|"
  "--clock||"
  "--clock-port||"
  "--clock-connect|drums:midi_in|"
  "--tempo|140|"
  "--follow-tempo||"
  "--loops|1|"
  "--transpose|3|"
  "--endless||"
  "--duration|1000|"
  "--count-in|2|"
  "--trainer|120:20:1:240|"
  "--mute|1:1|"
  "--part-volume|bass=50|"
  "--mute-part|bass|"
  "--click|cowbell|"
  "--list-ports||"
)
for row in "${play_rows[@]}"; do
  IFS='|' read -r option value extra <<<"$row"
  checked+=("$option")
  target=(--port no-such-port)
  expected="tikarem-play: no MIDI port named 'no-such-port' (see --list-ports)"
  [[ $option == --port ]] && target=()
  if [[ $option == --device ]]; then
    target=()
    expected="tikarem-play: no device 99 (see --list-ports)"
  fi
  if [[ $option == --list-ports ]]; then
    run "$bin/tikarem-play" --list-ports
    [[ $rc == 0 ]] || fail "tikarem-play --list-ports: exit $rc"
    run "$bin/tikarem-play" --list-ports=yes
    [[ $rc == 2 ]] || fail "tikarem-play --list-ports=yes: exit $rc, not 2"
    continue
  fi
  if [[ -z $value ]]; then
    run "$bin/tikarem-play" "$click" "$option" "${target[@]}"
    [[ $rc == 1 && $(cat "$work/err") == "$expected" ]] ||
      fail "tikarem-play $option: exit $rc: $(cat "$work/err")"
    run "$bin/tikarem-play" "$click" "$option=yes" "${target[@]}"
    [[ $rc == 2 ]] || fail "tikarem-play $option=yes: exit $rc, not 2"
    continue
  fi
  for form in "$option=$value" "$option $value"; do
    read -ra words <<<"$form"
    run "$bin/tikarem-play" "$click" "${words[@]}" "${target[@]}"
    [[ $rc == 1 && $(cat "$work/err") == "$expected" ]] ||
      fail "tikarem-play $form: exit $rc: $(cat "$work/err")"
  done
done
for args in "--count-in=3" "--trainer=80:0:2:100" "--mute=2" "--tempo=fast" "--port=" "--connect=" "--clock-connect=" \
  "--click=banjo"; do
  run "$bin/tikarem-play" "$click" "$args"
  [[ $rc == 2 ]] || fail "tikarem-play $args: exit $rc, not 2"
done

# Every option that --help lists has been through a row above.
for program in tikarem-render tikarem-play; do
  while read -r option; do
    [[ " ${checked[*]} " == *" $option "* ]] || fail "$program --help lists $option, which no row checks"
  done <"$work/$program.options"
done

((failures == 0)) || exit 1
echo "all command lines answered as they should"
