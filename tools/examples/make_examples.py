#!/usr/bin/env python3
"""Writes the bundled practice examples into data/Clicks, data/Drums and
data/Songs, from the descriptions in tikarem_examples/: clicks.py (meters and
sound sets), grooves.py (drum patterns) and songs.py with bands.py (chord
charts and the band that plays them).

    tools/examples/make_examples.py            # rewrite the files in data/
    tools/examples/make_examples.py --out DIR  # write them elsewhere
    tools/examples/make_examples.py --list     # what is in the library
    tools/examples/make_examples.py --manual   # rewrite the manual's library chapter
    tools/examples/make_examples.py --check-manual  # fail when that chapter is stale

Files of the three folders that the library no longer has are removed, so a
renamed example does not linger in its old slot. Only Python 3's standard
library is needed; the output is the same on every run.
"""
import argparse
import sys
from pathlib import Path

from tikarem_examples import clicks, grooves, mdi, practice, songs

DATA = Path(__file__).resolve().parents[2] / "data"
MANUAL = DATA / "manual" / "manual.html"
CHAPTER_START = "<!-- The library chapter, written by tools/examples/make_examples.py --manual -->"
CHAPTER_END = "<!-- End of the library chapter -->"


def library():
    """(folder, file name, example, layout) of every example."""
    for click in clicks.CLICKS:
        yield "Clicks", mdi.file_name("C", click.slot, click.caption), clicks.build(click), click.layout
    for entry in grooves.GROOVES:
        yield "Drums", mdi.file_name("D", entry.slot, entry.caption), grooves.build(entry), entry.layout
    for song in songs.SONGS:
        yield "Songs", mdi.file_name("S", song.slot, song.caption), songs.build(song), song.layout


def chapter():
    """The manual's chapter on the bundled library: every example with its
    meter, tempo and what it practises."""
    kinds = {"Clicks": ("C", "Clicks", "The Click kind"), "Drums": ("D", "Drum grooves", "The Drum kind"),
             "Songs": ("S", "Songs", "The Songs kind")}
    rows = {folder: [] for folder in kinds}
    for folder, name, example, _ in library():
        note = practice.PRACTISES.get(name[:3])
        if note is None:
            sys.exit(f"{name}: say in tikarem_examples/practice.py what it practises")
        rows[folder].append(f"<tr><td>{name[1:3]}</td><td>{mdi.window_caption(name)}</td>"
                            f"<td>{example.meter.text}</td><td>{example.tempo}</td><td>{note}</td></tr>")
    counts = {folder: len(r) for folder, r in rows.items()}
    lines = [CHAPTER_START, "<h1>The bundled library</h1>",
             f"<p>Tikarem comes with {counts['Clicks']} clicks, {counts['Drums']} drum grooves and "
             f"{counts['Songs']} song accompaniments. Clicks and grooves repeat until you stop them; a "
             "song has a count-in, a loop section and an ending. All of them sound equally loud through "
             "the built-in synthesizer with the default SoundFont, so switching from one to the next never jumps "
             "in level. The drummer plays with dynamics that follow the bar, lays the snare back where "
             "the style asks for it and swings less as the tempo rises; jazz grooves use the jazz kit and "
             "ballads the brushes where the SoundFont has them (another synthesizer plays its standard "
             "kit). The tempo is the one the example starts at, in quarter notes a minute.</p>"]
    for folder, (_, title, _) in kinds.items():
        lines.append(f"<h2>{title}</h2>")
        lines.append('<table class="grid" cellpadding="3" width="100%">')
        lines.append("<tr><th>No.</th><th>Name</th><th>Meter</th><th>Tempo</th><th>What it practises</th></tr>")
        lines += rows[folder]
        lines.append("</table>")
    lines.append(CHAPTER_END)
    return "\n".join(lines) + "\n"


def manual_with_chapter(text):
    start, end = text.find(CHAPTER_START), text.find(CHAPTER_END)
    if start < 0 or end < start:
        sys.exit(f"{MANUAL} has no place marked for the library chapter")
    return text[:start] + chapter() + text[end + len(CHAPTER_END) + 1:]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", type=Path, default=DATA, help="folder that gets Clicks/, Drums/ and Songs/")
    parser.add_argument("--list", action="store_true", help="list the examples instead of writing them")
    parser.add_argument("--manual", action="store_true", help="rewrite the manual's library chapter")
    parser.add_argument("--check-manual", action="store_true", help="fail when the library chapter is stale")
    args = parser.parse_args()
    if args.manual or args.check_manual:
        text = MANUAL.read_text(encoding="utf-8")
        wanted = manual_with_chapter(text)
        if args.check_manual:
            if wanted != text:
                sys.exit("the manual's library chapter is stale: run tools/examples/make_examples.py --manual")
            return
        MANUAL.write_text(wanted, encoding="utf-8")
        return

    written = {"Clicks": set(), "Drums": set(), "Songs": set()}
    slots = set()
    for folder, name, example, layout in library():
        if name[:3] in slots:
            sys.exit(f"slot {name[:3]} is taken twice")
        slots.add(name[:3])
        if args.list:
            print(f"{name:28} {example.meter.text:>5} {example.tempo:4} BPM  {layout}")
            continue
        target = args.out / folder
        target.mkdir(parents=True, exist_ok=True)
        mdi.write(target / name, example, layout)
        written[folder].add(name)
    if args.list:
        return
    for folder, names in written.items():
        for old in (args.out / folder).glob("*.MDI"):
            if old.name not in names:
                old.unlink()
    print(f"{sum(map(len, written.values()))} examples written to {args.out}: "
          + ", ".join(f"{len(n)} {f.lower()}" for f, n in written.items()))


if __name__ == "__main__":
    main()
