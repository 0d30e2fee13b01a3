#!/usr/bin/env bash
# Reads Manual.pdf back: A4 pages, the chapters a musician looks for, a
# contents list whose page numbers lead to the chapters, the pictures of the
# window, the program's version.
#
#   manual_test.sh MANUAL.pdf VERSION
set -euo pipefail
pdf=$1 version=$2
fail() { echo "manual: $*" >&2; exit 1; }
work_pages=$(mktemp -d)
trap 'rm -rf "$work_pages"' EXIT

[[ -s $pdf ]] || fail "no $pdf"
[[ $(head -c 5 "$pdf") == "%PDF-" ]] || fail "$pdf is no PDF"

info=$(pdfinfo "$pdf")
pages=$(awk '/^Pages:/ {print $2}' <<<"$info")
((pages >= 15)) || fail "only $pages pages"
grep -Eq '^Page size: +595(\.[0-9]+)? x 842(\.[0-9]+)? pts \(A4\)' <<<"$info" || fail "not A4: $(grep '^Page size' <<<"$info")"
grep -q '^Title: *Tikarem manual' <<<"$info" || fail "no title"

text=$(pdftotext -layout "$pdf" -)
grep -q "version $version" <<<"$text" || fail "no version $version on the title page"

chapters=(
  "What Tikarem is for"
  "Installing and starting"
  "The window at a glance"
  "Choosing an example"
  "The bundled library"
  "Playing"
  "Songs: tempo, loop and key"
  "Adding examples by dropping files"
  "Writing your own examples"
  "Sound: MIDI output and SoundFont"
  "Translating the window"
  "The settings file"
  "Bouncing a practice track"
  "Playing from a terminal"
)
sections=(
  "The keyboard"
  "How the files are named and numbered"
  "The compact layout"
  "The long layout"
  "A complete German texts file"
  "Choosing the MIDI output"
  "Choosing a SoundFont"
  "Where Tikarem keeps your examples and settings"
  "Drum grooves"
  "PulseAudio, PipeWire and JACK"
)
contents=$(pdftotext -layout -f 2 -l 2 "$pdf" -)
for heading in "${chapters[@]}" "${sections[@]}"; do
  # The contents list it with a page number ...
  page=$(grep -E "^ *$(sed 's/[][().*^$]/\\&/g' <<<"$heading") +[0-9]+$" <<<"$contents" | awk '{print $NF}' | head -1)
  [[ -n $page ]] || fail "the contents do not list '$heading'"
  # ... and the heading stands on that page, on a line of its own.
  pdftotext -layout -f "$page" -l "$page" "$pdf" - | grep -Eq "^ *$(sed 's/[][().*^$]/\\&/g' <<<"$heading") *$" ||
    fail "'$heading' is not on page $page, where the contents say"
done

# The contents fit on page 2: page 3 lists none of them.
quote() { sed 's/[][().*^$+?|{}\\]/\\&/g' <<<"$1"; }
listed=()
while IFS= read -r line; do
  listed+=("$line")
done < <(pdftotext -layout -f 2 -l 2 "$pdf" - | grep -E '[^ ] +[0-9]+$' | sed -E 's/ +[0-9]+$//; s/^ +//')
((${#listed[@]} >= ${#chapters[@]} + ${#sections[@]})) || fail "page 2 lists only ${#listed[@]} headings"
for heading in "${listed[@]}"; do
  pdftotext -layout -f 3 -l 3 "$pdf" - | grep -Eq "^ *$(quote "$heading") +[0-9]+$" &&
    fail "the contents spill onto page 3 ('$heading')"
done
# Each heading stands, as a line of its own, on one page after the contents
# and on no other (a search in the PDF finds it once, where it is seen).
for ((page = 3; page <= pages; page++)); do
  pdftotext -layout -f "$page" -l "$page" "$pdf" "$work_pages/$page.txt"
done
for heading in "${listed[@]}"; do
  found=$(grep -lxE " *$(quote "$heading") *" "$work_pages"/*.txt | wc -l)
  ((found == 1)) || fail "'$heading' stands on $found pages, not on one"
done

# The outline (bookmarks) holds every chapter at the top and its sections
# below it, each leading to its page; each line of the contents is a link to
# the page it names. Read back by poppler, an independent reader.
pdftohtml -xml -i -stdout "$pdf" >"$work_pages/manual.xml" || fail "pdftohtml cannot read $pdf"
python3 - "$work_pages/manual.xml" "${chapters[@]}" -- "${sections[@]}" <<'PY' || fail "the outline or the contents' links are wrong"
import html, re, sys
xml = open(sys.argv[1], encoding="utf-8", errors="replace").read()
split = sys.argv.index("--")
chapters, sections = set(sys.argv[2:split]), set(sys.argv[split + 1:])
pages = re.split(r'<page number="', xml)
contents = pages[2] if len(pages) > 2 else ""
listed = []  # title, page, from the contents' lines and their links
for line in re.findall(r'<text [^>]*>(.*?)</text>', contents):
    link = re.match(r'<a href="[^"#]*#(\d+)">(.*)</a>$', line)
    text = html.unescape(re.sub(r'<[^>]+>', '', line)).strip()
    # A title's link; the page numbers' links are the same again.
    if link and text and not text.isdigit():
        listed.append((text, int(link.group(1))))
outline = xml[xml.find("<outline>"):]
depth, items = 0, []
for token in re.findall(r'<outline>|</outline>|<item page="\d+">.*?</item>', outline):
    if token == "<outline>":
        depth += 1
    elif token == "</outline>":
        depth -= 1
    else:
        page, title = re.match(r'<item page="(\d+)">(.*?)</item>', token).groups()
        items.append((html.unescape(title), int(page), depth))
if len(listed) < len(chapters) + len(sections):
    sys.exit(f"only {len(listed)} links in the contents")
if [(t, p) for t, p, _ in items] != listed:
    sys.exit(f"outline {items[:5]}... is not the contents {listed[:5]}...")
for title, page, depth in items:
    if title in chapters and depth != 1 or title in sections and depth != 2:
        sys.exit(f"'{title}' stands at depth {depth} of the outline")
print(f"manual: {len(items)} bookmarks and links")
PY

# What a musician needs to find in the text.
for phrase in "space bar" "Tikarem.ini" "Tikarem.cfd" "TONART=\"Tonart\"" "WRONGFILE=" "s05_Ballad.MDI" \
  "<EXAMPLES NAME=" "<NOTE TICKER=" "tikarem-render" "cmake --install build --prefix ~/.local" \
  "Rhythm/AABA" "Bembe/6-8" \
  ".local/share/tikarem" "tikarem-play --list-ports" "--count-in BARS" "--trainer" \
  "--mute PLAY:SILENT" "pw-jack" "No sound at all" "libjack" "libpulse" "cpack -G DEB" "F1"; do
  grep -qF -- "$phrase" <<<"$text" || fail "the text lacks '$phrase'"
done

# The pictures of the whole window (at least its size in pixels): five states.
images=$(pdfimages -list "$pdf" | awk 'NR > 2 && $4 >= 610 && $5 >= 544' | wc -l)
((images >= 6)) || fail "only $images pictures of the window"
echo "manual: $pages pages, ${#chapters[@]} chapters found where the contents say, $images pictures"
