#!/usr/bin/env python3
"""Moves the level trims of tikarem_examples/levels.py so that every example
meets the library's loudness target, then writes the examples again.

    tools/examples/calibrate_levels.py build/bin/library_level_test

The level test renders every example through the built-in synthesizer and
the default SoundFont and prints "level NAME LUFS ..." for each; each trim
moves by what its example misses the target. Run it (two or three times,
until nothing moves) after changing a pattern, a band or a velocity.
"""
import argparse
import re
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from tikarem_examples import levels  # noqa: E402

LINE = re.compile(r"^level ([CDS]\d\d)_\S+ (-?[\d.]+|-inf) LUFS", re.M)


def measure(test):
    run = subprocess.run([test, "--gtest_filter=Data/*"], capture_output=True, text=True)
    found = {slot: float(value) for slot, value in LINE.findall(run.stdout)}
    if not found:
        sys.exit(f"{test} measured nothing:\n{run.stdout[-2000:]}{run.stderr[-2000:]}")
    return found


def write_trims(trims):
    path = HERE / "tikarem_examples" / "levels.py"
    text = path.read_text()
    body = "".join(f'    "{slot}": {trim:.1f},\n' for slot, trim in sorted(trims.items()) if abs(trim) >= 0.05)
    text = re.sub(r"TRIM_DB = \{\n.*?\}", "TRIM_DB = {\n" + body + "}", text, flags=re.S)
    path.write_text(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("test", help="the library level test program")
    args = parser.parse_args()
    measured = measure(args.test)
    trims = dict(levels.TRIM_DB)
    for slot, lufs in sorted(measured.items()):
        miss = levels.TARGET_LUFS - lufs
        old = trims.get(slot, 0.0)
        # A trim above the headroom would ask CC 11 for more than 127.
        trims[slot] = max(-40.0, min(levels.HEADROOM_DB, old + miss))
        note = "  (at the top of its headroom)" if old + miss > levels.HEADROOM_DB else ""
        print(f"{slot} {lufs:6.1f} LUFS  trim {old:5.1f} -> {trims[slot]:5.1f} dB{note}")
    write_trims(trims)
    subprocess.run([sys.executable, "-B", str(HERE / "make_examples.py")], check=True)


if __name__ == "__main__":
    main()
