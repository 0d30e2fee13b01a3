"""Example files: timed events, meters and beat lamps, the two text layouts,
file names and the captions the window makes of them.

Time is counted in ticks, 96 to the quarter note, from the start of the
example. Statuses 128 to 255 are MIDI messages; below 128 are the player's own
events: 16 tempo, 17 loop start, 18 loop end, 19 blink (beat lamp). Every
other status below 128 passes through the player without effect; status 20
serves as the end mark of repeating examples.
"""

Q = 96  # ticks per quarter note

NOTE_OFF, NOTE_ON, CONTROL, PROGRAM = 0x80, 0x90, 0xB0, 0xC0
TEMPO, LOOP_START, LOOP_END, BLINK = 16, 17, 18, 19
# Clicks and grooves repeat from their first event in the same timer step that
# plays their last tick. An event of this status on the tick where the next
# pass begins makes one pass last a whole number of bars; the player passes it
# over, so it sounds and shows nothing.
END_MARK = 20
DRUM_CHANNEL = 9  # channel 10

# Controllers set up at the start of a song.
VOLUME, PAN, EXPRESSION, REVERB, CHORUS = 7, 10, 11, 91, 93


class Meter:
    """A time signature, the beat that lights a lamp and the pulse that chord
    charts count in.

    lamp: ticks from one beat lamp to the next (default: the note value of the
    denominator). pulse: the felt beat for chord charts and bass lines (a
    quarter in x/4, a dotted quarter in 6/8, 9/8 and 12/8). groups: how the
    lamps of a bar group for secondary accents, e.g. (2, 2, 3) for 7/8.
    """

    def __init__(self, text, lamp=None, groups=None):
        numerator, denominator = (int(part) for part in text.split("/"))
        self.text = text
        self.unit = 4 * Q // denominator
        self.bar = numerator * self.unit
        compound = denominator == 8 and numerator % 3 == 0
        self.pulse = 3 * self.unit if compound else self.unit
        self.lamp = lamp or self.unit
        if self.bar % self.lamp:
            raise ValueError(f"{text}: a lamp of {self.lamp} ticks does not divide the bar")
        self.lamps_per_bar = self.bar // self.lamp
        if self.lamps_per_bar > 16:
            raise ValueError(f"{text}: more than 16 lamps in a bar")
        if groups is None:
            groups = (3,) * (numerator // 3) if compound and self.lamp == self.unit else (self.lamps_per_bar,)
        if sum(groups) != self.lamps_per_bar:
            raise ValueError(f"{text}: groups {groups} do not add up to {self.lamps_per_bar} lamps")
        self.groups = groups
        # Lamps are numbered by position in a row of whole bars: as many bars
        # as fit the sixteen lamps, a power of two so that phrases line up.
        self.bars_per_row = 1
        while self.bars_per_row * 2 * self.lamps_per_bar <= 16:
            self.bars_per_row *= 2

    def group_starts(self):
        """Lamp indices within the bar that begin a group (0 is the downbeat)."""
        starts, at = [], 0
        for size in self.groups:
            starts.append(at)
            at += size
        return starts

    def lamp_number(self, bar, index):
        return (bar % self.bars_per_row) * self.lamps_per_bar + index + 1


class Example:
    """One example under construction: events in any order, ordered on output."""

    def __init__(self, name, tempo, meter):
        if not 20 <= tempo <= 240:
            raise ValueError(f"{name}: tempo {tempo} is outside the tempo knob's 20 to 240")
        self.name = name
        self.tempo = tempo
        self.meter = meter
        self.events = []  # (tick, rank, sequence, status, key, value)
        self.add(0, TEMPO, tempo)

    def add(self, tick, status, key=0, value=0):
        if tick < 0:
            raise ValueError(f"{self.name}: event before the start")
        self.events.append((tick, _rank(status), len(self.events), status, key, value))

    def note(self, tick, channel, key, velocity, length):
        if not 0 <= key <= 127:
            raise ValueError(f"{self.name}: key {key} out of range")
        if length <= 0:
            raise ValueError(f"{self.name}: a note of no length at tick {tick}")
        velocity = max(1, min(127, round(velocity)))
        self.add(tick, NOTE_ON + channel, key, velocity)
        self.add(tick + length, NOTE_OFF + channel, key, 0)

    def program(self, channel, number, tick=0):
        self.add(tick, PROGRAM + channel, number)

    def control(self, channel, controller, value, tick=0):
        self.add(tick, CONTROL + channel, controller, value)

    def set_tempo(self, tick, tempo):
        self.add(tick, TEMPO, max(1, min(255, round(tempo))))

    def lamps(self, start, bars, meter=None):
        """A blink on every beat of `bars` bars from `start`, numbered by
        position, the downbeat of each bar accented."""
        meter = meter or self.meter
        for bar in range(bars):
            for index in range(meter.lamps_per_bar):
                tick = start + bar * meter.bar + index * meter.lamp
                self.add(tick, BLINK, meter.lamp_number(bar, index), 1 if index == 0 else 0)

    def end_mark(self, tick):
        self.add(tick, END_MARK)

    def ordered(self):
        return [(tick, status, key, value) for tick, _, _, status, key, value in sorted(self.events)]


def _rank(status):
    """Order of events that share a tick. Note offs come first, so that a
    note ending on a loop end or an end mark ends on every pass; the loop end
    before whatever follows the loop; the loop start before the events it
    repeats; tempo before the notes it times; the blink last."""
    if NOTE_OFF <= status < NOTE_OFF + 16:
        return 0
    if status in (LOOP_END, END_MARK):
        return 1
    if status == LOOP_START:
        return 2
    if status == TEMPO:
        return 3
    if NOTE_ON <= status < NOTE_ON + 16:
        return 5
    if status == BLINK:
        return 6
    return 4  # programs and controllers before the notes they shape


def _header(tag, example):
    return f'<{tag} NAME="{example.name}" METER="{example.meter.text}" TEMPO="{example.tempo}">'


def long_layout(example):
    """The long layout: one keyed attribute per value."""
    lines = [_header("EXAMPLE", example)]
    for tick, status, key, value in example.ordered():
        if status == TEMPO:
            lines.append(f'  <TEMPO TICKER="{tick}" STATUS="{status}" KEY="{key}"/>')
        elif status in (LOOP_START, LOOP_END):
            lines.append(f'  <LOOP TICKER="{tick}" STATUS="{status}"/>')
        elif status == BLINK:
            lines.append(f'  <BLINK TICKER="{tick}" STATUS="{status}" KEY="{key}" VALUE="{value}"/>')
        else:
            lines.append(f'  <NOTE TICKER="{tick}" STATUS="{status}" KEY="{key}" VALUE="{value}"/>')
    lines.append("</EXAMPLE>")
    return lines


def compact_layout(example):
    """The compact layout: comma lists."""
    lines = [_header("EXAMPLES", example)]
    for tick, status, key, value in example.ordered():
        if status == TEMPO:
            lines.append(f'<T="{tick},{status},{key}">')
        elif status in (LOOP_START, LOOP_END):
            lines.append(f'<L="{tick},{status}">')
        elif status == BLINK:
            lines.append(f'<B="{tick},{status},{key},{value}">')
        else:
            lines.append(f'<N="{tick},{status},{key},{value}">')
    lines.append("</EXAMPLES>")
    return lines


def write(path, example, layout):
    lines = {"long": long_layout, "compact": compact_layout}[layout](example)
    path.write_bytes(("\r\n".join(lines) + "\r\n").encode("ascii"))


# --- Names and captions -----------------------------------------------------

# Advance widths of Liberation Sans Bold (units of 1/2048 em), the window's
# caption font, for the characters a title may use.
_WIDTHS = {" ": 569, "+": 1196, "-": 682, "/": 569, "_": 1139}
_WIDTHS.update({c: 1139 for c in "0123456789"})
_WIDTHS.update(dict(zip("ABCDEFGHIJKLMNOPQRSTUVWXYZ", [
    1479, 1479, 1479, 1479, 1366, 1251, 1593, 1479, 569, 1139, 1479, 1251, 1706,
    1479, 1593, 1366, 1593, 1479, 1366, 1251, 1479, 1366, 1933, 1366, 1366, 1251])))
_WIDTHS.update(dict(zip("abcdefghijklmnopqrstuvwxyz", [
    1139, 1251, 1139, 1251, 1139, 682, 1251, 1251, 569, 569, 1139, 569, 1821,
    1251, 1251, 1251, 1251, 797, 1139, 682, 1251, 1139, 1593, 1139, 1139, 1024])))

CAPTION_PX = 19      # the caption font's size in pixels
MAX_CAPTION_PX = 150  # room beside a load button
SLOTS = 40           # slots of each kind


def caption_width(caption):
    return sum(_WIDTHS[c] for c in caption) * CAPTION_PX / 2048


def file_name(kind, slot, caption):
    """The file name for a caption: kind letter, two-digit slot, underscore,
    title. The window shows the name's first underscore after the slot as
    "/", so a caption holds at most one "/" and no underscore."""
    if kind not in "CDS" or not 1 <= slot <= SLOTS:
        raise ValueError(f"{kind}{slot}: no such slot")
    allowed = set(_WIDTHS) - {" ", "_"}
    if not caption or any(c not in allowed for c in caption) or caption.count("/") > 1:
        raise ValueError(f"{caption!r}: use letters, digits, '+', '-' and at most one '/'")
    if caption_width(caption) > MAX_CAPTION_PX:
        raise ValueError(f"{caption!r} is {caption_width(caption):.0f} px wide, more than {MAX_CAPTION_PX}")
    name = f"{kind}{slot:02d}_{caption.replace('/', '_')}.MDI"
    assert window_caption(name) == caption
    return name


def window_caption(name):
    """What the window shows for a file name."""
    stem = name[: name.rfind(".")] if "." in name else name
    if len(stem) > 4:
        stem = stem[4:]
    return stem.replace("_", "/", 1)
