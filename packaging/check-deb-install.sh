#!/usr/bin/env bash
# Installs the .deb into a fresh Debian 12 made with debootstrap, as a user
# would with `apt-get install ./tikarem_*.deb`, and checks there that the
# three programs run: each names its version, tikarem-render turns a bundled
# example into a WAV that is not silent, tikarem-play says why it has no
# sound (a chroot has none), the window comes up under Xvfb. Then lintian
# checks the package and hardening-check the installed programs. Slow (a
# whole system is downloaded), so not part of the tests; run it as root
# before a release:
#
#   packaging/check-deb-install.sh [--keep] BUILD_FOLDER [ROOT_FOLDER]
#
# BUILD_FOLDER is a finished build (cpack -G DEB runs there). ROOT_FOLDER,
# a new empty folder for the Debian system, is removed at the end unless
# --keep is given. MIRROR chooses the Debian mirror.
set -euo pipefail
keep=0
if [[ ${1:-} == --keep ]]; then
  keep=1
  shift
fi
(($# >= 1)) || {
  sed -n '2,15p' "$0"
  exit 2
}
build=$(realpath "$1")
root=${2:-$(mktemp -d "${TMPDIR:-/tmp}/tikarem-debian.XXXXXX")}
mirror=${MIRROR:-http://deb.debian.org/debian}
[[ $(id -u) == 0 ]] || {
  echo "debootstrap and chroot need root" >&2
  exit 2
}
for tool in debootstrap cpack lintian; do
  command -v "$tool" >/dev/null || {
    echo "$tool is missing (apt-get install debootstrap cmake lintian)" >&2
    exit 2
  }
done
if [[ -e $root && -n $(ls -A "$root") ]]; then
  echo "$root is not empty: give a new folder" >&2
  exit 2
fi
mkdir -p "$root"
root=$(realpath "$root")

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || umount -l "${mounted[i]}" || true; done
  if ((keep)); then
    echo "the Debian system stays in $root"
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
step() { echo "== $*"; }

step "cpack -G DEB in $build"
out=$(mktemp -d)
(cd "$build" && cpack -G DEB -B "$out") >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log"
  exit 1
}
debs=("$out"/tikarem_*.deb)
deb=${debs[0]}
[[ -s $deb ]] || {
  echo "cpack made no .deb" >&2
  exit 1
}
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

step "debootstrap bookworm into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$out/debootstrap.log" 2>&1 || {
  tail -20 "$out/debootstrap.log"
  exit 1
}
for fs in proc sys dev; do
  mount --bind "/$fs" "$root/$fs"
  mounted+=("$root/$fs")
done
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
inside() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

step "apt-get install ./$(basename "$deb") (with xvfb, xauth and xdotool to start the window)"
inside apt-get update >"$out/apt.log" 2>&1
if ! DEBIAN_FRONTEND=noninteractive inside apt-get install -y --no-install-recommends \
  "./tmp/$(basename "$deb")" xvfb xauth xdotool >>"$out/apt.log" 2>&1; then
  tail -30 "$out/apt.log"
  exit 1
fi
grep -E '^(Setting up tikarem|Need to get)' "$out/apt.log" || true

step "the programs"
version=$(dpkg-deb --field "$deb" Version)
for program in tikarem tikarem-render tikarem-play; do
  answer=$(inside env QT_QPA_PLATFORM=offscreen "$program" --version 2>&1) || true
  echo "$program --version: $answer"
  [[ $answer == "$program $version" ]] || fail "$program --version says '$answer'"
done

example=$(inside sh -c 'ls /usr/share/tikarem/examples/Drums/*.MDI | head -1')
if inside tikarem-render "$example" --wav /tmp/render.wav >"$out/render.log" 2>&1; then
  # Not silent: some sample in the WAV's data is far from zero.
  peak=$(od -An -t d2 -v -j 44 "$root/tmp/render.wav" | tr -s ' ' '\n' | grep -v '^$' |
    awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }')
  echo "tikarem-render $example: $(stat -c %s "$root/tmp/render.wav") bytes, peak $peak"
  ((peak > 1000)) || fail "the rendered WAV is silent (peak $peak)"
else
  cat "$out/render.log"
  fail "tikarem-render failed"
fi

# tikarem-play with no sound server: it must say why it cannot play, not crash.
status=0
inside timeout 10 tikarem-play "$example" --endless --duration 1000 >"$out/play.log" 2>&1 || status=$?
echo "tikarem-play without a sound server: exit $status: $(grep '^tikarem-play' "$out/play.log" | head -1)"
((status == 0 || status == 1)) || fail "tikarem-play ended with $status"

# The window: started under Xvfb with a fresh home, on screen after 4 s
# (xdotool finds it by its title) and still up when it is told to end.
inside sh -c 'mkdir -p /tmp/home && HOME=/tmp/home xvfb-run -a sh -c "
  tikarem & sleep 4
  xdotool search --onlyvisible --name ^Tikarem\$ getwindowname || echo no window
  kill -0 \$! && echo still running; kill \$!; wait"' >"$out/window.log" 2>&1 || true
echo "tikarem under xvfb-run: $(grep -E '^(Tikarem|no window|still running)' "$out/window.log" | tr '\n' ' ')"
grep -qx Tikarem "$out/window.log" && grep -qx 'still running' "$out/window.log" || {
  cat "$out/window.log"
  fail "the window did not come up"
}
inside test -d /tmp/home/.local/share/tikarem/Drums || fail "the first start made no examples folder in the home"

step "lintian"
lintian --tag-display-limit 0 "$deb" >"$out/lintian.txt" 2>&1 || true
cat "$out/lintian.txt"
grep -q '^E: ' "$out/lintian.txt" && fail "lintian finds errors"

if command -v hardening-check >/dev/null; then
  step "hardening-check of the installed programs"
  # Control-flow protection cannot show: Debian 12's C start files lack
  # it, and the linker keeps it only when every part has it.
  for program in tikarem tikarem-render tikarem-play; do
    hardening-check --nocfprotection "$root/usr/bin/$program" || fail "$program lacks hardening"
  done
fi

rm -rf "$out"
((failures == 0)) || exit 1
echo "installed and checked: passed"
