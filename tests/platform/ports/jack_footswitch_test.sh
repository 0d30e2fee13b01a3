#!/usr/bin/env bash
# Runs jack_footswitch beside a private JACK server (scripts/with-jackd.sh),
# in a fresh folder with the click example, on the offscreen platform.
#
#   jack_footswitch_test.sh JACK_FOOTSWITCH FIXTURE_FOLDER WORK_FOLDER
set -euo pipefail
program=$1 fixture=$2 work=$3
rm -rf "$work"
mkdir -p "$work/Clicks"
cp "$fixture/C01_Click.MDI" "$work/Clicks/"
here=$(cd "$(dirname "$0")" && pwd)
# Qt and fontconfig keep caches until exit, which LeakSanitizer would report.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
QT_QPA_PLATFORM=offscreen exec timeout --kill-after=10 100 "$here/../../../scripts/with-jackd.sh" "$program" "$work"
