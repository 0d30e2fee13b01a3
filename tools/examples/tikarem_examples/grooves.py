"""The drum grooves. Each is one to four bars of patterns (see drums.py for
how a pattern is written) played in the order of its form; pattern B, C ...
vary the main one or close the phrase with a fill. A pass lights a lamp on
every beat; 6/8 and 7/8 count in eighths, 12/8 in dotted quarters.
"""
from dataclasses import dataclass

from . import levels
from .drums import BRUSH_ROLES, JAZZ_ROLES, Groove, place, setup_kit
from .mdi import Example, Meter


@dataclass
class Entry:
    slot: int
    caption: str
    tempo: int
    meter: str
    groove: Groove
    lamp: int = None
    groups: tuple = None
    layout: str = "long"


ROCK = Groove(16, {
    "A": """
        hat    x.o. x.o. x.o. x.o.
        snare  .... X... .... X...
        kick   X... .... X.x. ....
    """,
    "B": """
        hat    x.o. x.o. x.o. ....
        snare  .... X... .... xo..
        tom1   .... .... .... ..x.
        floor  .... .... .... ...X
        kick   X... .... X.x. ...x
    """}, "AAAB", crash="crash", feel={"snare": 1})

ROCK16 = Groove(16, {
    "A": """
        hat    Xoxo xoxo Xoxo xoxo
        snare  .... X..g .g.. X...
        kick   X.x. ...x X.x. ....
    """,
    "B": """
        hat    Xoxo xoxo Xoxo ....
        snare  .... X..g .g.. oxxX
        kick   X.x. ...x X.x. ....
    """}, "AAAB", crash="crash")

POP = Groove(16, {
    "A": """
        hat    x.o. x.o. x.o. x.o. | x.o. x.o. x.o. x...
        open   .... .... .... .... | .... .... .... ..x.
        snare  .... X... .... X... | .... X... .... X...
        tamb   .... x... .... x... | .... x... .... x...
        kick   X... ...x X.x. .... | X... ...x X... ..x.
    """,
    "B": """
        hat    x.o. x.o. x.o. x.o. | x.o. x.o. .... ....
        snare  .... X... .... X... | .... X... x.o. X.xo
        tamb   .... x... .... x... | .... x... .... ....
        kick   X... ...x X.x. .... | X... ...x X... X...
    """}, "AB", crash="crash")

BALLAD = Groove(16, {
    "A": """
        hat    x.o. x.o. x.o. x.o.
        stick  .... X... .... X...
        kick   X... .... ..x. ....
    """,
    "B": """
        hat    x.o. x.o. x.o. x.o.
        stick  .... X... .... X...
        kick   X... ...o ..x. ....
    """,
    "C": """
        hat    x.o. x.o. x.o. ....
        stick  .... X... .... ....
        tom1   .... .... .... xo..
        floor  .... .... .... ..xX
        kick   X... .... ..x. ...x
    """}, "ABAC", gain=0.85, crash="crash")

HALF_TIME = Groove(16, {
    "A": """
        hat    x.o. x.o. x.o. x.o.
        snare  .... .... X... ....
        kick   X... ..x. .... ..x.
    """,
    "B": """
        hat    x.o. x.o. x.o. x.o.
        snare  .... .... X... ..g.
        kick   X... ..x. .x.. ....
    """}, "ABAB", crash="crash")

FUNK = Groove(16, {
    "A": """
        hat    Xoxo xoxo Xoxo xoxo | Xoxo xoxo Xoxo xo.o
        open   .... .... .... .... | .... .... .... ..x.
        snare  .... X..g .g.. X..g | .g.. X..g .g.. X...
        kick   X.x. ...x ..x. .... | X.x. ...x ..x. .x..
    """,
    "B": """
        hat    Xoxo xoxo Xoxo xoxo | Xoxo xoxo .... ....
        snare  .... X..g .g.. X..g | .g.. X..g xoxo XxoX
        kick   X.x. ...x ..x. .... | X.x. ...x .... ....
    """}, "AB", crash="crash", feel={"snare": 1})

# No two strokes together: kick, hat and snare take turns.
LINEAR = Groove(16, {
    "A": """
        kick   X... ..x. x... ...x
        hat    .x.o .x.o .x.o .x..
        snare  ..g. X... ..g. X.g.
    """,
    "B": """
        kick   X... ..x. x... .x..
        hat    .x.o .x.o .x.o ....
        snare  ..g. X... ..g. X.xX
    """}, "AAAB")

DISCO = Groove(16, {
    "A": """
        kick   X... X... X... X...
        snare  .... X... .... X...
        clap   .... x... .... x...
        hat    x... x... x... x...
        open   ..X. ..X. ..X. ..X.
    """,
    "B": """
        kick   X... X... X... X...
        snare  .... X... .... X.ox
        clap   .... x... .... x...
        hat    x... x... x... x...
        open   ..X. ..X. ..X. ..X.
    """}, "AAAB", crash="crash")

# Triplet grids: three steps a beat (beat, trip, let).
SHUFFLE = Groove(12, {
    "A": """
        hat    x.o x.o x.o x.o
        snare  ... X.. ... X..
        kick   X.. ... X.o ...
    """,
    "B": """
        hat    x.o x.o x.o ...
        snare  ... X.. ..g oxX
        kick   X.. ... X.o ...
    """}, "AAAB", crash="crash", feel={"snare": 2, "kick": 1})

HALF_SHUFFLE = Groove(12, {
    "A": """
        hat    x.x x.x x.x x.x | x.x x.x x.x x.x
        snare  .g. .g. X.. .g. | .g. .g. X.. .gg
        kick   X.. ..x ... ..x | X.. ... .x. ..x
    """,
    "B": """
        hat    x.x x.x x.x x.x | x.x x.x ... ...
        snare  .g. .g. X.. .g. | .g. .g. xxx XxX
        kick   X.. ..x ... ..x | X.. ... ... ...
    """}, "AB", crash="crash", feel={"snare": 2, "kick": 1})

SWING = Groove(12, {
    "A": """
        ride   x.. X.x x.. X.x | x.. X.x x.. X.x
        pedal  ... x.. ... x.. | ... x.. ... x..
        kick   g.. g.. g.. g.. | g.. g.. g.. g..
        snare  ... ... ... ..g | ... ..g ... ...
    """,
    "B": """
        ride   x.. X.x x.. X.x | x.. X.x x.. X..
        pedal  ... x.. ... x.. | ... x.. ... x..
        kick   g.. g.. g.. g.. | g.. g.. g.. X..
        snare  ... ... ..g ... | .g. ... ..x ...
    """}, "AB", gain=0.9, kit="jazz", swung=True, roles=JAZZ_ROLES, feel={"snare": 2, "kick": 1})

JAZZ_WALTZ = Groove(9, {
    "A": """
        ride   x.. X.x x.. | x.. X.x x..
        pedal  ... x.. ... | ... x.. ...
        kick   g.. ... ... | g.. ... ...
        snare  ... ... ..g | ... .g. ...
    """,
    "B": """
        ride   x.. X.x x.. | x.. X.x x..
        pedal  ... x.. ... | ... x.. ...
        kick   g.. ... ... | ... ... x..
        snare  ... ..g ... | .g. ..g ...
    """}, "AB", gain=0.85, kit="jazz", swung=True, roles=JAZZ_ROLES, feel={"snare": 2, "kick": 1})

# The bass drum doubles the bass's dotted figure (1, &2, 3, &4) under the
# bossa clave on the side stick.
BOSSA = Groove(16, {
    "A": """
        hat    x.o. x.o. x.o. x.o. | x.o. x.o. x.o. x.o.
        stick  x... ..x. .... x... | .... x... ..x. ....
        kick   X... ..o. x... ..o. | X... ..o. x... ..o.
    """}, "AA", gain=0.9)

SAMBA = Groove(16, {
    "A": """
        kick   o..x X..x o..x X..x | o..x X..x o..x X..x
        pedal  ..x. ..x. ..x. ..x. | ..x. ..x. ..x. ..x.
        shaker Xoox Xoox Xoox Xoox | Xoox Xoox Xoox Xoox
        stick  x..x ..x. ..x. x... | ..x. .x.. x..x ..x.
    """,
    "B": """
        kick   o..x X..x o..x X..x | o..x X..x o... X...
        pedal  ..x. ..x. ..x. ..x. | ..x. ..x. ..x. ..x.
        shaker Xoox Xoox Xoox Xoox | Xoox Xoox .... ....
        stick  x..x ..x. ..x. x... | ..x. .x.. .... ....
        snare  .... .... .... .... | .... .... xxxx xX.X
    """}, "AB")

REGGAE = Groove(12, {
    "A": """
        hat    x.o x.o x.o x.o
        stick  ... ... X.. ...
        kick   ... ... X.. ...
    """,
    "B": """
        hat    x.o x.o x.o x.o
        stick  ..g ... X.. ..g
        kick   ... ... X.. ...
    """,
    "C": """
        hat    x.o x.o x.o x..
        open   ... ... ... ..x
        stick  ... ... X.. ...
        kick   ... ... X.. ...
    """}, "ABAC", feel={"stick": 2, "kick": 2})

HIP_HOP = Groove(16, {
    "A": """
        hat    x.o. x.o. x.o. x.ox | x.o. x.o. x.o. x.o.
        snare  .... X... .... X... | .... X... .... X...
        kick   X... ..x. x.X. .... | X... ..x. ..X. .x..
    """}, "AA", swing=6, crash=None, feel={"snare": 3})

# 6/8: twelve sixteenths a bar.
BALLAD_68 = Groove(12, {
    "A": """
        hat    x.o.o. x.o.o. | x.o.o. x.o.o.
        snare  ...... X..... | ...... X.....
        kick   X..... ....o. | X..... ......
    """,
    "B": """
        hat    x.o.o. x.o.o. | x.o.o. ......
        snare  ...... X..... | ...... oxoxxX
        kick   X..... ....o. | X..... ......
    """}, "AB", crash="crash")

# 12/8: twelve eighths a bar, in four beats of three.
BLUES_128 = Groove(12, {
    "A": """
        ride   xoo xoo xoo xoo
        pedal  ... x.. ... x..
        snare  ... X.. ... X..
        kick   X.. ..o X.. ...
    """,
    "B": """
        ride   xoo xoo xoo xoo
        pedal  ... x.. ... x..
        snare  ... X.. ... X.g
        kick   X.. ..o X.. ..o
    """,
    "C": """
        ride   xoo xoo xoo ...
        snare  ... X.. ... oxX
        kick   X.. ..o X.. ...
    """}, "ABAC", gain=0.9, crash="crash", feel={"snare": 2})

# Eighths.
PUNK = Groove(8, {
    "A": """
        hat    X.x.X.x.
        kick   X.x.X.x.
        snare  .x.x.x.X
    """,
    "B": """
        snare  xXxX....
        tom1   ....xx..
        floor  ......xX
        kick   X...X..X
    """}, "AAAB", crash="crash")

# A bar of blast beat (kick and cymbal against the snare in sixteenths)
# before the fill.
METAL = Groove(16, {
    "A": """
        kick   xoxo xoxo xoxo xoxo
        snare  .... X... .... X...
        china  X... x... X... x...
    """,
    "C": """
        kick   x.x. x.x. x.x. x.x.
        china  X.x. x.x. X.x. x.x.
        snare  .x.x .x.x .x.x .x.x
    """,
    "B": """
        kick   xoxo xoxo xoxo xoxo
        snare  .... X... xxxx ....
        tom1   .... .... .... xx..
        floor  .... .... .... ..xX
        china  X... x... .... ....
    """}, "AACB", crash="crash")

# Son clave 3-2 over two bars, the band around it.
SON = Groove(16, {
    "A": """
        claves     X... ..x. .... x... | .... x... x... ....
        cowbell    X... x... X... x... | X... x... X... x...
        conga_mute g.g. X.g. g.g. .... | g.g. X.g. g.g. ....
        conga_open .... .... .... x.x. | .... .... .... x.x.
        guiro_l    x... .... x... .... | x... .... x... ....
        guiro_s    .... x.x. .... x.x. | .... x.x. .... x.x.
        kick       .... ..x. .... .... | .... .... .... ....
    """}, "AA")

SECOND_LINE = Groove(16, {
    "A": """
        kick   X... ..x. .... x... | X... ..x. x... ....
        snare  x.gg X.g. g.gX .g.g | x.gg X.g. gXg. X.X.
        pedal  .... x... .... x... | .... x... .... x...
    """,
    "B": """
        kick   X... ..x. .... x... | X... .... .... ....
        snare  x.gg X.g. g.gX .g.g | x.gg X.xx xxxx X.X.
        pedal  .... x... .... x... | .... x... .... x...
    """}, "AB", swing=6)

MOTOWN = Groove(16, {
    "A": """
        kick   X... .... X.x. ....
        snare  o... X... o... X...
        tamb   .... X... .... X...
        hat    x.o. x.o. x.o. x.o.
    """,
    "B": """
        kick   X... .... X.x. ..x.
        snare  o... X... o... X.o.
        tamb   .... X... .... X...
        hat    x.o. x.o. x.o. x.o.
    """}, "AAAB", crash="crash")

TRAIN = Groove(16, {
    "A": """
        snare  ogog Xgog ogog Xgog
        kick   X... .... X... ....
        pedal  .... x... .... x...
    """,
    "B": """
        snare  ogog Xgog ogog XoXo
        kick   X... .... X... ....
        pedal  .... x... .... x...
    """}, "AAAB", kit="brush", roles=BRUSH_ROLES)

TWO_STEP = Groove(8, {
    "A": """
        kick   X...x...
        stick  ..X...X.
        hat    xoxoxoxo
    """,
    "B": """
        kick   X...x.x.
        stick  ..X...X.
        hat    xoxoxo..
        open   ......x.
    """}, "AAAB")

SONGO = Groove(16, {
    "A": """
        kick   .... ..x. .... x... | .... ..x. .... x...
        stick  ..x. .... x..x .... | ..x. ..x. .... x...
        bell   X.x. x.x. X.x. x.x. | X.x. x.x. X.x. x.x.
        snare  .g.. .g.. .g.. .g.x | .g.. .g.. ...x ..g.
    """}, "AA")

CHA_CHA = Groove(16, {
    "A": """
        cowbell    X... x... X... x...
        guiro_l    x... .... x... ....
        guiro_s    .... x.x. .... x.x.
        conga_mute x... x... x... ....
        conga_open .... .... .... x.x.
        kick       o... .... .... ....
    """,
    "B": """
        cowbell    X... x... X... ....
        guiro_l    x... .... x... ....
        guiro_s    .... x.x. .... ....
        conga_mute x... x... .... ....
        timb_hi    .... .... x.x. x.x.
        timb_lo    .... .... .x.x .x.X
        kick       o... .... .... ...x
    """}, "AAAB")

AFROBEAT = Groove(16, {
    "A": """
        hat    xoxo xoxo xoxo xoxo | xoxo xoxo xoxo xoxo
        kick   X... ..x. .x.. x... | X... ..x. .x.. ..x.
        snare  ..g. X.g. .g.g X.g. | ..g. X.g. .g.g X..g
        shaker oxoX oxoX oxoX oxoX | oxoX oxoX oxoX oxoX
    """}, "AA")

CALYPSO = Groove(16, {
    "A": """
        kick    X..x ..x. X..x ..x.
        stick   .... X... .... X...
        hat     x.o. x.o. x.o. x.o.
        cowbell X.x. x.x. X.x. x.x.
    """,
    "B": """
        kick    X..x ..x. X... X...
        snare   .... X... ..x. X.xX
        hat     x.o. x.o. x.o. ....
        cowbell X.x. x.x. X.x. ....
    """}, "AAAB", crash="crash")

WALTZ = Groove(12, {
    "A": """
        kick   X... .... ....
        hat    x.o. x.o. x.o.
        stick  .... X... X...
    """,
    "B": """
        kick   X... .... ..o.
        hat    x.o. x.o. x.o.
        stick  .... X... X...
    """}, "ABAB")

# 5/4 as 3 + 2, on a triplet grid.
JAZZ_54 = Groove(15, {
    "A": """
        ride   X.. x.x x.. X.. x.x
        pedal  ... x.. ... ... x..
        kick   g.. ... ... g.. ...
        snare  ... ..g ... ... ..g
    """,
    "B": """
        ride   X.. x.x x.. X.. x.x
        pedal  ... x.. ... ... x..
        kick   g.. ... ... g.. ...
        snare  ... ... ..g ... .g.
    """}, "AB", gain=0.9, kit="jazz", swung=True, roles=JAZZ_ROLES, feel={"snare": 2, "kick": 1})

# 7/8 as 2 + 2 + 3 eighths, in sixteenths.
GROOVE_78 = Groove(14, {
    "A": """
        hat    x.o. | x.o. | x.o.o.
        kick   X... | .... | X.....
        snare  .... | X... | ....X.
    """,
    "B": """
        hat    x.o. | x.o. | x.o.o.
        kick   X... | ..x. | X.....
        snare  .... | X... | ..g.X.
    """}, "AB")

BREAKBEAT = Groove(16, {
    "A": """
        hat    x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x.
        kick   X.X. .... ..XX .... | X.X. .... ..X. ....
        snare  .... X..g .g.. X..g | .g.. X..g .g.. X...
    """,
    "B": """
        hat    x.x. x.x. x.x. x.x. | x.x. x.x. .... ....
        kick   X.X. .... ..XX .... | X.X. .... .... ....
        snare  .... X..g .g.. X..g | .g.. X..g xxXx xXxX
    """}, "AB", crash="crash")

HABANERA = Groove(16, {
    "A": """
        kick    X..x x.x. X..x x.x.
        stick   .... x... .... x...
        maracas x.x. x.x. x.x. x.x.
    """,
    "B": """
        kick    X..x x.x. X... X...
        stick   .... x... .... x...
        maracas x.x. x.x. x.x. x.x.
    """}, "AAAB")


# Brushes: taps on the snare's key (the brush kit's brush), the hi-hat foot
# on two and four.
BRUSH_BALLAD = Groove(16, {
    "A": """
        snare  x.o. X.o. x.o. X.o.
        pedal  .... x... .... x...
        kick   o... .... ..o. ....
    """,
    "B": """
        snare  x.o. X.o. x.ox XxxX
        pedal  .... x... .... x...
        kick   o... .... .... ....
    """}, "AAAB", kit="brush", roles=BRUSH_ROLES, feel={"snare": 1})

BRUSH_SWING = Groove(12, {
    "A": """
        snare  x.. X.x x.. X.x
        pedal  ... x.. ... x..
        kick   g.. g.. g.. g..
    """,
    "B": """
        snare  x.. X.x .gx xxX
        pedal  ... x.. ... x..
        kick   g.. g.. g.. ...
    """}, "AAAB", kit="brush", swung=True, roles=BRUSH_ROLES)

MARCH = Groove(16, {
    "A": """
        snare  X.xx x.x. X.xx x.x.
        kick   X... .... X... ....
        crash2 o... .... o... ....
    """,
    "B": """
        snare  X.xx x.x. xxxx xxxX
        kick   X... .... X... ....
        crash2 o... .... .... ....
    """}, "AAAB")

# The marcato in four, then the 3-3-2 of the sincopa.
TANGO = Groove(16, {
    "A": """
        kick   X... x... X... x...
        stick  .... x... .... x...
        hat    x.o. x.o. x.o. x.o.
    """,
    "B": """
        kick   X... ..x. .... X...
        stick  .... .... x... ....
        hat    x.o. x.o. x.o. x.o.
    """}, "AAAB")

SKA = Groove(16, {
    "A": """
        kick   X... .... X... ....
        stick  .... X... .... X...
        hat    x... x... x... x...
        open   ..x. ..x. ..x. ..x.
    """,
    "B": """
        kick   X... .... X... ....
        snare  .... X... x.xx X.xX
        hat    x... x... .... ....
        open   ..x. ..x. .... ....
    """}, "AAAB", crash="crash")

# The bembe bell over two bars of 6/8, counted in dotted quarters.
BEMBE = Groove(6, {
    "A": """
        cowbell    X.x.xx | .x.x.x
        cabasa     xoxxox | xoxxox
        conga_mute x..x.. | x..x..
        conga_open ..x..x | ..x..x
        kick       X..... | ...x..
    """}, "A")


GROOVES = [
    Entry(1, "Rock", 110, "4/4", ROCK),
    Entry(2, "Rock/16ths", 100, "4/4", ROCK16),
    Entry(3, "Pop", 96, "4/4", POP),
    Entry(4, "Ballad", 68, "4/4", BALLAD),
    Entry(5, "Half-Time", 140, "4/4", HALF_TIME),
    Entry(6, "Funk", 96, "4/4", FUNK),
    Entry(7, "Funk/Linear", 92, "4/4", LINEAR),
    Entry(8, "Disco", 118, "4/4", DISCO),
    Entry(9, "Shuffle", 112, "4/4", SHUFFLE),
    Entry(10, "Half/Shuffle", 88, "4/4", HALF_SHUFFLE),
    Entry(11, "Swing", 150, "4/4", SWING),
    Entry(12, "Jazz/Waltz", 150, "3/4", JAZZ_WALTZ),
    Entry(13, "Bossa/Nova", 132, "4/4", BOSSA, layout="compact"),
    Entry(14, "Samba", 100, "4/4", SAMBA, layout="compact"),
    Entry(15, "Reggae", 76, "4/4", REGGAE),
    Entry(16, "Hip-Hop", 90, "4/4", HIP_HOP),
    Entry(17, "6/8-Ballad", 66, "6/8", BALLAD_68),
    Entry(18, "12/8-Blues", 84, "12/8", BLUES_128, lamp=144),
    Entry(19, "Punk", 180, "4/4", PUNK),
    Entry(20, "Metal", 150, "4/4", METAL),
    Entry(21, "Son/Clave", 100, "4/4", SON, layout="compact"),
    Entry(22, "Second/Line", 100, "4/4", SECOND_LINE),
    Entry(23, "Motown", 124, "4/4", MOTOWN),
    Entry(24, "Train", 116, "4/4", TRAIN),
    Entry(25, "Two-Step", 160, "4/4", TWO_STEP),
    Entry(26, "Songo", 110, "4/4", SONGO, layout="compact"),
    Entry(27, "Cha-Cha", 116, "4/4", CHA_CHA, layout="compact"),
    Entry(28, "Afrobeat", 110, "4/4", AFROBEAT),
    Entry(29, "Calypso", 120, "4/4", CALYPSO),
    Entry(30, "Waltz", 108, "3/4", WALTZ),
    Entry(31, "5/4-Jazz", 168, "5/4", JAZZ_54, groups=(3, 2)),
    Entry(32, "7/8-Groove", 100, "7/8", GROOVE_78, groups=(2, 2, 3)),
    Entry(33, "Breakbeat", 92, "4/4", BREAKBEAT),
    Entry(34, "Habanera", 100, "4/4", HABANERA, layout="compact"),
    Entry(35, "Brush/Ballad", 60, "4/4", BRUSH_BALLAD),
    Entry(36, "Brush/Swing", 144, "4/4", BRUSH_SWING),
    Entry(37, "March", 116, "4/4", MARCH),
    Entry(38, "Tango", 116, "4/4", TANGO, layout="compact"),
    Entry(39, "Ska", 160, "4/4", SKA),
    Entry(40, "Bembe/6-8", 108, "6/8", BEMBE, lamp=144, layout="compact"),
]


def build(entry):
    meter = Meter(entry.meter, lamp=entry.lamp, groups=entry.groups)
    example = Example(entry.caption, entry.tempo, meter)
    bars = entry.groove.bars()
    if not 1 <= bars <= 4:
        raise ValueError(f"{entry.caption}: {bars} bars; a groove has one to four")
    setup_kit(example, entry.groove.kit, expression=levels.expression("D", entry.slot))
    grid, hits = entry.groove.hits(meter, entry.tempo)
    end = bars * meter.bar
    place(example, hits, grid, 0, end, kit=entry.groove.kit, roles=entry.groove.roles)
    example.lamps(0, bars)
    example.end_mark(end)
    return example
