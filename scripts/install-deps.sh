#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Does nothing when all of them are there; runs apt-get update only when
# something is missing.
set -euo pipefail

packages=(
  g++ clang clang-format cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libfontconfig-dev
  libfluidsynth-dev libpulse-dev libasound2-dev timgm6mb-soundfont
  # Compressed (version 3) SoundFonts that the tests make.
  libvorbis-dev
  # A PulseAudio server for the test of the built-in synthesizer's stream
  # (a private one with a null sink; nothing is played aloud).
  pulseaudio
  librtmidi-dev
  # JACK: the library the ports are played through, and a server for the port
  # tests and benchmarks. jackd1 and its libjack-dev, because on Debian 12
  # jackd2's libraries take librtmidi-dev away.
  libjack-dev jackd1
  fonts-liberation2
  libgtest-dev libgmock-dev libbenchmark-dev
  libclang-rt-14-dev
  xvfb xauth xdotool libxcb1-dev x11-apps imagemagick tesseract-ocr tesseract-ocr-eng
  python3
  poppler-utils appstream desktop-file-utils
  # Standard MIDI Files are read and written with libsmf (plain C, so the
  # import stays free of Qt and its fuzz target builds without it).
  libsmf-dev
  # The MIME type of example files, asked as a desktop asks it (xdg-mime
  # through GIO, which weighs the globs), and FluidSynth's own MIDI file
  # player, which checks exported MIDI files.
  xdg-utils libglib2.0-bin shared-mime-info fluidsynth
  # Checking the .deb that cpack makes, and its manual pages.
  lintian man-db file
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
((${#missing[@]} == 0)) && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
