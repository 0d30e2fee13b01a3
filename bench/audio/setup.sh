#!/usr/bin/env bash
# Installs what bench_audio needs beyond the build: a PulseAudio server (it
# starts a private one with a null sink). With --pipewire also PipeWire and
# its PulseAudio server, for bench_audio --server pipewire.
set -euo pipefail
packages=(pulseaudio pulseaudio-utils)
[[ ${1:-} == --pipewire ]] && packages+=(pipewire pipewire-pulse pipewire-bin wireplumber)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
