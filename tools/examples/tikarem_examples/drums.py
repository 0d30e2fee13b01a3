"""Drum patterns on the General MIDI percussion map (channel 10).

A pattern is written as a grid, one line per instrument, one character per
step:

    hat    x.o. x.o. x.o. x.o.
    snare  .... X... .... X...
    kick   X... .... X.x. ....

X is an accent, x a normal stroke, o a soft one, g a ghost note, "." a rest.
Blanks and "|" only help the eye. A line may hold several bars.
"""
import math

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

# How loud a stroke of each letter is, in dB against the instrument's
# accent.
STROKES = {"X": 0.0, "x": -4.0, "o": -9.0, "g": -18.0}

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
        bad = set(steps) - set(STROKES) - {"."}
        if bad:
            raise ValueError(f"{name}: unknown strokes {sorted(bad)}")
        rows[name] = rows.get(name, "") + steps
    lengths = {len(s) for s in rows.values()}
    if len(lengths) != 1:
        raise ValueError(f"pattern rows differ in length: { {n: len(s) for n, s in rows.items()} }")
    return rows


# --- The kit's balance --------------------------------------------------------

# Loudness of each sound of the default SoundFont at velocity 100 and full
# channel volume, in LUFS over the 400 ms after the stroke (the library level
# test's meter). Its standard and jazz kits share their sounds; the brush kit
# has brushes on 38 to 40 and most other sounds 6 dB louder.
SOUND_DB = {
    31: -34.9, 33: -36.8, 34: -30.4, 35: -27.2, 36: -27.5, 37: -32.4, 38: -25.4, 39: -29.8,
    40: -26.3, 41: -24.6, 42: -37.8, 43: -24.7, 44: -35.3, 45: -25.0, 46: -38.1, 47: -25.6,
    48: -25.7, 49: -26.1, 50: -25.9, 51: -40.3, 52: -27.8, 53: -38.2, 54: -28.5, 55: -29.1,
    56: -30.7, 57: -26.3, 60: -32.5, 61: -30.0, 62: -34.3, 63: -28.6, 64: -26.1, 65: -26.5,
    66: -25.6, 67: -29.9, 68: -28.7, 69: -28.9, 70: -34.7, 73: -29.0, 74: -30.0, 75: -29.1,
    76: -30.7, 77: -29.6, 80: -39.4, 81: -30.5, 82: -30.9,
}
BRUSH_DB = {k: v + 6.0 if k > 42 else v for k, v in SOUND_DB.items()}
BRUSH_DB.update({38: -33.5, 39: -31.7, 40: -33.4, 41: -24.2, 42: -31.8, 44: -29.2})

# Kits by program on channel 10 (bank select MSB 120, the rhythm bank). A
# synthesizer without the brush or jazz kit plays the standard one: the
# patterns use only keys whose standard sound is the same instrument (brush
# taps on the snare's key, no swirls), so they still make sense there.
KITS = {"standard": (0, SOUND_DB), "jazz": (32, SOUND_DB), "brush": (40, BRUSH_DB)}
RHYTHM_BANK = 120

# Where each instrument sits against the snare's accent, in dB: the ride and
# hi-hat carry the time under a backbeat, not 20 dB below it.
ROLE_DB = {
    "kick": 0, "kick2": 0, "snare": 0, "snare2": 0, "stick": -2, "clap": -2,
    "floor": -1, "floor2": -1, "tom3": -1, "tom2": -1, "tom1": -1, "tom0": -1,
    "hat": -8, "pedal": -10, "open": -6, "ride": -6, "bell": -5, "crash": -3, "crash2": -3,
    "china": -4, "splash": -6, "tamb": -8, "cowbell": -5, "claves": -4, "block_hi": -4,
    "block_lo": -4, "bongo_hi": -3, "bongo_lo": -3, "conga_mute": -3, "conga_open": -3,
    "conga_lo": -3, "timb_hi": -2, "timb_lo": -2, "agogo_hi": -5, "agogo_lo": -5,
    "cabasa": -10, "maracas": -10, "shaker": -10, "guiro_s": -8, "guiro_l": -8,
    "triangle": -9, "tri_mute": -9, "sticks": 0, "click": 0, "click_bell": 0,
}
# The snare's accent, in LUFS at full channel volume: low enough that the
# quietest sound of the kit (the ride) reaches its place at velocity 127.
REFERENCE_DB = -30.0


def velocity(name, level_db, kit="standard", roles=None):
    """The velocity that sounds `name` at `level_db` against its place in the
    kit (the synthesizer's velocity curve is 40 log10(v / 127) dB); `roles`
    moves instruments of a style (the ride leads in jazz)."""
    sound = KITS[kit][1][KIT[name]] + 40 * math.log10(127 / 100)
    target = REFERENCE_DB + (roles or {}).get(name, ROLE_DB[name]) + level_db
    return max(1, min(127, round(127 * 10 ** ((target - sound) / 40))))


def db(gain):
    """A velocity factor as dB on the synthesizer's velocity curve."""
    return 40 * math.log10(gain)


def setup_kit(example, kit="standard", volume=127, expression=127, tick=0):
    """Bank, kit and levels of channel 10 at the start of an example, so that
    nothing lingers from the example played before."""
    example.control(DRUM_CHANNEL, 0, RHYTHM_BANK, tick)
    example.control(DRUM_CHANNEL, 32, 0, tick)
    example.program(DRUM_CHANNEL, KITS[kit][0], tick)
    example.control(DRUM_CHANNEL, 7, volume, tick)
    example.control(DRUM_CHANNEL, 11, expression, tick)


# --- Feel -------------------------------------------------------------------------

def accent_db(tick, beat, bar_ticks):
    """A player's dynamics by place in the bar instead of random jitter: the
    one a little stronger, beats over their off-beats, the off-beat eighth over
    the sixteenths between."""
    if tick % bar_ticks == 0:
        return 1.0
    where = (tick % beat) / beat
    if where == 0:
        return 0.0
    if abs(where - 0.5) < 0.01:
        return -1.5
    if abs(where - 1 / 3) < 0.01:
        return -3.0
    if where > 0.5 and abs(where - 0.75) > 0.01:
        return -2.0  # a triplet's last eighth or a swung one
    return -3.0


def swing_ratio(tempo):
    """Long to short eighth of swing: a triplet's 2:1 at ballad and medium
    tempos, evening out as the tempo rises, as players do."""
    return max(1.3, min(2.0, 2.0 - (tempo - 120) * 0.0075))


class Hit:
    def __init__(self, tick, name, level_db):
        self.tick, self.name, self.level = tick, name, level_db


class Grid:
    """Step positions in ticks: `steps` steps to a bar of `bar` ticks, every
    second step pushed late by `swing` ticks (swung eighths or sixteenths).
    With a `ratio`, a grid of three steps to the `beat` is a swing grid: its
    last step falls where the long eighth of that ratio ends."""

    def __init__(self, bar, steps, swing=0, ratio=None, beat=None):
        if bar % steps:
            raise ValueError(f"{steps} steps do not divide a bar of {bar} ticks")
        self.bar, self.steps, self.step, self.swing = bar, steps, bar // steps, swing
        if swing and (steps % 2 or swing >= self.step):
            raise ValueError("swing needs an even number of steps and less than a step")
        self.beat = beat
        self.let = None
        if ratio is not None:
            if beat is None or beat != 3 * self.step:
                raise ValueError("a swing ratio needs three steps to the beat")
            self.let = round(beat * ratio / (1 + ratio))

    def tick(self, bar, step):
        if self.let is not None and step % 3 == 2:
            return bar * self.bar + (step - 2) * self.step + self.let
        return bar * self.bar + step * self.step + (self.swing if step % 2 else 0)


def pattern_hits(rows, grid, first_bar, level_db=0.0, feel=None):
    """The strokes of a pattern placed from bar `first_bar` on, each at its
    written level shaped by its place in the bar and, with `feel`
    ({instrument: ticks}), played that much behind the grid."""
    hits = []
    beat = grid.beat or grid.bar
    for name, steps in rows.items():
        late = (feel or {}).get(name, 0)
        for i, ch in enumerate(steps):
            if ch == ".":
                continue
            bar, step = first_bar + i // grid.steps, i % grid.steps
            tick = grid.tick(bar, step)
            written = bar * grid.bar + step * grid.step
            level = STROKES[ch] + level_db + accent_db(written, beat, grid.bar)
            hits.append(Hit(tick + late, name, level))
    return hits


def place(example, hits, grid, start, end, channel=DRUM_CHANNEL, kit="standard", roles=None):
    """Writes strokes (ticks relative to `start`) with their note offs. A
    stroke ends on a later step of the grid, never after the next stroke of
    the same sound or of one that chokes it, nor after `end`."""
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
        if off <= hit.tick:
            continue
        example.note(start + hit.tick, channel, KIT[hit.name], velocity(hit.name, hit.level, kit, roles),
                     off - hit.tick)


class Groove:
    """A drum groove: named patterns of one or more bars and the order in
    which one pass plays them (the form, e.g. "AAAB").

    gain: a velocity factor for the whole groove (a ballad plays softer).
    kit: "standard", "jazz" or "brush". swung: a triplet grid whose swing
    ratio follows the tempo (see swing_ratio). feel: {instrument: ticks} it
    plays behind the others, e.g. a laid-back snare. ending: the strokes of
    a song's final chord, (instrument, stroke letter) pairs. roles: the
    style's own balance (see ROLE_DB). double: a double-time feel, the
    grid's beat half the written one, swung as at twice the tempo."""

    def __init__(self, steps, patterns, form, swing=0, gain=1.0, crash=None, kit="standard",
                 swung=False, feel=None, ending=(("crash", "X"), ("kick", "X")), roles=None,
                 double=False):
        self.steps = steps
        self.patterns = {key: parse(text) for key, text in patterns.items()}
        self.form = form
        self.swing = swing
        self.gain = gain
        self.crash = crash  # a cymbal struck on the first beat of a pass
        self.kit, self.swung, self.feel, self.ending = kit, swung, feel or {}, ending
        self.roles = roles or {}
        self.double = double

    def bars_of(self, key):
        return len(next(iter(self.patterns[key].values()))) // self.steps

    def bars(self):
        return sum(self.bars_of(key) for key in self.form)

    def grid(self, meter, tempo):
        factor = 2 if self.double else 1
        ratio = swing_ratio(tempo * factor) if self.swung else None
        return Grid(meter.bar, self.steps, self.swing, ratio, meter.pulse // factor)

    def hits(self, meter, tempo, first_bar=0, form=None, crash=True):
        grid = self.grid(meter, tempo)
        hits, bar = [], first_bar
        for key in form or self.form:
            hits += pattern_hits(self.patterns[key], grid, bar, db(self.gain), self.feel)
            bar += self.bars_of(key)
        if crash and self.crash:
            hits = self.with_crash(hits, first_bar * meter.bar)
        return grid, hits

    def with_crash(self, hits, tick):
        """The cymbal takes the place of the time keeper on that beat."""
        hits = [h for h in hits if not (h.tick == tick and h.name in ("hat", "ride", "open"))]
        return hits + [Hit(tick, self.crash, db(self.gain) - 1)]


# Styles' own balances and endings.
JAZZ_ROLES = {"ride": 0, "pedal": -6, "kick": -4, "snare": -4}
JAZZ_ENDING = (("crash", "x"), ("kick", "x"), ("snare", "x"))
BRUSH_ROLES = {"snare": 0, "ride": -2, "pedal": -6, "kick": -6}
SOFT_ENDING = (("crash", "o"), ("kick", "o"))
BOSSA_ENDING = (("stick", "x"), ("kick", "o"), ("hat", "o"))
SON_ENDING = (("claves", "X"), ("conga_open", "X"), ("cowbell", "X"), ("kick", "x"))
REGGAE_ENDING = (("kick", "X"), ("stick", "X"), ("open", "x"))
