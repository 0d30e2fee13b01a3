#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as BUILD_DIR).
# Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
werror=OFF
[[ -n ${CI:-} ]] && werror=ON
cmake -S . -B "$build" -G Ninja -DTIKAREM_WERROR=$werror "$@"
cmake --build "$build" --parallel "${JOBS:-2}" ${TARGET:+--target "$TARGET"}
