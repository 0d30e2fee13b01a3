#!/usr/bin/env python3
"""An independent reader agrees: FluidSynth's own MIDI file player renders the
Standard MIDI File that tikarem-render --midi writes, and its note onsets fall
where tikarem-render --wav puts them, within one audio block (64 frames)
plus the step of the onset detector (16 frames).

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
LOOK_BACK = 12  # chunks looked back at for a rise: 4.4 ms
GAP_CHUNKS = 83  # 30 ms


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
    """Frames where the sound jumps to at least twice what it was a few
    milliseconds before, and to a twentieth of its loudest: the starts of
    notes, also over others still ringing. Two onsets are 30 ms apart at
    least."""
    peaks = envelope(path)
    loud = max(peaks) if peaks else 0
    found = []
    last = -GAP_CHUNKS
    for i in range(LOOK_BACK, len(peaks)):
        before = max(peaks[i - LOOK_BACK:i - 1])
        if peaks[i] >= loud * 0.05 and peaks[i] >= 2 * before and i - last >= GAP_CHUNKS:
            found.append(i * CHUNK)
            last = i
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
        # Measured from each render's first onset: the player starts its
        # first tick a millisecond after the sound does, FluidSynth's player
        # at once.
        worst = max((abs((x - a[0]) - (y - b[0])) for x, y in zip(a, b)), default=0)
        ok = len(a) == len(b) and len(a) > 0 and worst <= BLOCK + CHUNK
        print(f"{name}: {len(a)} onsets here, {len(b)} from FluidSynth, largest difference {worst} frames"
              f" ({worst / 44.1:.2f} ms){'' if ok else '  <- MISMATCH'}")
        if not ok:
            failures += 1
            print("  here:      ", a[:12])
            print("  FluidSynth:", b[:12])
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
