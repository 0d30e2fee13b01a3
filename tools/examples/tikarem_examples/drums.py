"""Drum patterns on the General MIDI percussion map (channel 10).

A pattern is written as a grid, one line per instrument, one character per
step:

    hat    x.o. x.o. x.o. x.o.
    snare  .... X... .... X...
    kick   X... .... X.x. ....

X is an accent, x a normal stroke, o a soft one, g a ghost note, "." a rest.
Blanks and "|" only help the eye. A line may hold several bars.
"""
import zlib

from .mdi import DRUM_CHANNEL, Q

# General MIDI percussion keys by the names used in the patterns.
KIT = {
    "kick2": 35, "kick": 36, "stick": 37, "snare": 38, "clap": 39, "snare2": 40,
    "floor": 41, "hat": 42, "floor2": 43, "pedal": 44, "tom3": 45, "open": 46,
    "tom2": 47, "tom1": 48, "crash": 49, "tom0": 50, "ride": 51, "china": 52,
    "bell": 53, "tamb": 54, "splash": 55, "cowbell": 56, "crash2": 57,
    "bongo_hi": 60, "bongo_lo": 61, "conga_mute": 62, "conga_open": 63,
    "conga_lo": 64, "timb_hi": 65, "timb_lo": 66, "agogo_hi": 67, "agogo_lo": 68,
    "cabasa": 69, "maracas": 70, "guiro_s": 73, "guiro_l": 74, "claves": 75,
    "block_hi": 76, "block_lo": 77, "tri_mute": 80, "triangle": 81, "shaker": 82,
    # General MIDI level 2 adds the metronome's own sounds below 35.
    "sticks": 31, "click": 33, "click_bell": 34,
}

LEVELS = {"X": 118, "x": 96, "o": 72, "g": 38}

# Sounds that ring on: how long before their note off (ticks, at most).
RING = {"crash": 2 * Q, "crash2": 2 * Q, "china": 2 * Q, "splash": Q, "open": Q, "ride": Q // 2,
        "bell": Q // 2, "triangle": Q, "guiro_l": Q // 2}
# Sounds that end one another: the hi-hat's three.
CHOKE = {"hat": "hihat", "pedal": "hihat", "open": "hihat"}


def parse(text):
    """Pattern text to {instrument: string of step characters}."""
    rows = {}
    for line in text.strip().splitlines():
        name, _, steps = line.strip().partition(" ")
        if name not in KIT:
            raise ValueError(f"unknown drum {name!r}")
        steps = steps.replace(" ", "").replace("|", "")
        bad = set(steps) - set(LEVELS) - {"."}
        if bad:
            raise ValueError(f"{name}: unknown strokes {sorted(bad)}")
        rows[name] = rows.get(name, "") + steps
    lengths = {len(s) for s in rows.values()}
    if len(lengths) != 1:
        raise ValueError(f"pattern rows differ in length: { {n: len(s) for n, s in rows.items()} }")
    return rows


def jitter(*parts, spread=4):
    """A small, repeatable velocity offset, so that repeated strokes differ
    the way a player's do."""
    h = zlib.crc32(":".join(map(str, parts)).encode())
    return h % (2 * spread + 1) - spread


class Hit:
    def __init__(self, tick, name, velocity):
        self.tick, self.name, self.velocity = tick, name, velocity


class Grid:
    """Step positions in ticks: `steps` steps to a bar of `bar` ticks, every
    second step pushed late by `swing` ticks (swung eighths or sixteenths)."""

    def __init__(self, bar, steps, swing=0):
        if bar % steps:
            raise ValueError(f"{steps} steps do not divide a bar of {bar} ticks")
        self.bar, self.steps, self.step, self.swing = bar, steps, bar // steps, swing
        if swing and (steps % 2 or swing >= self.step):
            raise ValueError("swing needs an even number of steps and less than a step")

    def tick(self, bar, step):
        return bar * self.bar + step * self.step + (self.swing if step % 2 else 0)


def pattern_hits(rows, grid, first_bar, gain=1.0, seed=""):
    """The strokes of a pattern placed from bar `first_bar` on."""
    hits = []
    for name, steps in rows.items():
        for i, ch in enumerate(steps):
            if ch == ".":
                continue
            bar, step = first_bar + i // grid.steps, i % grid.steps
            velocity = LEVELS[ch] * gain + jitter(seed, name, bar, step, spread=3 if ch == "g" else 5)
            hits.append(Hit(grid.tick(bar, step), name, velocity))
    return hits


def place(example, hits, grid, start, end, channel=DRUM_CHANNEL):
    """Writes strokes (ticks relative to `start`) with their note offs. A
    stroke ends on a later step of the grid, so note offs add no ticks of
    their own, and never after the next stroke of the same sound or of one
    that chokes it, nor after `end`."""
    steps = sorted({grid.tick(b, s) for b in range((end - start) // grid.bar + 1) for s in range(grid.steps)}
                   | {end - start})
    by_sound = {}
    for hit in hits:
        by_sound.setdefault(CHOKE.get(hit.name, hit.name), []).append(hit.tick)
    for hit in sorted(hits, key=lambda h: (h.tick, KIT[h.name])):
        if start + hit.tick >= end:
            continue
        group = by_sound[CHOKE.get(hit.name, hit.name)]
        later = [t for t in group if t > hit.tick]
        limit = min([end - start] + later)
        want = hit.tick + RING.get(hit.name, 1)
        off = next((t for t in steps if t >= want), end - start)
        off = min(off, limit)
        example.note(start + hit.tick, channel, KIT[hit.name], hit.velocity, off - hit.tick)


class Groove:
    """A drum groove: named patterns of one or more bars and the order in
    which one pass plays them (the form, e.g. "AAAB")."""

    def __init__(self, steps, patterns, form, swing=0, gain=1.0, crash=None):
        self.steps = steps
        self.patterns = {key: parse(text) for key, text in patterns.items()}
        self.form = form
        self.swing = swing
        self.gain = gain
        self.crash = crash  # a cymbal struck on the first beat of a pass

    def bars_of(self, key):
        return len(next(iter(self.patterns[key].values()))) // self.steps

    def bars(self):
        return sum(self.bars_of(key) for key in self.form)

    def hits(self, meter, seed, first_bar=0, form=None, crash=True):
        grid = Grid(meter.bar, self.steps, self.swing)
        hits, bar = [], first_bar
        for key in form or self.form:
            hits += pattern_hits(self.patterns[key], grid, bar, self.gain, seed)
            bar += self.bars_of(key)
        if crash and self.crash:
            first = first_bar * meter.bar
            # The cymbal takes the place of the time keeper on that beat.
            hits = [h for h in hits if not (h.tick == first and h.name in ("hat", "ride", "open"))]
            hits.append(Hit(first, self.crash, 112 * self.gain))
        return grid, hits
