#!/usr/bin/env python3
"""Writes the bundled practice examples into data/Clicks, data/Drums and
data/Songs, from the descriptions in tikarem_examples/: clicks.py (meters and
sound sets), grooves.py (drum patterns) and songs.py with bands.py (chord
charts and the band that plays them).

    tools/examples/make_examples.py            # rewrite the files in data/
    tools/examples/make_examples.py --out DIR  # write them elsewhere
    tools/examples/make_examples.py --list     # what is in the library

Files of the three folders that the library no longer has are removed, so a
renamed example does not linger in its old slot. Only Python 3's standard
library is needed; the output is the same on every run.
"""
import argparse
import sys
from pathlib import Path

from tikarem_examples import clicks, grooves, mdi, songs

DATA = Path(__file__).resolve().parents[2] / "data"


def library():
    """(folder, file name, example, layout) of every example."""
    for click in clicks.CLICKS:
        yield "Clicks", mdi.file_name("C", click.slot, click.caption), clicks.build(click), click.layout
    for entry in grooves.GROOVES:
        yield "Drums", mdi.file_name("D", entry.slot, entry.caption), grooves.build(entry), entry.layout
    for song in songs.SONGS:
        yield "Songs", mdi.file_name("S", song.slot, song.caption), songs.build(song), song.layout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", type=Path, default=DATA, help="folder that gets Clicks/, Drums/ and Songs/")
    parser.add_argument("--list", action="store_true", help="list the examples instead of writing them")
    args = parser.parse_args()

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
