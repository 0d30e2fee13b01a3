"""The metronome clicks: the meters people practise, subdivided or not, in
several sound sets of the General MIDI percussion.

One pass is one row of beat lamps (as many whole bars as fit sixteen lamps);
each beat lights its lamp, the first of the bar accented. The first beat of
the bar sounds the accent, the first beat of each further group (3+2 in 5/4,
2+2+3 in 7/8 ...) a lighter accent, subdivisions softly between the beats.
"""
from dataclasses import dataclass

from . import drums, levels
from .mdi import DRUM_CHANNEL, Example, Meter


@dataclass(frozen=True)
class Sound:
    accent: tuple  # (drum, velocity) on the one
    group: tuple   # on the first beat of a further group
    beat: tuple    # on the other beats
    sub: tuple     # on the subdivisions


SOUNDS = {
    "metronome": Sound(("click_bell", 112), ("click", 127), ("click", 118), ("click", 76)),
    "stick": Sound(("stick", 124), ("stick", 106), ("stick", 86), ("hat", 58)),
    "claves": Sound(("claves", 124), ("claves", 104), ("claves", 82), ("maracas", 66)),
    "blocks": Sound(("block_hi", 120), ("block_hi", 92), ("block_lo", 94), ("block_lo", 56)),
    "cowbell": Sound(("cowbell", 122), ("cowbell", 100), ("cowbell", 78), ("cabasa", 64)),
    # A quiet pulse under a pattern in another sound: the foot on the hi-hat.
    "pulse": Sound(("pedal", 110), ("pedal", 96), ("pedal", 96), ("pedal", 70)),
}

# Two bars of sixteenths: the claves of son and rumba, either side first.
SON_3_2 = "X.....x.....x... ....x...x......."
SON_2_3 = "....X...x....... X.....x.....x..."
RUMBA_3_2 = "X.....x.......x. ....x...x......."
# Sixteenths whose accent moves one sixteenth later each bar.
SHIFT = "".join(("xxxx"[:k] + "X" + "xxxx"[k + 1:]) * 4 for k in range(4))


@dataclass(frozen=True)
class Layer:
    """A second voice over the beats, in its own sound: `count` even strokes
    to the bar (a polyrhythm against the beats, or quintuplets; rounded to
    the nearest tick where the bar does not divide), or a `pattern` of
    strokes ("X" accent, "x" stroke, "." rest) spread evenly over as many
    bars as it spans (`bars`), repeated through the row."""
    drum: str
    velocity: int
    count: int = None
    pattern: str = None
    bars: int = 1
    accent: int = None  # velocity of an "X", or of the stroke on the one


@dataclass(frozen=True)
class Click:
    slot: int
    caption: str
    tempo: int
    meter: str
    sound: str
    sub: int = 1             # notes to a beat lamp: 2 eighths, 3 triplets, 4 sixteenths
    swing: bool = False      # swung eighths: the second of two on the last triplet
    groups: tuple = None     # lamps per group, for the lighter accents
    only: tuple = None       # beats that sound (lamp indices in the bar); all when None
    layout: str = "compact"
    layers: tuple = ()       # voices over the beats (Layer)
    lamp: int = None         # ticks from lamp to lamp, when not the denominator's note


CLICKS = [
    Click(1, "4/4", 100, "4/4", "metronome"),
    Click(2, "3/4", 90, "3/4", "metronome"),
    Click(3, "2/4", 100, "2/4", "metronome"),
    Click(4, "5/4", 110, "5/4", "metronome", groups=(3, 2)),
    Click(5, "6/8", 90, "6/8", "metronome"),
    Click(6, "7/8", 100, "7/8", "metronome", groups=(2, 2, 3)),
    Click(7, "9/8", 80, "9/8", "metronome"),
    Click(8, "12/8", 80, "12/8", "metronome"),
    Click(9, "4/4-Eighths", 90, "4/4", "metronome", sub=2),
    Click(10, "4/4-Triplets", 80, "4/4", "metronome", sub=3),
    Click(11, "4/4-16ths", 72, "4/4", "metronome", sub=4),
    Click(12, "4/4-Swing", 120, "4/4", "metronome", sub=2, swing=True),
    Click(13, "3/4-Eighths", 90, "3/4", "metronome", sub=2),
    Click(14, "Backbeat", 120, "4/4", "metronome", only=(1, 3), layout="long"),
    Click(15, "4/4-Stick", 100, "4/4", "stick"),
    Click(16, "3/4-Stick", 96, "3/4", "stick"),
    Click(17, "12/8-Stick", 72, "12/8", "stick"),
    Click(18, "Swing/Stick", 140, "4/4", "stick", sub=2, swing=True, layout="long"),
    Click(19, "4/4-Claves", 100, "4/4", "claves"),
    Click(20, "2/4-Claves", 112, "2/4", "claves", sub=2),
    Click(21, "6/8-Claves", 100, "6/8", "claves"),
    Click(22, "4/4-Blocks", 100, "4/4", "blocks"),
    Click(23, "3/4-Blocks", 120, "3/4", "blocks"),
    Click(24, "5/4-Blocks", 120, "5/4", "blocks", groups=(2, 3)),
    Click(25, "7/8-Blocks", 120, "7/8", "blocks", groups=(3, 2, 2)),
    Click(26, "9/8-Blocks", 90, "9/8", "blocks", groups=(2, 2, 2, 3)),
    Click(27, "4/4-Cowbell", 110, "4/4", "cowbell"),
    Click(28, "2/4-Cowbell", 120, "2/4", "cowbell", sub=2),
    Click(29, "5/8", 140, "5/8", "metronome", groups=(3, 2)),
    Click(30, "7/4", 100, "7/4", "metronome", groups=(4, 3)),
    Click(31, "11/8", 160, "11/8", "blocks", groups=(3, 3, 3, 2)),
    Click(32, "13/8", 160, "13/8", "blocks", groups=(3, 3, 3, 2, 2)),
    Click(33, "2/2", 180, "2/2", "metronome", sub=2),
    # Polyrhythms: the beats in one sound, the other rhythm in another.
    Click(34, "3-over-2", 90, "2/4", "claves", layers=(Layer("cowbell", 96, count=3, accent=112),)),
    Click(35, "4-over-3", 80, "3/4", "claves", layers=(Layer("cowbell", 96, count=4, accent=112),)),
    Click(36, "5-over-4", 66, "4/4", "claves", layers=(Layer("cowbell", 96, count=5, accent=112),)),
    Click(37, "Quintuplets", 60, "4/4", "metronome", layers=(Layer("hat", 84, count=20, accent=100),)),
    Click(38, "Accent/Shift", 80, "4/4", "metronome", layers=(Layer("hat", 70, pattern=SHIFT, bars=4, accent=118),)),
    Click(39, "Son/2-3", 100, "4/4", "pulse", layers=(Layer("claves", 104, pattern=SON_2_3, bars=2, accent=120),)),
    Click(40, "Rumba/3-2", 100, "4/4", "pulse", layers=(Layer("claves", 104, pattern=RUMBA_3_2, bars=2, accent=120),)),
]


def build(click):
    meter = Meter(click.meter, lamp=click.lamp, groups=click.groups)
    example = Example(click.caption, click.tempo, meter)
    drums.setup_kit(example, expression=levels.expression("C", click.slot))
    sound = SOUNDS[click.sound]
    bars = meter.bars_per_row
    step = meter.lamp // click.sub
    if click.swing and click.sub != 2:
        raise ValueError(f"{click.caption}: swing is for eighths")
    offsets = [0, meter.lamp * 2 // 3] if click.swing else [i * step for i in range(click.sub)]
    group_starts = meter.group_starts()
    for bar in range(bars):
        for index in range(meter.lamps_per_bar):
            beat = (bar * meter.lamps_per_bar + index) * meter.lamp
            for n, offset in enumerate(offsets):
                if n:
                    name, velocity = sound.sub
                elif click.only is not None and index not in click.only:
                    continue
                elif index == 0:
                    name, velocity = sound.accent
                elif index in group_starts:
                    name, velocity = sound.group
                else:
                    name, velocity = sound.beat
                # Each note ends at the next subdivision, or halfway to the next beat.
                following = offsets[n + 1] if n + 1 < len(offsets) else meter.lamp
                length = following - offset if len(offsets) > 1 else meter.lamp // 2
                example.note(beat + offset, DRUM_CHANNEL, drums.KIT[name], velocity, length)
    for layer in click.layers:
        _play_layer(example, layer, meter, bars)
    example.lamps(0, bars)
    example.end_mark(bars * meter.bar)
    return example


def _play_layer(example, layer, meter, bars):
    strokes = []  # (tick, velocity)
    if layer.count:
        for bar in range(bars):
            for i in range(layer.count):
                velocity = layer.accent if i == 0 and layer.accent else layer.velocity
                strokes.append((bar * meter.bar + round(i * meter.bar / layer.count), velocity))
    else:
        cells = layer.pattern.replace(" ", "").replace("|", "")
        span = layer.bars * meter.bar
        if span % len(cells) or bars % layer.bars:
            raise ValueError(f"{layer.pattern!r} does not fit {layer.bars} bars of {meter.text}")
        step = span // len(cells)
        for start in range(0, bars * meter.bar, span):
            for i, ch in enumerate(cells):
                if ch != ".":
                    strokes.append((start + i * step, layer.accent if ch == "X" else layer.velocity))
    ends = [t for t, _ in strokes[1:]] + [bars * meter.bar]
    for (tick, velocity), following in zip(strokes, ends):
        length = max(1, min(following - tick, meter.lamp // 2))
        example.note(tick, DRUM_CHANNEL, drums.KIT[layer.drum], velocity, length)
