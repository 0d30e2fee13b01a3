"""The bands that accompany the songs: who plays, with which instrument
(General MIDI program), voicing and rhythm. See arrange.py for the grids."""
from functools import partial

from . import harmony
from .arrange import BASS, EXTRA, PIANO, Arp, Bass, Chords, Comp, Drums, Style, Walk
from .drums import (BOSSA_ENDING, BRUSH_ROLES, JAZZ_ENDING, JAZZ_ROLES, REGGAE_ENDING, SOFT_ENDING,
                    SON_ENDING, Groove, parse)

# General MIDI programs.
GRAND, BRIGHT, HONKY_TONK, E_PIANO, CLAV = 0, 1, 3, 4, 7
ORGAN, PERC_ORGAN = 16, 17
ACCORDION = 21
NYLON, STEEL, CLEAN, MUTED = 24, 25, 27, 28
UPRIGHT, FINGER, FRETLESS = 32, 33, 35
STRINGS, WARM_PAD = 48, 89

# Voicings by register.
rootless = partial(harmony.rootless, low=50, high=74, centre=62)
guitar = partial(harmony.rootless, low=50, high=71, centre=60)
triad = partial(harmony.close, size=3, low=55, high=74, centre=64)
seventh = partial(harmony.close, size=4, low=53, high=74, centre=63)
high_triad = partial(harmony.close, size=3, low=62, high=81, centre=72)
pad = partial(harmony.close, size=4, low=55, high=79, centre=67)


def over_guitar(chord, previous=None):
    """A pad over the guitar: the upper voices of the guitar's own voicing an
    octave up, out of the guitar's octave; a note that would make a minor
    ninth with one of the guitar's (an altered chord's #9 over its third) is
    left out."""
    comping = guitar(chord)
    notes = tuple(p + 12 for p in comping[1:])
    return tuple(p for p in notes if not any(abs(p - g) in (1, 13) for g in comping))
spread = harmony.spread


def upper(chord, previous=None):
    """Funk stabs up high: third, seventh and a colour tone."""
    return harmony.stab(chord, previous, low=57, high=79, centre=68)


def montuno(chord, previous=None):
    """A triad with its lowest note doubled an octave up, as a montuno
    breaks it."""
    notes = harmony.close(chord, previous[:3] if previous else None, size=3, low=57, high=74, centre=64)
    return notes + (notes[0] + 12,)


def swing():
    drums = Groove(12, {
        "A": """
            ride   x.. X.x x.. X.x | x.. X.x x.. X.x
            pedal  ... x.. ... x.. | ... x.. ... x..
            kick   g.. g.. g.. g.. | g.. g.. g.. g..
            snare  ... ... ... ..g | ... ..g ... ...
        """,
        "F": """
            ride   x.. X.x x.. X.x
            pedal  ... x.. ... x..
            kick   g.. g.. g.. g..
            snare  ... ..g .g. x.x
        """}, "A", gain=0.85, crash="crash", kit="jazz", swung=True, roles=JAZZ_ROLES,
        feel={"snare": 2, "kick": 1}, ending=JAZZ_ENDING)
    return Style([
        Comp(PIANO, GRAND, rootless, 12, """
            X-. ..x --. ... | ... x-. ... x-. | ..x --- --. ... | x-. ... ..x --.
        """, gain=0.8, pan=76, swung=True, volume=85),
        Walk(BASS, UPRIGHT, pan=58, volume=64),
        Drums(drums, fill_every=4, volume=127),
    ])


def jazz_waltz():
    drums = Groove(9, {
        "A": """
            ride   x.. X.x x.. | x.. X.x x..
            pedal  ... x.. ... | ... x.. ...
            kick   g.. ... ... | g.. ... ...
            snare  ... ... ..g | ... .g. ...
        """,
        "F": """
            ride   x.. X.x x..
            pedal  ... x.. ...
            kick   g.. ... x..
            snare  .g. ..g .gx
        """}, "A", gain=0.85, crash="crash", kit="jazz", swung=True, roles=JAZZ_ROLES,
        feel={"snare": 2, "kick": 1}, ending=JAZZ_ENDING)
    return Style([
        Comp(PIANO, GRAND, rootless, 9, "... x-. x-. | X-. ..x -..", gain=0.8, pan=76, swung=True, volume=69),
        Walk(BASS, UPRIGHT, pan=58, volume=60),
        Drums(drums, fill_every=8, volume=127),
    ])


def bossa():
    drums = Groove(16, {
        "A": """
            hat    x.o. x.o. x.o. x.o. | x.o. x.o. x.o. x.o.
            stick  x... ..x. .... x... | .... x... ..x. ....
            kick   X... ..o. x... ..o. | X... ..o. x... ..o.
        """}, "A", gain=0.85, ending=BOSSA_ENDING)
    return Style([
        Comp(PIANO, NYLON, guitar, 16, "x-.x -.x- ..x- x-.. | ..x- .x-. x-.x -.x-", gain=0.85, pan=52, volume=53),
        Chords(EXTRA, WARM_PAD, over_guitar, gain=0.45, pan=80, volume=84),
        Bass(BASS, UPRIGHT, 16, "R--- --5- 5--- --R-", pan=64, volume=61),
        Drums(drums, volume=127),
    ])


def pop():
    drums = Groove(16, {
        "A": """
            hat    x.o. x.o. x.o. x.o. | x.o. x.o. x.o. x...
            open   .... .... .... .... | .... .... .... ..x.
            snare  .... X... .... X... | .... X... .... X...
            tamb   .... x... .... x... | .... x... .... x...
            kick   X... ...x X.x. .... | X... ...x X... ..x.
        """,
        "F": """
            hat    x.o. x.o. .... ....
            snare  .... X... x.o. X.xo
            kick   X... ...x X... X...
        """}, "A", crash="crash")
    return Style([
        Comp(PIANO, GRAND, triad, 16, "X-.x -.x- X-.x -.x-", gain=0.8, pan=72, volume=87),
        Chords(EXTRA, STRINGS, pad, gain=0.55, pan=48, volume=45),
        Bass(BASS, FINGER, 16, "R--- --R- R--- 5-A-", volume=74),
        Drums(drums, volume=127),
    ])


def funk():
    drums = Groove(16, {
        "A": """
            hat    Xoxo xoxo Xoxo xoxo | Xoxo xoxo Xoxo xo.o
            open   .... .... .... .... | .... .... .... ..x.
            snare  .... X..g .g.. X..g | .g.. X..g .g.. X...
            kick   X.x. ...x ..x. .... | X.x. ...x ..x. .x..
        """,
        "F": """
            hat    Xoxo xoxo .... ....
            snare  .... X..g xoxo XxoX
            kick   X.x. ...x .... ....
        """}, "A", crash="crash", feel={"snare": 1})
    return Style([
        Comp(PIANO, CLAV, upper, 16, "x..x ..x. x..x .x.. | ..x. .x.x ..x. x..x", gain=0.85, pan=44, volume=86),
        Comp(EXTRA, MUTED, high_triad, 16, "..x. ..x. ..x. ..x.", gain=0.75, pan=88, volume=103),
        Bass(BASS, FINGER, 16, "R--x ..8. R.x. 7-5. | R--x ..8. R.5. A...", volume=86),
        Drums(drums, volume=127),
    ])


def ballad():
    drums = Groove(16, {
        "A": """
            snare  o.g. x.g. o.g. x.g.
            pedal  .... x... .... x...
            kick   o... .... ..o. ....
        """,
        "F": """
            snare  o.g. x.g. o.g. ....
            pedal  .... x... .... x...
            tom1   .... .... .... o.o.
            floor  .... .... .... .o.x
            kick   o... .... ..o. ....
        """}, "A", crash="crash", gain=0.8, kit="brush", roles=BRUSH_ROLES, ending=SOFT_ENDING)
    return Style([
        Arp(PIANO, GRAND, spread, 16, "0-2- 3-4- 5-4- 3-2-", gain=0.85, pan=70, volume=97),
        Chords(EXTRA, STRINGS, pad, gain=0.5, pan=50, volume=70),
        Bass(BASS, UPRIGHT, 16, "R--- ---- 5--- ----", volume=56),
        Drums(drums, fill_every=8, volume=127),
    ], intro=[Chords(PIANO, None, spread, gain=0.9, roll=6)])


def shuffle():
    drums = Groove(12, {
        "A": """
            hat    x.o x.o x.o x.o
            snare  ... X.. ... X..
            kick   X.. ... X.o ...
        """,
        "F": """
            hat    x.o x.o x.o ...
            snare  ... X.. ..g oxX
            kick   X.. ... X.o ...
        """}, "A", crash="crash", feel={"snare": 2, "kick": 1})
    return Style([
        Comp(PIANO, PERC_ORGAN, seventh, 12, "... x-. ... x-. | ... x-. ..x --.", gain=0.8, pan=44, volume=84),
        Comp(EXTRA, GRAND, high_triad, 12, "..o ..o ..o ..o", gain=0.6, pan=84, volume=127),
        Bass(BASS, FINGER, 12, "R-3 5-6 7-6 5-3", volume=73),
        Drums(drums, fill_every=4, volume=127),
    ])


def slow_blues():
    drums = Groove(12, {
        "A": """
            ride   xoo xoo xoo xoo
            pedal  ... x.. ... x..
            snare  ... X.. ... X..
            kick   X.. ..o X.. ...
        """,
        "F": """
            ride   xoo xoo xoo ...
            snare  ... X.. ... oxX
            kick   X.. ..o X.. ...
        """}, "A", gain=0.85, crash="crash", feel={"snare": 2})
    return Style([
        Comp(PIANO, GRAND, seventh, 12, "xoo Xoo xoo Xoo", gain=0.7, pan=72, volume=88),
        Chords(EXTRA, ORGAN, pad, gain=0.5, pan=50, volume=127),
        Bass(BASS, FINGER, 12, "R-R 3-3 5-5 6-7", volume=59),
        Drums(drums, fill_every=4, volume=127),
    ])


def reggae():
    drums = Groove(12, {
        "A": """
            hat    x.o x.o x.o x.o
            stick  ..g ... X.. ..g
            kick   ... ... X.. ...
        """,
        "F": """
            hat    x.o x.o x.o x..
            open   ... ... ... ..x
            stick  ... ... X.. ...
            kick   ... ... X.. ...
        """}, "A", feel={"stick": 2, "kick": 2}, ending=REGGAE_ENDING)
    return Style([
        Comp(PIANO, ORGAN, triad, 12, "..o x.. ..o x..", gain=0.75, pan=44, volume=98),
        Comp(EXTRA, CLEAN, high_triad, 12, "... x.. ... x..", gain=0.8, pan=86, volume=55),
        Bass(BASS, FINGER, 12, "..R R-- 5-. 3--", volume=65),
        Drums(drums, fill_every=4, volume=127),
    ])


def son():
    drums = Groove(16, {
        "A": """
            claves     X... ..x. .... x... | .... x... x... ....
            cowbell    X... x... X... x... | X... x... X... x...
            conga_mute g.g. X.g. g.g. .... | g.g. X.g. g.g. ....
            conga_open .... .... .... x.x. | .... .... .... x.x.
            guiro_l    x... .... x... .... | x... .... x... ....
            guiro_s    .... x.x. .... x.x. | .... x.x. .... x.x.
            kick       .... ..x. .... .... | .... .... .... ....
        """}, "A", ending=SON_ENDING)
    return Style([
        Arp(PIANO, BRIGHT, montuno, 16, "..3. 1.2. ..3. 1.2. | 3... 1.2. 3... 1.2.", gain=0.9, pan=70, volume=126),
        Bass(BASS, UPRIGHT, 16, "......5-----N---", volume=68),
        Drums(drums, volume=127),
    ])


def country():
    drums = Groove(8, {
        "A": """
            kick   X...x...
            stick  ..X...X.
            hat    xoxoxoxo
        """,
        "F": """
            kick   X...x.x.
            stick  ..X...X.
            hat    xoxoxo..
            open   ......x.
        """}, "A")
    return Style([
        Comp(PIANO, STEEL, triad, 16, "....x-.. ....x-..", gain=0.85, pan=50, roll=2, volume=119),
        Comp(EXTRA, HONKY_TONK, high_triad, 16, "....x.x. ....x.x.", gain=0.6, pan=82, volume=127),
        Bass(BASS, FINGER, 16, "R--- ---- 5--- ----", volume=72),
        Drums(drums, fill_every=8, volume=127),
    ])


def gospel_68():
    drums = Groove(12, {
        "A": """
            hat    x.o.o. x.o.o.
            snare  ...... X.....
            kick   X..... ....o.
        """,
        "F": """
            hat    x.o.o. ......
            snare  ...... oxoxxX
            kick   X..... ......
        """}, "A", crash="crash", gain=0.85)
    return Style([
        Arp(PIANO, GRAND, spread, 12, "0-2-3- 4-3-2-", gain=0.85, pan=70, volume=114),
        Chords(EXTRA, ORGAN, pad, gain=0.5, pan=50, volume=110),
        Bass(BASS, UPRIGHT, 12, "R----- 5-----", volume=55),
        Drums(drums, fill_every=4, volume=127),
    ], intro=[Chords(PIANO, None, spread, gain=0.9, roll=6)])


# The drummer's time "in two": the ride on the beats with its skip only on
# four, the bass drum feathered on one and three, a cross-stick on four.
SWING_IN_TWO = """
    ride   x.. x.. x.. X.x
    pedal  ... x.. ... x..
    kick   g.. ... g.. ...
    stick  ... ... ... x..
"""


def rhythm_aaba():
    """Rhythm changes, the whole AABA: the A sections in two (bass in half
    notes, the drummer's time in two), the bridge walking in four."""
    style = swing()
    in_two = lambda bar: not 16 <= bar % 32 < 24  # noqa: E731
    walk, drummer = style.parts[1], style.parts[-1]
    walk.two_feel = in_two
    drummer.two_feel = in_two
    drummer.groove.patterns["T"] = parse(SWING_IN_TWO)
    return style


def double_time():
    """A slow tune in double time: the chart and the piano at the written
    tempo, the ride, hi-hat and walking bass at twice it."""
    drums = Groove(24, {
        "A": """
            ride   x.. X.x x.. X.x x.. X.x x.. X.x
            pedal  ... x.. ... x.. ... x.. ... x..
            kick   g.. ... ... ... g.. ... ... ...
            snare  ... ... ... ..g ... ... ..g ...
        """,
        "F": """
            ride   x.. X.x x.. X.x x.. ... ... ...
            pedal  ... x.. ... x.. ... x.. ... x..
            kick   g.. ... ... ... g.. ... ... x..
            snare  ... ... ..g ..g ... xxx .gx x.x
        """}, "A", gain=0.85, crash="crash", kit="jazz", swung=True, roles=JAZZ_ROLES,
        feel={"snare": 1}, ending=JAZZ_ENDING, double=True)
    return Style([
        Comp(PIANO, GRAND, rootless, 12, "X-. ... ..x --. | ... x-- --. ...", gain=0.8, pan=76, swung=True,
             volume=85),
        Walk(BASS, UPRIGHT, pan=58, volume=64, double=True),
        Drums(drums, fill_every=8, volume=127),
    ])


def bolero():
    drums = Groove(16, {
        "A": """
            maracas    x.o. x.o. x.o. x.o. | x.o. x.o. x.o. x.o.
            bongo_hi   x... x.o. x... x... | x... x.o. x... x...
            claves     .... x... x... .... | x... ..x. .... x...
            conga_lo   .... .... .... x... | .... .... .... x...
            kick       o... .... ..o. .... | o... .... ..o. ....
        """}, "A", gain=0.9, ending=SOFT_ENDING)
    return Style([
        Arp(PIANO, NYLON, seventh, 16, "0.1. 2.3. 2.1. 2.1.", gain=0.85, pan=54, volume=90),
        Chords(EXTRA, STRINGS, pad, gain=0.5, pan=80, volume=33),
        Bass(BASS, UPRIGHT, 16, "R--- ---- 5--- --A-", volume=64),
        Drums(drums, volume=127),
    ])


def partido_alto():
    """Samba in 2/4: the partido alto figure on the guitar and side stick
    over the surdo's beat two."""
    drums = Groove(8, {
        "A": """
            kick   o..x X... | o..x X...
            shaker Xoox Xoox | Xoox Xoox
            stick  .x..x..x | .x.x..x.
            pedal  ..x. ..x. | ..x. ..x.
        """,
        "F": """
            kick   o..x X...
            shaker Xoox ....
            snare  .xxx xxxX
        """}, "A", crash="crash", ending=(("crash", "x"), ("kick", "X"), ("stick", "X")))
    return Style([
        Comp(PIANO, NYLON, guitar, 8, ".x..x..x | .x.x..x.", gain=0.85, pan=54, volume=100),
        Bass(BASS, FINGER, 8, "R..5 R--- | R..5 R-A-", volume=70),
        Drums(drums, fill_every=8, volume=127),
    ])


def gospel_shuffle():
    drums = Groove(12, {
        "A": """
            hat    x.x x.x x.x x.x
            snare  ..g X.. ..g X.g
            kick   X.. ..x X.. ..x
        """,
        "F": """
            hat    x.x x.x x.x ...
            snare  ..g X.. xxx XxX
            kick   X.. ..x X.. ...
        """}, "A", crash="crash", feel={"snare": 2, "kick": 1})
    return Style([
        Comp(PIANO, ORGAN, seventh, 12, "x-x -.x x-x -.x", gain=0.75, pan=44, volume=80),
        Comp(EXTRA, GRAND, high_triad, 12, "... X.. ..x X..", gain=0.7, pan=84, volume=90),
        Bass(BASS, FINGER, 12, "R-R 3-5 6-5 3-A", volume=66),
        Drums(drums, fill_every=4, volume=127),
    ])


def baiao():
    """Baiao in 2/4: the zabumba's dotted figure in the bass drum and the
    bass, the triangle open on the off-beats."""
    drums = Groove(8, {
        "A": """
            kick     X..x ..o. | X..x ..o.
            tri_mute xx.x xx.x | xx.x xx.x
            triangle ..x. ..x. | ..x. ..x.
        """,
        "F": """
            kick     X... X...
            snare    ..xx xxxX
        """}, "A", crash="crash")
    return Style([
        Comp(PIANO, ACCORDION, triad, 8, "X..x ..x. | x..x ..x.", gain=0.8, pan=60, volume=90),
        Bass(BASS, FINGER, 8, "R--5 ---- | R--5 --N-", volume=70),
        Drums(drums, fill_every=8, volume=127),
    ])
