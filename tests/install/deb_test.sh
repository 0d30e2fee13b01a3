#!/usr/bin/env bash
# The .deb: made with cpack from the build, its control fields and contents
# read back with dpkg-deb, unpacked into a throwaway root where its programs
# answer, and checked by lintian, which must find no error (its warnings are
# printed).
#
# A hardened build (HARDENED=yes: optimised, no sanitizer) must show its
# hardening in the packaged programs.
#
#   deb_test.sh BUILD_FOLDER WORK_FOLDER VERSION [HARDENED]
set -euo pipefail
build=$1 work=$2 version=$3 hardened=${4:-no}
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
arch=$(dpkg --print-architecture)
deb=$work/out/tikarem_${version}_${arch}.deb
[[ -s $deb ]] || { ls "$work/out"; echo "FAIL: no $deb"; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == tikarem ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Section) == sound ]] || fail "Section: $(field Section)"
[[ $(field Maintainer) == "The Tikarem developers <"*">" ]] || fail "Maintainer: $(field Maintainer)"
depends=$(field Depends)
echo "Depends: $depends"
# From dpkg-shlibdeps: the libraries the programs are linked against; and
# FluidSynth and PulseAudio, which they load when first used, named by the build.
for library in libfluidsynth libqt6widgets6 libjack libpulse libstdc++6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library"
done
for package in timgm6mb-soundfont fonts-liberation2; do
  grep -q "$package" <<<"$depends" || fail "Depends lacks $package"
done

dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents.txt"
for file in /usr/bin/tikarem /usr/bin/tikarem-render /usr/bin/tikarem-play \
  /usr/share/applications/org.tikarem.tikarem.desktop /usr/share/metainfo/org.tikarem.tikarem.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/tikarem.svg /usr/share/icons/hicolor/48x48/apps/tikarem.png \
  /usr/share/man/man1/tikarem.1.gz /usr/share/man/man1/tikarem-render.1.gz /usr/share/man/man1/tikarem-play.1.gz \
  /usr/share/bash-completion/completions/tikarem /usr/share/bash-completion/completions/tikarem-render \
  /usr/share/bash-completion/completions/tikarem-play /usr/share/doc/tikarem/NEWS.gz \
  /usr/share/doc/tikarem/changelog.gz /usr/share/doc/tikarem/copyright /usr/share/tikarem/Manual.pdf \
  /usr/share/tikarem/about.html /usr/share/tikarem/examples/Clicks/C01_4_4.MDI \
  /usr/share/doc/tikarem/screenshots/window-drum.png; do
  grep -qxF "$file" "$work/contents.txt" || fail "the package lacks $file"
done
grep -v '^/usr/' "$work/contents.txt" | grep -vx '/' | grep -q . && fail "files outside /usr: $(grep -v '^/usr/' "$work/contents.txt" | head -3)"

# Unpacked into a throwaway root, the programs run and name their version.
dpkg-deb -x "$deb" "$work/root"
for program in tikarem tikarem-render tikarem-play; do
  answer=$(env -u DISPLAY QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/$program" --version 2>&1) || true
  [[ $answer == "$program $version" ]] || fail "$program --version from the package says '$answer'"
done
file "$work/root/usr/bin/tikarem" | grep -q 'stripped' && ! file "$work/root/usr/bin/tikarem" | grep -q 'not stripped' ||
  fail "the programs are not stripped"

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 --display-info "$deb" >"$work/lintian.txt" 2>&1 || true
  echo "lintian:"
  cat "$work/lintian.txt"
  grep -q '^E: ' "$work/lintian.txt" && fail "lintian finds errors"
  # PIE, read-only relocations bound at start, glibc's checked functions.
  [[ $hardened == yes ]] && grep 'hardening-no-' "$work/lintian.txt" && fail "lintian misses hardening"
else
  fail "lintian is not installed (scripts/install-deps.sh installs it)"
fi

# What lintian does not look at: the stack protector's check.
if [[ $hardened == yes ]]; then
  for program in tikarem tikarem-render tikarem-play; do
    symbols=$(readelf --dyn-syms --wide "$work/root/usr/bin/$program")
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  done
fi

((failures == 0)) || exit 1
echo "deb: passed"
