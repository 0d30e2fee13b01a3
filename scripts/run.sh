#!/usr/bin/env bash
# Installs what is needed, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [[ -x build/bin/tikarem ]]; then
  exec build/bin/tikarem
fi
echo "The main window is not built yet; showing the skinned controls (tikarem-gallery) instead."
exec build/bin/tikarem-gallery
