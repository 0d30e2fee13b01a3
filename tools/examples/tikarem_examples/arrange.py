"""A band that plays chord charts: drums, bass and chord instruments, each a
part with a rhythm written as a grid.

Comping grids (Comp): X accent, x normal, o soft hit of the whole voicing;
"-" holds the step before, "." is silence. Arpeggio grids (Arp): a digit
plays that voice of the voicing, counted from the lowest (0). Bass grids
(Bass): R root, 3 third, 5 fifth (below when the root sits high), 6 sixth,
7 seventh, 8 octave, A a passing note a step from the next chord's root, N the
next chord's root played early, x a muted ghost note; "-" holds, "." rests.
Blanks and "|" only help the eye; a grid may span several bars and repeats.
"""
from . import drums, harmony
from .mdi import CHORUS, DRUM_CHANNEL, EXPRESSION, PAN, PROGRAM, Q, REVERB, VOLUME

PIANO, BASS, EXTRA = 0, 1, 2  # channels 1, 2 and 3; drums are on channel 10

LEVELS = {"X": 112, "x": 92, "o": 70}


def _bars(text, steps):
    cells = "".join(text.split()).replace("|", "")
    if len(cells) % steps:
        raise ValueError(f"a grid of {len(cells)} steps is no whole number of {steps}-step bars")
    return [cells[i:i + steps] for i in range(0, len(cells), steps)]


class Part:
    """One instrument of the band on its own channel."""

    def __init__(self, channel, program, volume=100, pan=64, reverb=40, chorus=0):
        self.channel, self.program = channel, program
        self.volume, self.pan, self.reverb, self.chorus = volume, pan, reverb, chorus

    def setup(self, example, expression=127):
        if self.program is not None:
            example.add(0, PROGRAM + self.channel, self.program)
        for controller, value in ((VOLUME, self.volume), (EXPRESSION, expression), (PAN, self.pan),
                                  (REVERB, self.reverb), (CHORUS, self.chorus)):
            example.control(self.channel, controller, value)


def _scaled(velocity, level_db):
    """A velocity moved by dB on the synthesizer's velocity curve."""
    return velocity * 10 ** (level_db / 40)


class _Grid:
    def __init__(self, meter, steps, swing, tempo=None):
        ratio = drums.swing_ratio(tempo) if tempo is not None and steps % 3 == 0 and \
            meter.bar // steps * 3 == meter.pulse else None
        self.grid = drums.Grid(meter.bar, steps, swing, ratio, meter.pulse)
        self.steps = steps

    def accent(self, bar, step):
        """The written position's place in the bar, as dB (drums.accent_db)."""
        return drums.accent_db(bar * self.grid.bar + step * self.grid.step, self.grid.beat, self.grid.bar)

    def hits(self, cells, bar, hit_chars):
        """(step, char, end step) of each hit in a bar's cells; the end step
        is where the note stops: the next cell that is not a hold."""
        found = []
        for i, ch in enumerate(cells):
            if ch in hit_chars:
                j = i + 1
                while j < len(cells) and cells[j] == "-":
                    j += 1
                found.append((i, ch, j))
        return found

    def tick(self, bar, step):
        if step >= self.steps:
            return (bar + 1) * self.grid.bar
        return self.grid.tick(bar, step)


class Comp(Part):
    """Chords struck in a rhythm, voiced by `voicing` (harmony.rootless,
    harmony.close, ...), each voicing led smoothly from the one before."""

    def __init__(self, channel, program, voicing, steps, rhythm, gain=1.0, swing=0, roll=0,
                 swung=False, **mix):
        super().__init__(channel, program, **mix)
        self.voicing, self.steps, self.gain, self.swing, self.roll = voicing, steps, gain, swing, roll
        self.swung = swung  # a triplet grid swung by the tempo's ratio
        self.rhythm = _bars(rhythm, steps)

    def play(self, example, start, spans, bars, meter, end, seed, next_chord=None, crash=True):
        previous = None
        grid = _Grid(meter, self.steps, self.swing)
        for tick, off, ch, span, bar, step in self.plan(spans, bars, meter, end - start, example.tempo):
            previous = self.voicing(span.chord, previous)
            velocity = _scaled(LEVELS[ch] * self.gain, grid.accent(bar, max(step, 0)))
            self._strike(example, start + tick, start + off, previous, velocity)

    def plan(self, spans, bars, meter, length, tempo=None):
        """The strikes of the rhythm over the chart, as (tick, off, level,
        span, bar, step). A strike an eighth or less before a chord change,
        held into it, anticipates the new chord, as a comping player pushes
        it; a chord that no strike reaches is struck on its first beat, so
        no chord of the chart falls into a rest of the rhythm."""
        grid = _Grid(meter, self.steps, self.swing, tempo if self.swung else None)
        push = meter.pulse // 2
        plan, reached = [], set()
        for bar in range(bars):
            cells = self.rhythm[bar % len(self.rhythm)]
            for step, ch, stop in grid.hits(cells, bar, LEVELS):
                tick, stop_tick = grid.tick(bar, step), grid.tick(bar, stop)
                index = spans.index(harmony.chord_at(spans, tick))
                following = spans[index + 1] if index + 1 < len(spans) else None
                if following and 0 < following.start - tick <= push and stop_tick > following.start:
                    index += 1
                span = spans[index]
                off = min(stop_tick, span.end, length)
                if off > tick:
                    plan.append((tick, off, ch, span, bar, step))
                    reached.add(index)
        for index, span in enumerate(spans):
            if index in reached or span.start >= length:
                continue
            later = [p[0] for p in plan if p[0] > span.start]
            off = min([span.start + meter.pulse, span.end, length] + later)
            plan.append((span.start, off, "x", span, span.start // meter.bar, -1))
        return sorted(plan, key=lambda p: p[0])

    def _strike(self, example, tick, off, voicing, velocity):
        for index, pitch in enumerate(voicing):
            # A rolled chord spreads its notes from the bottom up.
            at = min(tick + index * self.roll, off - 1)
            top = 4 if index == len(voicing) - 1 else 0  # the top voice sings a little
            example.note(at, self.channel, pitch, velocity + top, off - at)

    def final(self, example, tick, length, chord, previous=None):
        voicing = self.voicing(chord, previous)
        self._strike(example, tick, tick + length, voicing, 84 * self.gain)


class Chords(Comp):
    """A chord struck on each change and held until the next: pads, organ
    swells, the rolled chords of a free intro."""

    def __init__(self, channel, program, voicing, gain=1.0, roll=0, **mix):
        super().__init__(channel, program, voicing, 1, "x", gain=gain, roll=roll, **mix)

    def play(self, example, start, spans, bars, meter, end, seed, next_chord=None, crash=True):
        previous = None
        for index, span in enumerate(spans):
            off = min(span.end, end - start)
            if off <= span.start:
                continue
            previous = self.voicing(span.chord, previous)
            self._strike(example, start + span.start, start + off, previous, 80 * self.gain)


class Arp(Comp):
    """Single voices of the voicing in a rhythm: digit n plays voice n."""

    def play(self, example, start, spans, bars, meter, end, seed, next_chord=None, crash=True):
        grid = _Grid(meter, self.steps, self.swing)
        previous, voiced = None, {}
        for bar in range(bars):
            cells = self.rhythm[bar % len(self.rhythm)]
            for step, ch, stop in grid.hits(cells, bar, "0123456789"):
                tick = grid.tick(bar, step)
                span = harmony.chord_at(spans, tick)
                if id(span) not in voiced:
                    previous = voiced[id(span)] = self.voicing(span.chord, previous)
                voicing = voiced[id(span)]
                pitch = voicing[min(int(ch), len(voicing) - 1)]
                off = min(grid.tick(bar, stop), span.end, end - start)
                if off <= tick:
                    continue
                example.note(start + tick, self.channel, pitch,
                             _scaled(84 * self.gain, grid.accent(bar, step)), off - tick)


class Bass(Part):
    """A bass line from a grid of chord degrees."""

    def __init__(self, channel, program, steps, rhythm, gain=1.0, swing=0, **mix):
        super().__init__(channel, program, **mix)
        self.steps, self.gain, self.swing = steps, gain, swing
        self.rhythm = _bars(rhythm, steps)

    def play(self, example, start, spans, bars, meter, end, seed, next_chord=None, crash=True):
        grid = _Grid(meter, self.steps, self.swing)
        roots = dict(zip(map(id, spans), harmony.bass_roots(spans)))
        previous = roots[id(spans[0])]
        for bar in range(bars):
            cells = self.rhythm[bar % len(self.rhythm)]
            bar_end = (bar + 1) * meter.bar
            following = harmony.chord_at(spans, bar_end) if bar_end < spans[-1].end else None
            for step, ch, stop in grid.hits(cells, bar, "R35678ANx"):
                tick = grid.tick(bar, step)
                span = harmony.chord_at(spans, tick)
                root = roots[id(span)]
                if following is not None:
                    next_root = roots[id(following)]
                else:
                    next_root = harmony.nearest(next_chord.bass, root, 31, 47)
                # A new chord is heard from its root.
                degree = "R" if tick == span.start and ch in "35678" else ch
                pitch = self._pitch(degree, span.chord, root, next_root, previous)
                off = grid.tick(bar, stop)
                if ch == "x":
                    off = tick + max(6, grid.grid.step // 2)
                elif ch != "N":
                    off = min(off, span.end)
                off = min(off, end - start) - (2 if ch != "x" else 0)
                if off <= tick:
                    continue
                level = 54 if ch == "x" else _scaled(100, grid.accent(bar, step))
                example.note(start + tick, self.channel, pitch, level * self.gain, off - tick)
                previous = pitch

    @staticmethod
    def _pitch(ch, chord, root, next_root, previous):
        q = chord.quality
        if ch in "Rx":
            return root
        if ch == "N":
            return next_root
        if ch == "A":
            return harmony.step_into(next_root, previous)
        if chord.bass != chord.root:
            return root  # over a slash chord the bass holds its note
        if ch == "8":
            return root + 12
        interval = {"3": q.third, "5": q.fifth, "6": 9, "7": q.seventh or 10}[ch]
        pitch = root + interval
        # A fifth or sixth falls below the root when the root sits high.
        if ch in "56" and pitch > harmony.BASS_HIGH + 2:
            pitch -= 12
        return pitch

    def final(self, example, tick, length, chord, previous=None):
        pitch = harmony.nearest(chord.bass, 33, 28, 40)
        example.note(tick, self.channel, pitch, 100 * self.gain, length)


class Walk(Part):
    """A walking bass: a note on every beat (see harmony.walking_line). In
    the bars that `two_feel` names (a function of the bar number), the bass
    plays "in two": half notes on one and three, the line's notes there.
    `double`: a double-time feel, two notes to the written beat."""

    def __init__(self, channel, program, gain=1.0, two_feel=None, double=False, **mix):
        super().__init__(channel, program, **mix)
        self.gain = gain
        self.two_feel = two_feel or (lambda bar: False)
        self.double = double

    def play(self, example, start, spans, bars, meter, end, seed, next_chord=None, crash=True):
        roots = harmony.bass_roots(spans)
        next_root = harmony.nearest(next_chord.bass, roots[-1], 31, 47)
        pulse = meter.pulse // 2 if self.double else meter.pulse
        line = harmony.walking_line(spans, roots, next_root, meter.bar, pulse)
        for tick, pitch in line:
            beat = (tick % meter.bar) // pulse
            length = pulse
            if self.two_feel(tick // meter.bar):
                if beat % 2:
                    continue
                length = 2 * pulse
            # Beats one and three lead, two and four lie back into the ride.
            strong = beat % 2 == 0
            off = min(tick + length - 6, end - start)
            example.note(start + tick, self.channel, pitch, (100 if strong else 92) * self.gain, off - tick)

    final = Bass.final


class Drums(Part):
    """The drummer: pattern A, bar after bar, a fill (pattern F) to close
    every `fill_every` bars and the section, a crash on its first beat. In
    the bars that `two_feel` names (a function of the bar number), pattern T
    (the time "in two") takes pattern A's place."""

    def __init__(self, groove, fill_every=8, two_feel=None, **mix):
        super().__init__(DRUM_CHANNEL, None, **mix)
        self.groove, self.fill_every = groove, fill_every
        self.two_feel = two_feel or (lambda bar: False)

    def setup(self, example, expression=127):
        drums.setup_kit(example, self.groove.kit, self.volume, expression)
        for controller, value in ((PAN, self.pan), (REVERB, self.reverb), (CHORUS, self.chorus)):
            example.control(self.channel, controller, value)

    def play(self, example, start, spans, bars, meter, end, seed, next_chord=None, crash=True):
        g = self.groove
        if "F" in g.patterns and g.bars_of("F") != 1:
            raise ValueError("a drummer's fill (pattern F) is one bar")
        grid = g.grid(meter, example.tempo)
        main = g.patterns["A"]
        main_bars = g.bars_of("A")
        hits = []
        for bar in range(bars):
            fill = "F" in g.patterns and (bar + 1 == bars or (bar + 1) % self.fill_every == 0)
            in_two = "T" in g.patterns and self.two_feel(bar)
            time = g.patterns["T"] if in_two else main
            time_bars = g.bars_of("T") if in_two else main_bars
            rows = g.patterns["F"] if fill else {
                name: cells[(bar % time_bars) * g.steps:(bar % time_bars + 1) * g.steps]
                for name, cells in time.items()}
            hits += drums.pattern_hits(rows, grid, bar, drums.db(g.gain), g.feel)
        if crash and g.crash:
            hits = g.with_crash(hits, 0)
        drums.place(example, hits, grid, start, end, kit=g.kit, roles=g.roles)

    def final(self, example, tick, length, chord=None, previous=None):
        """The style's last stroke under the final chord."""
        g = self.groove
        for name, stroke in g.ending:
            ring = min(length, 4 * Q) if name in drums.RING else min(length, Q // 2)
            example.note(tick, DRUM_CHANNEL, drums.KIT[name],
                         drums.velocity(name, drums.STROKES[stroke] + drums.db(g.gain), g.kit, g.roles), ring)

    def count_in(self, example, start, bars, meter):
        """Side stick on the beats; a count of two bars gives the first one in
        half time."""
        for bar in range(bars):
            slow = bars > 1 and bar == 0
            for index in range(meter.lamps_per_bar):
                if slow and index % 2:
                    continue
                tick = start + bar * meter.bar + index * meter.lamp
                level = drums.STROKES["X" if index == 0 else "x"]
                example.note(tick, DRUM_CHANNEL, drums.KIT["stick"],
                             drums.velocity("stick", level, self.groove.kit), meter.lamp // 2)


class Style:
    """A band: its parts, and the instrument that plays a free intro alone."""

    def __init__(self, parts, intro=None):
        self.parts = parts
        self.intro = intro
