#!/usr/bin/env python3
"""An independent reader agrees: FluidSynth's own MIDI file player renders the
Standard MIDI File that tikarem-render --midi writes, and its note onsets fall
where tikarem-render --wav puts them, within one audio block (64 frames).

    fluidsynth_onsets.py RENDER WORK EXAMPLE...
"""
import array
import os
import subprocess
import sys
import wave

SOUNDFONT = "/usr/share/sounds/sf2/default-GM.sf2"
BLOCK = 64  # FluidSynth's audio block, in frames
CHUNK = 16  # frames per envelope step
QUIET_CHUNKS = 40  # the quiet before an onset: 640 frames, 14.5 ms


def envelope(path):
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2 and w.getframerate() == 44100, path
        channels = w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    frames = len(samples) // channels
    peaks = []
    for start in range(0, frames, CHUNK):
        part = samples[start * channels:(start + CHUNK) * channels]
        peaks.append(max((abs(s) for s in part), default=0))
    return peaks


def onsets(path):
    """Frames where the sound rises above a tenth of its loudest after a
    quiet stretch: the starts of separate notes."""
    peaks = envelope(path)
    loud = max(peaks) if peaks else 0
    if loud == 0:
        return []
    high, low = loud * 0.10, loud * 0.03
    found = []
    quiet = QUIET_CHUNKS
    for i, p in enumerate(peaks):
        if p >= high and quiet >= QUIET_CHUNKS:
            # The first chunk of the rise above the floor.
            j = i
            while j > 0 and peaks[j - 1] >= low:
                j -= 1
            found.append(j * CHUNK)
        quiet = quiet + 1 if p < low else 0
    return found


def main():
    render, work, examples = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(work, exist_ok=True)
    failures = 0
    for example in examples:
        name = os.path.splitext(os.path.basename(example))[0]
        mid, ours, theirs = (os.path.join(work, name + s) for s in (".mid", ".ours.wav", ".fluid.wav"))
        subprocess.run([render, example, "--midi", mid, "--wav", ours], check=True)
        subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.2", "-r", "44100", "-F", theirs, SOUNDFONT, mid],
                       check=True, stdout=subprocess.DEVNULL)
        a, b = onsets(ours), onsets(theirs)
        worst = max((abs(x - y) for x, y in zip(a, b)), default=0)
        ok = len(a) == len(b) and len(a) > 0 and worst <= BLOCK
        print(f"{name}: {len(a)} onsets here, {len(b)} from FluidSynth, largest difference {worst} frames"
              f" ({worst / 44.1:.2f} ms){'' if ok else '  <- MISMATCH'}")
        if not ok:
            failures += 1
            print("  here:      ", a[:12])
            print("  FluidSynth:", b[:12])
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
