#!/usr/bin/env python3
"""An independent reader agrees: FluidSynth's own MIDI file player renders the
Standard MIDI File that tikarem-render --midi writes, and every note start
both renders let be heard lies, in each, where that render's own known
quantisation puts the file's note, and the two agree within one audio block.

    fluidsynth_onsets.py RENDER WORK EXAMPLE...
    fluidsynth_onsets.py --self-test RENDER WORK EXAMPLE

What is compared. The exported file is the one list of events. For each
moment of the file where notes start (one tick), each render has a predicted
frame, computed from the file alone:

- FluidSynth's player (2.3, `fluid_player_callback`): before each 64-frame
  block it takes the synthesizer's time in whole milliseconds (rounded down),
  turns it into the file's tick as start_ticks + (int)(ms since start_msec /
  tick length + 0.5), and sends every event whose tick has come. The tick
  length is a single-precision float (tempo / division / 1000); a tempo event
  sets the new length from that block's millisecond and tick on, not from its
  own. So an event goes up to about half a tick early, on a block's start;
  the voices it starts sound from the following block
  (`fluid_synth_render_blocks` runs the player before a block but hands the
  voices it queued to the mixer only at the start of its next call).
- tikarem-render: the file's time of the note (plus the millisecond by which
  the player's first tick follows the start of the sound), on its own frame
  for a note alone on its channel among the notes due at the same block
  boundary, at the first block boundary at or after it for several notes of
  one channel there (a chord, a kick with a hi-hat): anywhere in that range.

The onset is looked for in each render near its prediction (a block before
to three blocks after, and no nearer a neighbouring note start than half the
distance), on the envelope of the sound's first difference (which favours an
attack over a held or swelling sound): the first 16-frame chunk where the
sound rises to 2.5 times what it was in the 4 ms before, walked back over a
rise of 1.5 times. Its distance from the prediction (0 inside ours' range)
is taken in each render, and the two distances must agree within one audio
block plus the envelope's step (80 frames). So a render one block plus a
chunk off its file is caught, and the player's own millisecond and
half-tick rounding, which moves all its notes by up to a tick and a block,
is taken out rather than allowed for in the tolerance.

Notes whose start cannot be heard are counted apart, never passed as agreed:
a note start is "seen" in a render at a rise of 2.5, "heard" at 1.3. One seen
in both is timed; one heard in neither (a ghost kick a tick after a loud
chord, a brush under a ringing ride) is "masked"; one seen in one render but
not heard in the other is "one-sided"; the rest, heard in both near their
places but not sharply enough to time, are "faint". All are reported. An
example fails when a note start seen clearly (a rise of 3) in one render has
no rise at all (under 1.15) in the other, when more than 15 % of its note
starts are one-sided, when more than half are masked, or when none can be
timed. FluidSynth rings on after the end of ours: only the file's own note
starts are looked at, so its tail is never compared.

The self-test shows that the check sees real differences: our render at one
beat a minute faster than the file FluidSynth plays, one note two blocks late
or early, one note missing, and one note a block and a half late (on the
wrong side of a block boundary by more than a block) must each fail; the
same play must pass. (A note a block and a half early is not always caught:
the differences of correct renders already reach 80 frames on that side,
where our sharp attack meets FluidSynth's faded first block.)
"""
import array
import os
import re
import struct
import subprocess
import sys
import wave

SOUNDFONT = "/usr/share/sounds/sf2/default-GM.sf2"
RATE = 44100
BLOCK = 64  # FluidSynth's audio block, in frames
CHUNK = 16  # frames per envelope step
LOOK_BACK = 11  # chunks looked back at for a rise: 4 ms
TOLERANCE = BLOCK + CHUNK
OUR_START_MS = 1.0  # the player's first tick after the start of the sound
SEEN, WALK_BACK, HEARD, CLEAR, NO_RISE = 2.5, 1.5, 1.3, 3.0, 1.15
FLOOR = 0.002  # of the loudest step: quieter steps are not looked at
MAX_ONE_SIDED, MAX_MASKED = 0.15, 0.5


def float32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def varlen(data, pos):
    value = 0
    while True:
        byte = data[pos]
        pos += 1
        value = value << 7 | (byte & 0x7F)
        if not byte & 0x80:
            return value, pos


def read_smf(path):
    """The file's division and its tempo changes and note starts, in tick
    order: (tick, order, 'tempo', microseconds) or (tick, order, 'on',
    channel, key, velocity)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"MThd":
        raise ValueError(f"{path}: not a Standard MIDI File")
    tracks = int.from_bytes(data[10:12], "big")
    division = int.from_bytes(data[12:14], "big")
    if division & 0x8000:
        raise ValueError(f"{path}: SMPTE time is not read here")
    pos, order, events = 8 + int.from_bytes(data[4:8], "big"), 0, []
    for _ in range(tracks):
        if data[pos:pos + 4] != b"MTrk":
            raise ValueError(f"{path}: a track is missing")
        end = pos + 8 + int.from_bytes(data[pos + 4:pos + 8], "big")
        pos += 8
        tick, status = 0, 0
        while pos < end:
            delta, pos = varlen(data, pos)
            tick += delta
            if data[pos] & 0x80:
                status = data[pos]
                pos += 1
            if status == 0xFF:
                kind = data[pos]
                size, pos = varlen(data, pos + 1)
                if kind == 0x51:
                    events.append((tick, order, "tempo", int.from_bytes(data[pos:pos + 3], "big")))
                pos += size
            elif status in (0xF0, 0xF7):
                size, pos = varlen(data, pos)
                pos += size
            else:
                size = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
                args = data[pos:pos + size]
                pos += size
                if status & 0xF0 == 0x90 and args[1] > 0:
                    events.append((tick, order, "on", status & 0x0F, args[0], args[1]))
            order += 1
        pos = end
    events.sort()
    return division, events


def file_times_ms(division, events):
    """Each event's time by the file's tempo map (120 a minute until set)."""
    times, tempo, last_tick, last_ms = [], 500000, 0, 0.0
    for event in events:
        ms = last_ms + (event[0] - last_tick) * tempo / division / 1000.0
        times.append(ms)
        if event[2] == "tempo":
            last_tick, last_ms, tempo = event[0], ms, event[3]
    return times


def fluidsynth_frames(division, events):
    """The frame from which FluidSynth's player makes each event sound."""
    def tick_length(tempo):
        return float32(float32(float32(float(tempo)) / float32(division)) / float32(1000.0))

    length, start_ticks, start_ms = tick_length(500000), 0, 0
    frames, block, i = [], 0, 0
    while i < len(events):
        ms = int(1000.0 * block * BLOCK / RATE)
        now = start_ticks + int((ms - start_ms) / length + 0.5)
        tempo = None
        while i < len(events) and events[i][0] <= now:
            frames.append((block + 1) * BLOCK)
            if events[i][2] == "tempo":
                tempo = events[i][3]
            i += 1
        if tempo is not None:
            length, start_ticks, start_ms = tick_length(tempo), now, ms
        block += 1
    return frames


def our_ranges(times, events):
    """Where tikarem-render starts each note: (earliest, latest) frame."""
    exact = [round((OUR_START_MS + ms) * RATE / 1000.0) for ms in times]
    sharing = {}
    for i, event in enumerate(events):
        if event[2] == "on":
            sharing.setdefault((event[3], -(-exact[i] // BLOCK)), []).append(i)
    ranges = [(f, f) for f in exact]
    for (_, boundary), notes in sharing.items():
        if len(notes) > 1:
            for i in notes:
                ranges[i] = (exact[i], boundary * BLOCK)
    return ranges


def envelope(path):
    """The largest step between neighbouring frames in each CHUNK frames,
    both channels added."""
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2 and w.getframerate() == RATE and w.getnchannels() == 2, path
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    left, right = samples[0::2], samples[1::2]
    steps = [0] + [abs(left[i] - left[i - 1]) + abs(right[i] - right[i - 1]) for i in range(1, len(left))]
    return [max(steps[s:s + CHUNK]) for s in range(0, len(steps), CHUNK)]


def rise(peaks, i):
    return peaks[i] / max(max(peaks[max(0, i - LOOK_BACK):i]), 1)


def find_onset(peaks, lo_frame, hi_frame, floor):
    """The onset in the frames lo..hi (None when none is seen) and the
    largest rise there."""
    lo, hi = max(1, lo_frame // CHUNK), min(len(peaks), hi_frame // CHUNK + 1)
    best, at = 0.0, None
    for i in range(lo, hi):
        if peaks[i] >= floor:
            r = rise(peaks, i)
            best = max(best, r)
            if at is None and r >= SEEN:
                at = i
    if at is None:
        return None, best
    while at - 1 >= lo and peaks[at - 1] >= floor and rise(peaks, at - 1) >= WALK_BACK:
        at -= 1
    return at * CHUNK, best


def measure(peaks, ranges):
    """For each note start (its predicted range), the onset's distance from
    the range (None when unseen) and the largest rise near it."""
    floor = max(peaks) * FLOOR if peaks else 1
    found = []
    for n, (first, last) in enumerate(ranges):
        lo, hi = first - BLOCK, last + 3 * BLOCK
        if n > 0:
            lo = max(lo, (ranges[n - 1][1] + first) // 2)
        if n + 1 < len(ranges):
            hi = min(hi, (last + ranges[n + 1][0]) // 2)
        onset, best = find_onset(peaks, lo, hi, floor)
        if onset is None:
            found.append((None, best, None))
        else:
            off = 0 if first <= onset <= last else onset - (first if onset < first else last)
            found.append((off, best, onset))
    return found


class Comparison:
    def __init__(self, mid, ours_wav, theirs_wav):
        division, events = read_smf(mid)
        times = file_times_ms(division, events)
        theirs_at = fluidsynth_frames(division, events)
        ours_at = our_ranges(times, events)
        starts = {}
        for i, event in enumerate(events):
            if event[2] == "on":
                starts.setdefault(event[0], []).append(i)
        self.ticks = sorted(starts)
        ours_ranges = [(min(ours_at[i][0] for i in starts[t]), max(ours_at[i][1] for i in starts[t]))
                       for t in self.ticks]
        theirs_ranges = [(min(theirs_at[i] for i in starts[t]),) * 2 for t in self.ticks]
        self.ours = measure(envelope(ours_wav), ours_ranges)
        self.theirs = measure(envelope(theirs_wav), theirs_ranges)

    def timed(self):
        return [n for n in range(len(self.ticks)) if self.ours[n][0] is not None and self.theirs[n][0] is not None]


def compare(name, mid, ours_wav, theirs_wav):
    c = Comparison(mid, ours_wav, theirs_wav)
    total = len(c.ticks)
    timed = c.timed()
    apart = [(c.ticks[n], c.ours[n][0], c.theirs[n][0]) for n in timed
             if abs(c.ours[n][0] - c.theirs[n][0]) > TOLERANCE]
    one_sided, absent, masked = [], [], 0
    for n in range(total):
        (o, o_rise, _), (t, t_rise, _) = c.ours[n], c.theirs[n]
        if (o is not None and t_rise < HEARD) or (t is not None and o_rise < HEARD):
            one_sided.append(c.ticks[n])
            if max(o_rise, t_rise) >= CLEAR and min(o_rise, t_rise) < NO_RISE:
                absent.append((c.ticks[n], "here" if o_rise < t_rise else "from FluidSynth", o_rise, t_rise))
        elif o_rise < HEARD and t_rise < HEARD:
            masked += 1
    faint = total - len(timed) - len(one_sided) - masked
    ok = (len(timed) > 0 and not apart and not absent and len(one_sided) <= MAX_ONE_SIDED * total
          and masked <= MAX_MASKED * total)
    spread = max((abs(c.ours[n][0] - c.theirs[n][0]) for n in timed), default=0)
    print(f"{name}: {total} note starts, {len(timed)} timed (largest difference {spread} frames), "
          f"{masked} masked, {faint} faint, {len(one_sided)} one-sided; {len(apart)} more than "
          f"{TOLERANCE} frames apart, {len(absent)} absent{'' if ok else '  <- MISMATCH'}")
    for tick, ours, theirs in apart[:8]:
        print(f"  tick {tick}: here {ours:+d} frames from its place, FluidSynth {theirs:+d}")
    for tick, side, o_rise, t_rise in absent[:8]:
        print(f"  tick {tick}: no note {side} (rise {o_rise:.2f} here, {t_rise:.2f} from FluidSynth)")
    return ok


def render_both(render, example, mid, ours, theirs, *options):
    """Our render, following the tempo changes the export keeps unless
    `options` set a tempo of their own, and FluidSynth's of the export."""
    follow = [] if "--tempo" in options else ["--follow-tempo"]
    subprocess.run([render, example, *follow, "--midi", mid, "--wav", ours, *options], check=True)
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.2", "-r", str(RATE), "-F", theirs, SOUNDFONT, mid],
                   check=True, stdout=subprocess.DEVNULL)


def edit_one_note(mid, wav_in, wav_out, theirs, frames):
    """A copy of our render with one clearly heard note, one with room
    around it, moved `frames` later (earlier when negative) or, for None,
    taken out: the sound from just before its onset to the next onset is
    shifted, the sound before it going on meanwhile, or silenced. Returns
    the note's tick."""
    c = Comparison(mid, wav_in, theirs)
    timed = c.timed()
    onsets = [c.ours[n][2] for n in range(len(c.ticks))]
    candidates = []
    for k, n in enumerate(timed):
        if c.ours[n][1] < 2 * SEEN or c.theirs[n][1] < 2 * SEEN or n + 1 >= len(c.ticks) or n == 0:
            continue
        following = [f for f in onsets[n + 1:] if f is not None]
        before = [f for f in onsets[:n] if f is not None]
        room = 4 * abs(frames or 2 * BLOCK)
        if following and before and following[0] - c.ours[n][2] > room and c.ours[n][2] - before[-1] > room:
            candidates.append(n)
    n = candidates[len(candidates) // 2]
    start = c.ours[n][2] - LOOK_BACK * CHUNK
    end = next(f for f in onsets[n + 1:] if f is not None) - LOOK_BACK * CHUNK
    with wave.open(wav_in, "rb") as w:
        params = w.getparams()
        samples = array.array("h", w.readframes(w.getnframes()))
    edited, ch = samples[:], params.nchannels
    s, e = start * ch, end * ch
    if frames is None:
        edited[s:e] = array.array("h", bytes(2 * (e - s)))
    elif frames > 0:
        k = frames * ch
        edited[s + k:e] = samples[s:e - k]
        edited[s:s + k] = samples[s - k:s]
    else:
        k = -frames * ch
        edited[s - k:e - k] = samples[s:e]  # its last frames ring on as they were
    with wave.open(wav_out, "wb") as w:
        w.setparams(params)
        w.writeframes(edited.tobytes())
    return c.ticks[n]


def self_test(render, work, example):
    """True when the same play passes and every render that differs from
    FluidSynth's fails."""
    os.makedirs(work, exist_ok=True)
    name = os.path.splitext(os.path.basename(example))[0]
    mid, ours, theirs, edited = (os.path.join(work, name + s)
                                 for s in (".mid", ".ours.wav", ".fluid.wav", ".edited.wav"))
    with open(example, encoding="latin-1") as text:
        found = re.search(r'TEMPO="(\d+)"|<T="0,16,(\d+)"', text.read())
    tempo = int(found.group(1) or found.group(2))
    results = {}
    # The plain export keeps the file's tempo; the render takes --tempo.
    render_both(render, example, mid, ours, theirs, "--tempo", str(tempo + 1))
    results[f"a render at {tempo + 1} against a file at {tempo} fails"] = not compare(
        f"{name} at {tempo + 1} against {tempo}", mid, ours, theirs)
    render_both(render, example, mid, ours, theirs)
    results["the same play passes"] = compare(name, mid, ours, theirs)
    for frames, what in ((2 * BLOCK, "two blocks late"), (-2 * BLOCK, "two blocks early"), (None, "missing"),
                         (3 * BLOCK // 2, "a block and a half late")):
        tick = edit_one_note(mid, ours, edited, theirs, frames)
        results[f"one note {what} fails"] = not compare(f"{name} with the note at tick {tick} {what}",
                                                        mid, edited, theirs)
    for path in (mid, ours, theirs, edited):
        os.remove(path)
    print("self-test: " + "; ".join(f"{k}: {v}" for k, v in results.items()))
    return all(results.values())


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "--self-test":
        sys.exit(0 if self_test(*sys.argv[2:5]) else 1)
    render, work, examples = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(work, exist_ok=True)
    failures = 0
    for example in examples:
        name = os.path.splitext(os.path.basename(example))[0]
        mid, ours, theirs = (os.path.join(work, name + s) for s in (".mid", ".ours.wav", ".fluid.wav"))
        render_both(render, example, mid, ours, theirs)
        if not compare(name, mid, ours, theirs):
            failures += 1
        for path in (mid, ours, theirs):
            os.remove(path)
    print(f"{len(examples) - failures} of {len(examples)} examples agree")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
