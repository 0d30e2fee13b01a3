"""Chords, chord charts, voicings and bass notes.

A chord symbol is a root (C, F#, Bb ...), a quality from QUALITIES and an
optional bass note after "/" (Db/Ab). A chart is a string of bars between
"|", each bar holding one or more chords: as many as the bar has beats, one
a beat ("." holds the chord before), or fewer, which share the bar evenly
(two chords in a bar of three beats take two beats and one).
"""
from dataclasses import dataclass

PITCH_CLASS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


@dataclass(frozen=True)
class Quality:
    tones: tuple     # chord tones above the root, for close voicings and bass lines
    third: int
    fifth: int
    seventh: int     # the seventh, or the sixth of a sixth chord, or None
    a_form: tuple    # rootless voicing, bottom to top, in semitones above the root
    b_form: tuple    # the other rootless voicing, a fourth or fifth away


def _q(tones, a_form, b_form, seventh=None):
    third = 3 if 3 in tones else 5 if 5 in tones and 4 not in tones else 4
    fifth = 6 if 6 in tones and 7 not in tones else 8 if 8 in tones and 7 not in tones else 7
    return Quality(tones, third, fifth, seventh, a_form, b_form)


# Rootless voicings as jazz pianists play them: the bass has the root, the
# left hand the third and seventh with colour tones (9, 13) on top.
QUALITIES = {
    "": _q((0, 4, 7), (4, 7, 12, 16), (7, 12, 16, 19)),
    "m": _q((0, 3, 7), (3, 7, 12, 15), (7, 12, 15, 19)),
    "sus4": _q((0, 5, 7), (5, 7, 12, 17), (7, 12, 17, 19)),
    "6": _q((0, 4, 7, 9), (4, 7, 9, 14), (9, 14, 16, 19), 9),
    "69": _q((0, 4, 7, 9, 14), (4, 9, 14, 19), (9, 14, 16, 19), 9),
    "maj7": _q((0, 4, 7, 11), (4, 7, 11, 14), (11, 14, 16, 19), 11),
    "maj9": _q((0, 4, 7, 11, 14), (4, 7, 11, 14), (11, 14, 16, 19), 11),
    "m6": _q((0, 3, 7, 9), (3, 7, 9, 14), (9, 14, 15, 19), 9),
    "m7": _q((0, 3, 7, 10), (3, 7, 10, 14), (10, 14, 15, 19), 10),
    "m9": _q((0, 3, 7, 10, 14), (3, 7, 10, 14), (10, 14, 15, 19), 10),
    "m11": _q((0, 3, 7, 10, 14, 17), (3, 5, 10, 14), (10, 14, 15, 17), 10),
    "7": _q((0, 4, 7, 10), (4, 9, 10, 14), (10, 14, 16, 21), 10),
    "9": _q((0, 4, 7, 10, 14), (4, 7, 10, 14), (10, 14, 16, 19), 10),
    "13": _q((0, 4, 7, 10, 14, 21), (4, 9, 10, 14), (10, 14, 16, 21), 10),
    "7b9": _q((0, 4, 7, 10, 13), (4, 9, 10, 13), (10, 13, 16, 21), 10),
    "7#9": _q((0, 4, 7, 10, 15), (4, 10, 15, 19), (10, 15, 16, 19), 10),
    "7alt": _q((0, 4, 8, 10, 13, 15), (4, 8, 10, 15), (10, 15, 16, 20), 10),
    "7sus4": _q((0, 5, 7, 10), (5, 7, 10, 14), (10, 14, 17, 19), 10),
    "m7b5": _q((0, 3, 6, 10), (3, 6, 10, 12), (10, 12, 15, 18), 10),
    "dim7": _q((0, 3, 6, 9), (3, 6, 9, 12), (9, 12, 15, 18), 9),
}


@dataclass(frozen=True)
class Chord:
    symbol: str
    root: int        # pitch class 0..11
    quality: Quality
    bass: int        # pitch class of the bass note (the root unless a slash chord)

    def tone(self, interval):
        return (self.root + interval) % 12


def chord(symbol):
    text, _, bass = symbol.partition("/")
    root = PITCH_CLASS[text[0]]
    rest = text[1:]
    if rest[:1] in ("#", "b"):
        root += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    if rest not in QUALITIES:
        raise ValueError(f"unknown chord quality in {symbol!r}")
    bass_pc = chord(bass).root if bass else root % 12
    return Chord(symbol, root % 12, QUALITIES[rest], bass_pc)


@dataclass
class Span:
    start: int   # tick, from the start of the chart
    end: int
    chord: Chord


def chart(text, meter):
    """Chart text to a list of spans (ticks from the chart's start) and its
    length in bars. Chords are counted in the meter's pulse."""
    pulses = meter.bar // meter.pulse
    spans, bars = [], [b.split() for b in text.strip().strip("|").split("|")]
    for index, tokens in enumerate(bars):
        bar_start = index * meter.bar
        if len(tokens) == pulses:
            lengths = [1] * pulses
        elif pulses % len(tokens) == 0:
            lengths = [pulses // len(tokens)] * len(tokens)
        elif len(tokens) == 2 and pulses == 3:
            lengths = [2, 1]
        else:
            raise ValueError(f"bar {index + 1} of {text!r}: {len(tokens)} chords in {pulses} beats")
        at = bar_start
        for token, length in zip(tokens, lengths):
            end = at + length * meter.pulse
            # A held chord, or the same chord again, goes on sounding.
            if token == "." or (spans and spans[-1].end == at and spans[-1].chord.symbol == token):
                spans[-1].end = end
            else:
                spans.append(Span(at, end, chord(token)))
            at = end
    return spans, len(bars)


def chord_at(spans, tick):
    for span in spans:
        if span.start <= tick < span.end:
            return span
    return spans[-1]


# --- Voicings -----------------------------------------------------------------

def _movement(a, b):
    """How far the voices move from one voicing to the next."""
    a, b = sorted(a), sorted(b)
    if len(a) != len(b):
        return abs(sum(a) / len(a) - sum(b) / len(b)) * 3
    return sum(abs(x - y) for x, y in zip(a, b))


def has_cluster(voicing):
    """Two neighbouring voices a semitone apart, or any two a minor ninth
    apart: the rub a pad or a stab must not have."""
    v = sorted(voicing)
    return (any(b - a == 1 for a, b in zip(v, v[1:]))
            or any(b - a == 13 for i, a in enumerate(v) for b in v[i + 1:]))


def _best(candidates, previous, centre, low, high, clusters=True):
    def cost(v):
        out = max(0, low - min(v)) + max(0, max(v) - high)
        lead = _movement(previous, v) if previous else abs(sum(v) / len(v) - centre) * 2
        rub = 0 if clusters or not has_cluster(v) else 40
        return lead + 8 * out + rub
    return min(candidates, key=cost)


def rootless(c, previous=None, low=48, high=74, centre=60, voices=4):
    """A rootless voicing, A or B form, whichever moves least from the
    previous voicing and stays in range; with fewer voices, its top ones."""
    candidates = []
    for form in (c.quality.a_form, c.quality.b_form):
        for octave in range(2, 7):
            bottom = 12 * octave + c.root + form[0]
            candidates.append(tuple(bottom + i - form[0] for i in form)[4 - voices:])
    return _best(candidates, previous, centre, low, high)


def close(c, previous=None, low=55, high=77, centre=65, size=None):
    """Chord tones in close position (triad or seventh chord), in the
    inversion that moves least and has no semitone rub (the major seventh
    right under the root). Three voices of a seventh chord keep the seventh:
    a dominant heard as a plain triad loses its pull."""
    q = c.quality
    tones = [t % 12 for t in q.tones[: size or 4]]
    if size == 3 and q.seventh in (10, 11):
        tones = [0, q.third, q.seventh] if q.fifth == 7 else [q.third, q.fifth, q.seventh]
    candidates = []
    for rotation in range(len(tones)):
        order = tones[rotation:] + tones[:rotation]
        for octave in range(3, 7):
            notes = [12 * octave + (c.root + order[0]) % 12]
            for t in order[1:]:
                pitch = 12 * octave + (c.root + t) % 12
                while pitch <= notes[-1]:
                    pitch += 12
                notes.append(pitch)
            candidates.append(tuple(notes))
    return _best(candidates, previous, centre, low, high, clusters=False)


def stab(c, previous=None, low=57, high=79, centre=68):
    """Three voices for a stab: the third and the seventh (the sound of the
    chord) with a colour tone, from the rootless forms, never a cluster."""
    q = c.quality
    guide = {(c.root + q.third) % 12, (c.root + (q.seventh if q.seventh is not None else q.fifth)) % 12}
    candidates = []
    for form in (q.a_form, q.b_form):
        for drop in range(len(form)):
            three = form[:drop] + form[drop + 1:]
            if len(three) != 3 or not guide <= {(c.root + i) % 12 for i in three}:
                continue
            for octave in range(3, 7):
                voicing = tuple(12 * octave + c.root + i for i in three)
                if not has_cluster(voicing):
                    candidates.append(voicing)
    if not candidates:
        raise ValueError(f"{c.symbol}: no stab voicing holds its third and seventh")
    # An altered or extended chord is heard by its colour: #9 in E7#9.
    colour = {(c.root + t) % 12 for t in q.tones[4:]}
    coloured = [v for v in candidates if colour & {p % 12 for p in v}]
    candidates = coloured or candidates
    return _best(candidates, previous, centre, low, high)


def spread(c, previous=None, low=36, high=76, centre=58):
    """A two-handed ballad voicing: the bass note and the seventh (or fifth)
    above it in the left hand, a rootless voicing in the right."""
    upper = rootless(c, previous[-4:] if previous else None, low=55, high=high, centre=centre + 8)
    bottom = 12 * 3 + c.bass
    while bottom > upper[0] - 7:
        bottom -= 12
    while bottom < low:
        bottom += 12
    # Over a slash chord's bass the left hand adds the chord's root.
    interval = (c.quality.seventh or c.quality.fifth) if c.bass == c.root else (c.root - c.bass) % 12 or 12
    left = [bottom] + [p for p in (bottom + interval, bottom + 7) if p < upper[0]][:1]
    return tuple(left) + upper


# --- Bass ---------------------------------------------------------------------

BASS_LOW, BASS_HIGH = 28, 50  # E1 to D3, the bass's usual range


def nearest(pitch_class, previous, low=BASS_LOW, high=BASS_HIGH):
    """The pitch of a pitch class nearest to `previous` within the range."""
    options = [p for p in range(low, high + 1) if p % 12 == pitch_class]
    return min(options, key=lambda p: (abs(p - previous), p))


def approach(target, previous):
    """A chromatic approach note into `target`, from the side the line comes
    from, never a repeat of the note before."""
    note = target - 1 if previous < target else target + 1
    if note == previous:
        note = target + 1 if note < target else target - 1
    return note


def chord_tones(c, low=BASS_LOW, high=BASS_HIGH + 5):
    """Pitches of the chord's first four tones in the bass range."""
    tones = {(c.root + t) % 12 for t in c.quality.tones[:4]}
    return [p for p in range(low, high + 1) if p % 12 in tones]


def scale_tones(c, low=BASS_LOW, high=BASS_HIGH + 5):
    """Pitches of the scale that goes with the chord: its tones, with the
    second, fourth and sixth filled in (flat where the chord says so)."""
    q = c.quality
    tones = {t % 12 for t in q.tones}
    flat = 13 in q.tones or q.fifth == 6
    tones |= {1 if flat else 2, 5, 8 if flat or 8 in q.tones else 9,
              q.seventh if q.seventh is not None else (10 if q.third == 3 else 11)}
    tones = {(c.root + t) % 12 for t in tones}
    return [p for p in range(low, high + 1) if p % 12 in tones]


def _step(ladder, pitch, up):
    """The next pitch of a ladder above (or below) `pitch`; at the end of the
    ladder, the way back."""
    above = next((p for p in ladder if p > pitch), None)
    below = next((p for p in reversed(ladder) if p < pitch), None)
    if up:
        return above if above is not None else below
    return below if below is not None else above


def step_into(target, previous):
    """A passing note a half or whole step from `target`, the one nearest
    the note before (never that note itself): how a bass line walks into the
    next chord without a leap."""
    options = [target + d for d in (-2, -1, 1, 2) if target + d != previous]
    return min(options, key=lambda p: (abs(p - previous), abs(p - target)))


def walking_line(spans, roots, next_root, bar_ticks, beat=96):
    """A walking bass, one note a beat: the root on each chord change, chord
    tones or scale steps after it, a chromatic approach into the next chord.
    A chord that lasts more than a bar starts its later bars on the fifth or
    the octave, so the line keeps moving. Returns (tick, pitch) pairs."""
    chunks = []  # (start, beats, chord, first pitch)
    for span, root in zip(spans, roots):
        at, first = span.start, root
        while at < span.end:
            length = min(span.end, (at // bar_ticks + 1) * bar_ticks) - at
            chunks.append((at, length // beat, span.chord, first))
            at += length
            fifth = root + span.chord.quality.fifth
            first = fifth if first == root and fifth <= BASS_HIGH else root
    notes = []
    for index, (start, beats, c, first) in enumerate(chunks):
        target = chunks[index + 1][3] if index + 1 < len(chunks) else next_root
        # Up towards a higher target, down towards a lower one; when the
        # target is close, away from the edge of the range and back.
        if abs(target - first) > 2:
            up = target > first
        else:
            up = first < 40
        ladder = chord_tones(c) if index % 2 == 0 else scale_tones(c)
        line = [first]
        while len(line) < beats - 1:
            note = _step(ladder, line[-1], up)
            if note == target:  # arriving early would leave nowhere to go: pass it
                note = _step(ladder, note, up)
            line.append(note)
        if beats >= 2:
            line.append(approach(target, line[-1]))
        for i, pitch in enumerate(line):
            notes.append((start + i * beat, pitch))
    return notes


def bass_roots(spans, start_pitch=36):
    """The root (or slash bass) of each span, moving by the smallest step."""
    roots, previous = [], start_pitch
    for span in spans:
        previous = nearest(span.chord.bass, previous, 31, 47)
        roots.append(previous)
    return roots
