#!/usr/bin/env bash
# scripts/check-includes.sh on a small made-up tree: a bare name of another
# folder's header (a sub-folder's too) and a platform header spelled from the top are refused,
# each with its line; the same tree with the lines written right passes; and
# the repository itself passes.
set -euo pipefail
source_dir=$1
check=$source_dir/scripts/check-includes.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$work"
mkdir -p engine ui/core platform/synth platform/devices tests/support
printf '#pragma once\n' > engine/player.h
printf '#pragma once\n' > ui/core/tap.h
printf '#pragma once\n' > platform/synth/stream.h
printf '#pragma once\n' > tests/support/temp.h
printf '#include "player.h"\n#include <vector>\n#include "not_ours.h"\n' > engine/player.cpp
printf '#include "tap.h"\n#include "engine/player.h"\n' > ui/core/tap.cpp
printf '#include "synth/stream.h"\n#include "ui/core/tap.h"\n#include "tests/support/temp.h"\n' > platform/devices/list.cpp
"$check" "$work" >/dev/null || fail "a tree with every include right was refused"

printf '#include "player.h"\n#include "tap.h"\n' > ui/window.cpp
printf '#include "stream.h"\n#include "platform/synth/stream.h"\n' > platform/devices/wiring.cpp
if out=$("$check" "$work" 2>&1); then fail "bare names of other folders' headers passed"; fi
for want in 'ui/window.cpp:1: "player.h"' 'write "engine/player.h"' 'platform/devices/wiring.cpp:1: "stream.h"' \
            'ui/window.cpp:2: "tap.h"' 'write "ui/core/tap.h"' 'platform/devices/wiring.cpp:1: "stream.h"' \
            'write "synth/stream.h"' 'platform/devices/wiring.cpp:2: "platform/synth/stream.h"'; do
  grep -qF "$want" <<<"$out" || fail "the report lacks '$want': $out"
done
[[ $(grep -c ':[0-9]*: "' <<<"$out") -eq 4 ]] || fail "lines other than the four wrong ones were named: $out"

"$check" "$source_dir" >/dev/null || fail "the repository has bare includes of other folders' headers: $("$check" "$source_dir")"
echo "includes: bare and top-spelled platform includes refused with their lines, the right ones and the repository pass"
