#!/usr/bin/env bash
# Tikarem installed like a Linux program: `cmake --install` into a temporary
# prefix must lay out the programs, the bundled examples, the manual, the
# about page, the menu entry, the icons and the AppStream metadata. The
# installed tikarem, started under Xvfb with a fresh home (XDG_DATA_HOME
# unset), must seed ~/.local/share/tikarem with the bundled examples, play
# (Drum, load button 1, Start: a beat lamp lights), close with exit status 0
# and write its settings there, and never write into the prefix.
#
# Then the prefix ~/.local, whose share/tikarem is the user's folder itself:
# install, start once, edit one example in the user's folder, delete
# another, add one; install again and uninstall (xargs rm on the install
# manifest): the user's own files are byte-identical to before the second
# install, and --help no longer names the folder as copied from itself.
#
#   install_test.sh BUILD_DIR WORK_FOLDER VERSION
set -euo pipefail
build=$1 work=$2 version=$3
prefix=$work/prefix home=$work/home
user=$home/.local/share/tikarem
fail() { echo "install: $*" >&2; exit 1; }

if [[ -z ${INSTALL_INNER:-} ]]; then
  rm -rf "$work"
  mkdir -p "$work" "$home"
  cmake --install "$build" --prefix "$prefix" >"$work/install.log"

  # The layout.
  expected=(
    bin/tikarem bin/tikarem-render bin/tikarem-play
    share/tikarem/Manual.pdf share/tikarem/about.html
    share/applications/org.tikarem.tikarem.desktop
    share/doc/tikarem/screenshots/window-drum.png share/doc/tikarem/screenshots/window-song.png
    share/man/man1/tikarem-play.1.gz share/bash-completion/completions/tikarem-play
    share/metainfo/org.tikarem.tikarem.metainfo.xml
  )
  for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/tikarem.png")
  done
  for file in "${expected[@]}"; do
    [[ -s $prefix/$file ]] || fail "no $file in the prefix"
  done
  [[ -x $prefix/bin/tikarem && -x $prefix/bin/tikarem-render && -x $prefix/bin/tikarem-play ]] || fail "the programs are not executable"
  for kind in Clicks Drums Songs; do
    ls "$prefix/share/tikarem/examples/$kind/"*.MDI >/dev/null 2>&1 || fail "no bundled $kind examples"
  done
  grep -q "Version $version" "$prefix/share/tikarem/about.html" || fail "the about page lacks the version"
  grep -q '@' "$prefix/share/tikarem/about.html" && fail "the about page has an unfilled place holder"
  if command -v desktop-file-validate >/dev/null; then
    # Clean: no error, no warning and no hint.
    issues=$(desktop-file-validate "$prefix/share/applications/org.tikarem.tikarem.desktop" 2>&1 || true)
    [[ -z $issues ]] || fail "the desktop entry does not validate: $issues"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.tikarem.tikarem.metainfo.xml" \
      >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log"; fail "the AppStream metadata does not validate"; }
    # Clean: nothing said but the success (pedantic notes included).
    grep -vE '^(✔ )?Validation was successful' "$work/appstream.log" | grep -q . &&
      { cat "$work/appstream.log"; fail "the AppStream metadata validates with remarks"; }
    for tag in '<url type="homepage">https://' '<screenshot type="default">' \
      '<launchable type="desktop-id">org.tikarem.tikarem.desktop</launchable>'; do
      grep -qF "$tag" "$prefix/share/metainfo/org.tikarem.tikarem.metainfo.xml" || fail "the metadata lacks $tag"
    done
  fi

  # The example files' own type, above the image type of the same extension:
  # the installed package file, built into a database of its own, as the
  # desktop asks it (xdg-mime). The desktop entry takes files of that type
  # and MIDI files.
  [[ -s $prefix/share/mime/packages/tikarem.xml ]] || fail "no MIME package file in the prefix"
  mkdir -p "$work/mime/mime/packages"
  cp "$prefix/share/mime/packages/tikarem.xml" "$work/mime/mime/packages/"
  update-mime-database "$work/mime/mime"
  # GIO answers for xdg-mime as on a GNOME desktop; it weighs the globs as
  # desktops do (the generic answer, Perl's mimetype, ignores weights). A
  # copy without the extension is known by its first line.
  cp "$prefix/share/tikarem/examples/Songs/S01_Blues_F.MDI" "$work/blues"
  for example in "$prefix/share/tikarem/examples/Drums/D01_Rock.MDI" \
    "$prefix/share/tikarem/examples/Clicks/C05_6_8.MDI" "$work/blues"; do
    type=$(XDG_CURRENT_DESKTOP=GNOME XDG_DATA_DIRS="$work/mime:/usr/share" xdg-mime query filetype "$example")
    [[ $type == application/x-tikarem-example* ]] || fail "xdg-mime takes $example for '$type'"
  done
  grep -qx 'Exec=tikarem %F' "$prefix/share/applications/org.tikarem.tikarem.desktop" || fail "the desktop entry takes no files"
  grep -qx 'MimeType=application/x-tikarem-example;audio/midi;' "$prefix/share/applications/org.tikarem.tikarem.desktop" ||
    fail "the desktop entry names no types"

  # --version and --help answer without a display, and create nothing.
  answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$home" "$prefix/bin/tikarem" --version)
  [[ $answer == "tikarem $version" ]] || fail "--version says '$answer'"
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$home" "$prefix/bin/tikarem" --help)
  grep -qF "$user" <<<"$help" || fail "--help does not name the user's folder: $help"
  grep -qF "$prefix/share/tikarem/Manual.pdf" <<<"$help" || fail "--help does not name the manual: $help"
  [[ -z $(ls -A "$home") ]] || fail "--help or --version wrote into the home folder"

  find "$prefix" -printf '%P %s\n' | sort >"$work/prefix-before.txt"
  INSTALL_INNER=1 "$(dirname "$0")/../../scripts/with-xvfb.sh" -s "-screen 0 800x600x24" "$0" "$build" "$work" "$version"
  find "$prefix" -printf '%P %s\n' | sort >"$work/prefix-after.txt"
  diff "$work/prefix-before.txt" "$work/prefix-after.txt" || fail "the program wrote into its prefix"

  # The prefix ~/.local of a second user.
  local_home=$work/local-home
  local_prefix=$local_home/.local
  local_user=$local_prefix/share/tikarem
  mkdir -p "$local_home"
  cmake --install "$build" --prefix "$local_prefix" >>"$work/install.log"
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$local_home" "$local_prefix/bin/tikarem" --help)
  grep -qF "copied from $local_user/examples " <<<"$help" || fail "--help with the prefix ~/.local: $help"
  INSTALL_INNER=2 "$(dirname "$0")/../../scripts/with-xvfb.sh" -s "-screen 0 800x600x24" "$0" "$build" "$work" "$version"
  edited=$(ls "$local_user/Drums/"*.MDI | head -1)
  deleted=$(ls "$local_user/Clicks/"*.MDI | head -1)
  echo "; changed by the user" >>"$edited"
  rm "$deleted"
  cp "$edited" "$local_user/Songs/S39_Mine.MDI"
  # The user's own files: all but what the install puts there.
  users_files() {
    (cd "$local_user" && find . -mindepth 1 \( -path ./examples -o -path ./Manual.pdf -o -path ./about.html \) -prune \
      -o -printf '%p %y %s\n' | sort && find . -mindepth 1 \( -path ./examples -o -path ./Manual.pdf \
      -o -path ./about.html \) -prune -o -type f -print0 | sort -z | xargs -0 sha256sum)
  }
  users_files >"$work/user-before.txt"
  cmake --install "$build" --prefix "$local_prefix" >>"$work/install.log"
  xargs rm -f <"$build/install_manifest.txt"
  users_files >"$work/user-after.txt"
  diff "$work/user-before.txt" "$work/user-after.txt" ||
    fail "installing again and uninstalling changed the user's folder $local_user"
  [[ ! -e $deleted ]] || fail "a deleted example came back"
  [[ ! -e $local_user/examples/Drums/$(basename "$edited") ]] || fail "the uninstall left a bundled example"
  echo "install: passed"
  exit 0
fi

if [[ $INSTALL_INNER == 2 ]]; then
  # Start once with the prefix ~/.local, then close as a desktop would (SIGTERM).
  export HOME=$work/local-home
  unset XDG_DATA_HOME
  export ASAN_OPTIONS=detect_leaks=0
  "$HOME/.local/bin/tikarem" 2>"$work/stderr-local.txt" &
  pid=$!
  xdotool search --sync --onlyvisible --name '^Tikarem$' >/dev/null
  kill -TERM $pid
  status=0
  wait $pid || status=$?
  [[ $status == 0 ]] || { cat "$work/stderr-local.txt"; fail "exit status $status with the prefix ~/.local"; }
  for kind in Clicks Drums Songs; do
    diff -r "$HOME/.local/share/tikarem/examples/$kind" "$HOME/.local/share/tikarem/$kind" ||
      fail "the user's $kind are not a copy of the bundled examples with the prefix ~/.local"
  done
  exit 0
fi

# Under Xvfb, as a user with a fresh home.
export HOME=$home
unset XDG_DATA_HOME
export ASAN_OPTIONS=detect_leaks=0 # Qt and fontconfig keep caches until exit
"$prefix/bin/tikarem" 2>"$work/stderr.txt" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

window=$(xdotool search --sync --onlyvisible --name '^Tikarem$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y
xdotool windowfocus --sync "$window" || true

# The first start seeded the user's folder with copies of the bundled examples.
for kind in Clicks Drums Songs; do
  diff -r "$prefix/share/tikarem/examples/$kind" "$user/$kind" || fail "$user/$kind is not a copy of the bundled examples"
done

click() { # client x, y
  xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1
  sleep 0.3
}
lit_lamps() { # how many of the sixteen lamps show red or blue in screenshot $1
  local n=0
  for lamp in $(seq 0 15); do
    case $(convert "$1" -format "%[pixel:p{$((X + 162 + 27 * lamp + 11)),$((Y + 176))}]" info:) in
      "srgb(242,6,0)" | "srgb(17,120,196)") n=$((n + 1)) ;;
    esac
  done
  echo $n
}

click 32 367  # DrumBttn
click 352 321 # LoadBttn1
click 549 222 # StartBtn
lit=0
for attempt in $(seq 1 20); do
  sleep 0.15
  import -window root "$work/playing.png"
  lit=$(lit_lamps "$work/playing.png")
  ((lit == 1)) && break
done
[[ $lit == 1 ]] || fail "no beat lamp lit while playing (the Drum example from the user's folder)"

click 36 36 # CloseBttn
status=0
wait $pid || status=$?
trap - EXIT
[[ $status == 0 ]] || { cat "$work/stderr.txt"; fail "exit status $status"; }
[[ -s $user/Tikarem.cfd ]] || fail "no settings file written in $user"
echo "install: seeded $user, played, settings written there"
