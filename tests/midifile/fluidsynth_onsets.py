#!/usr/bin/env python3
"""An independent reader agrees: FluidSynth's own MIDI file player renders the
Standard MIDI File that tikarem-render --midi writes, and every note start
heard in one render is heard in the other within one audio block (64 frames)
plus the step of the envelope (16 frames).

    fluidsynth_onsets.py RENDER WORK EXAMPLE...
    fluidsynth_onsets.py --self-test RENDER WORK EXAMPLE

The self-test shows that the check sees real differences: our render at one
beat a minute faster than the file FluidSynth plays, and our render with one
note moved two blocks later, must both fail.

The two renders do not sound alike in one respect: tikarem-render starts a
note alone on its channel inside its sample's pad a block early, so the
attack comes whole on its frame, while FluidSynth's player starts a voice at a block's start
and fades it in over that block, which softens a cymbal's or a hi-hat's
first peak. Over a ringing crash, such a softened start may rise too little
for a plain onset detector, which then finds fewer onsets in one render than
in the other. So an onset found in one render has its partner in the other
when that render has an onset there too, or at least a rise of its sound.

FluidSynth's player is itself not exact to the frame: once a block it takes
the synthesizer's time in whole milliseconds, rounds it to the nearest tick
of the file and sends what is due by then. So it plays an event up to half a
tick early (the same for every event at one tempo: the median alignment
takes it out) and then at the first block whose whole millisecond reaches
that: a block and a millisecond of spread of its own, on top of ours (a note
alone on its channel on its frame, several together at the block boundary
after them). Some onsets of an example may so lie more than the tolerance
apart; the tolerance stays, so that one note two blocks late is still seen.
"""
import array
import os
import re
import subprocess
import sys
import wave

SOUNDFONT = "/usr/share/sounds/sf2/default-GM.sf2"
BLOCK = 64  # FluidSynth's audio block, in frames
CHUNK = 16  # frames per envelope step
LOOK_BACK = 12  # chunks looked back at for a rise: 4.4 ms
GAP_CHUNKS = 83  # 30 ms
TOLERANCE = BLOCK + CHUNK
PARTNER_RISE = 1.15  # the least rise that counts as the partner of an onset


def envelope(path):
    """The loudest sample of each CHUNK frames, over both channels."""
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2 and w.getframerate() == 44100, path
        channels = w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    step = CHUNK * channels
    peaks = []
    for start in range(0, len(samples), step):
        part = samples[start:start + step]
        peaks.append(max(max(part), -min(part)))
    return peaks


def rise(peaks, i):
    before = max(peaks[max(0, i - LOOK_BACK):max(1, i - 1)])
    return peaks[i] / max(before, 1)


def onsets(peaks):
    """Chunks where the sound jumps to at least twice what it was a few
    milliseconds before, and to a twentieth of its loudest: the starts of
    notes, also over others still ringing. Two onsets are 30 ms apart at
    least."""
    loud = max(peaks) if peaks else 0
    found = []
    last = -GAP_CHUNKS
    for i in range(LOOK_BACK, len(peaks)):
        if peaks[i] >= loud * 0.05 and rise(peaks, i) >= 2 and i - last >= GAP_CHUNKS:
            found.append(i)
            last = i
    return found


def unmatched(found, other_found, peaks, shift):
    """The onsets (chunks in their own render) that have no partner in the
    other render, `shift` chunks later there: neither an onset of its own
    (`other_found`) nor a rise of the sound in its envelope `peaks` within
    the tolerance; each as (frame, the nearest onset's distance in frames)."""
    reach = TOLERANCE // CHUNK
    misses = []
    for i in found:
        centre = i + shift
        nearest = min(other_found, key=lambda j: abs(j - centre))
        if abs(nearest - centre) <= reach:
            continue
        window = range(max(LOOK_BACK, centre - reach), min(len(peaks), centre + reach + 1))
        if any(rise(peaks, j) >= PARTNER_RISE for j in window):
            continue
        misses.append((i * CHUNK, (nearest - centre) * CHUNK))
    return misses


def alignment(a, b):
    distances = sorted(min(b, key=lambda j: abs(j - i)) - i for i in a)
    return distances[len(distances) // 2]


def compare(name, ours_wav, theirs_wav):
    ours, theirs = envelope(ours_wav), envelope(theirs_wav)
    a, b = onsets(ours), onsets(theirs)
    if not a or not b:
        print(f"{name}: no onsets ({len(a)} here, {len(b)} from FluidSynth)  <- MISMATCH")
        return False
    # The player starts its first tick a millisecond after the sound does,
    # FluidSynth's player at once: the renders are set side by side by the
    # distance most onsets have to their nearest one in the other render.
    # FluidSynth rings on past the end of ours; only the common part counts.
    shift = alignment(a, b)
    b = [i for i in b if i - shift < len(ours)]
    here = unmatched(a, b, theirs, shift)
    there = unmatched(b, a, ours, -shift)
    ok = not here and not there
    print(f"{name}: {len(a)} onsets here, {len(b)} from FluidSynth, "
          f"{len(here) + len(there)} without a partner within {TOLERANCE} frames"
          f"{'' if ok else '  <- MISMATCH'}")
    for side, misses in (("here", here), ("FluidSynth", there)):
        for frame, off in misses[:8]:
            print(f"  {side} at frame {frame}: no rise in the other render; its nearest onset {off:+d} frames away")
    return ok


def render_both(render, example, mid, ours, theirs, *options):
    subprocess.run([render, example, "--midi", mid, "--wav", ours, *options], check=True)
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.2", "-r", "44100", "-F", theirs, SOUNDFONT, mid],
                   check=True, stdout=subprocess.DEVNULL)


def move_one_onset(wav_in, wav_out, frames, other_wav):
    """A copy of a render with the sound from one onset to the next moved
    `frames` later (the sound before it goes on meanwhile): one note late.
    The note is one that lies where most do against the other render."""
    with wave.open(wav_in, "rb") as w:
        params = w.getparams()
        samples = array.array("h", w.readframes(w.getnframes()))
    found, other = onsets(envelope(wav_in)), onsets(envelope(other_wav))
    shift = alignment(found, other)
    distance = {i: min(other, key=lambda j: abs(j - i)) - i for i in found}
    closest = min(abs(d - shift) for d in distance.values())
    typical = [i for i in found if abs(distance[i] - shift) == closest]
    channels = params.nchannels
    pairs = [(a * CHUNK, b * CHUNK) for a, b in zip(found, found[1:])
             if a in typical and (b - a) * CHUNK > 4 * frames]
    start, end = pairs[len(pairs) // 2]
    start -= LOOK_BACK * CHUNK  # from the quiet before the onset on
    moved = samples[:]
    s, e, n = start * channels, end * channels, frames * channels
    moved[s + n:e] = samples[s:e - n]
    moved[s:s + n] = samples[s - n:s]
    with wave.open(wav_out, "wb") as w:
        w.setparams(params)
        w.writeframes(moved.tobytes())
    return start


def self_test(render, work, example):
    """True when the check fails both renders that differ from FluidSynth's."""
    os.makedirs(work, exist_ok=True)
    name = os.path.splitext(os.path.basename(example))[0]
    mid, ours, theirs, late = (os.path.join(work, name + s) for s in (".mid", ".ours.wav", ".fluid.wav", ".late.wav"))
    with open(example, encoding="latin-1") as text:
        found = re.search(r'TEMPO="(\d+)"|<T="0,16,(\d+)"', text.read())
    tempo = int(found.group(1) or found.group(2))
    # The plain export keeps the file's tempo; the render takes --tempo.
    render_both(render, example, mid, ours, theirs, "--tempo", str(tempo + 1))
    faster_caught = not compare(f"{name} at {tempo + 1} against {tempo}", ours, theirs)
    render_both(render, example, mid, ours, theirs)
    agrees = compare(name, ours, theirs)
    frame = move_one_onset(ours, late, 2 * BLOCK, theirs)
    late_caught = not compare(f"{name} with the note at frame {frame} two blocks late", late, theirs)
    for path in (mid, ours, theirs, late):
        os.remove(path)
    print(f"self-test: the same play agrees: {agrees}; a faster render is caught: {faster_caught}; "
          f"a note two blocks late is caught: {late_caught}")
    return agrees and faster_caught and late_caught


def main():
    if sys.argv[1] == "--self-test":
        sys.exit(0 if self_test(*sys.argv[2:5]) else 1)
    render, work, examples = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(work, exist_ok=True)
    failures = 0
    for example in examples:
        name = os.path.splitext(os.path.basename(example))[0]
        mid, ours, theirs = (os.path.join(work, name + s) for s in (".mid", ".ours.wav", ".fluid.wav"))
        render_both(render, example, mid, ours, theirs)
        if not compare(name, ours, theirs):
            failures += 1
        for path in (mid, ours, theirs):
            os.remove(path)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
