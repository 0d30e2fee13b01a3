#!/usr/bin/env python3
"""Writes the bundled practice examples into data/Clicks, data/Drums and data/Songs.

Run it from anywhere after changing a pattern; the .MDI files it writes are
committed. Clicks use the compact layout, drums and songs the long layout.
Beat lamps: one blink per beat, numbered 1..16 across the example, accented
on each bar's first beat.
"""
from pathlib import Path

Q = 96  # ticks per quarter note
DATA = Path(__file__).resolve().parents[2] / "data"

NOTE_ON, NOTE_OFF, CONTROL, PROGRAM = 0x90, 0x80, 0xB0, 0xC0
TEMPO, LOOP_START, LOOP_END, BLINK = 16, 17, 18, 19
DRUMS = 9  # channel 10

# General MIDI drum keys
KICK, SIDE_STICK, SNARE, CLOSED_HAT, OPEN_HAT, PEDAL_HAT, RIDE, CRASH = 36, 37, 38, 42, 46, 44, 51, 49
HIGH_WOOD, LOW_WOOD, CLAVES, SHAKER = 76, 77, 75, 82


class Example:
    def __init__(self, tempo):
        self.events = []  # (tick, order, status, key, value)
        self.add(0, TEMPO, tempo, 0)

    def add(self, tick, status, key, value):
        self.events.append((tick, len(self.events), status, key, value))

    def note(self, tick, channel, key, velocity, length):
        self.add(tick, NOTE_ON + channel, key, velocity)
        self.add(tick + length, NOTE_OFF + channel, key, 0)

    def program(self, channel, number):
        self.add(0, PROGRAM + channel, number, 0)

    def beats(self, bars, beats_per_bar, beat_ticks, start=0):
        lamp = 0
        for bar in range(bars):
            for beat in range(beats_per_bar):
                lamp = lamp % 16 + 1
                self.add(start + (bar * beats_per_bar + beat) * beat_ticks, BLINK, lamp, 1 if beat == 0 else 0)

    def sorted(self):
        """Events by tick; at one tick: tempo and loop start first, then note offs,
        the loop end, the other messages and the blink, each in the order added."""
        def rank(status):
            if status in (TEMPO, LOOP_START):
                return 0
            if NOTE_OFF <= status < NOTE_OFF + 16:
                return 1
            if status == LOOP_END:
                return 2
            return 4 if status == BLINK else 3
        ordered = sorted(self.events, key=lambda e: (e[0], rank(e[2]), e[1]))
        return [(tick, status, key, value) for tick, _, status, key, value in ordered]


def write_long(path, title, example):
    lines = [f'<EXAMPLE NAME="{title}">']
    tags = {TEMPO: "TEMPO", LOOP_START: "LOOP", LOOP_END: "LOOP", BLINK: "BLINK"}
    for tick, status, key, value in example.sorted():
        tag = tags.get(status, "NOTE")
        if tag == "TEMPO":
            lines.append(f'  <TEMPO TICKER="{tick}" STATUS="{status}" KEY="{key}"/>')
        elif tag == "LOOP":
            lines.append(f'  <LOOP TICKER="{tick}" STATUS="{status}"/>')
        else:
            lines.append(f'  <{tag} TICKER="{tick}" STATUS="{status}" KEY="{key}" VALUE="{value}"/>')
    lines.append("</EXAMPLE>")
    path.write_bytes(("\r\n".join(lines) + "\r\n").encode("ascii"))


def write_compact(path, title, example):
    prefix = {TEMPO: "<T=", LOOP_START: "<L=", LOOP_END: "<L=", BLINK: "<B="}
    lines = [f'<EXAMPLES NAME="{title}">']
    for tick, status, key, value in example.sorted():
        p = prefix.get(status, "<N=")
        numbers = [tick, status] if p == "<L=" else [tick, status, key] if p == "<T=" else [tick, status, key, value]
        lines.append(p + '"' + ",".join(map(str, numbers)) + '">')
    lines.append("</EXAMPLES>")
    path.write_bytes(("\r\n".join(lines) + "\r\n").encode("ascii"))


def click(tempo, bars, beats_per_bar, beat_ticks, subdivisions=1):
    ex = Example(tempo)
    ex.beats(bars, beats_per_bar, beat_ticks)
    step = beat_ticks // subdivisions
    for bar in range(bars):
        for beat in range(beats_per_bar):
            for sub in range(subdivisions):
                tick = (bar * beats_per_bar + beat) * beat_ticks + sub * step
                if sub:
                    ex.note(tick, DRUMS, SHAKER, 60, step // 2)
                else:
                    ex.note(tick, DRUMS, HIGH_WOOD if beat == 0 else LOW_WOOD, 120 if beat == 0 else 90, step // 2)
    return ex


def groove(tempo, bars, pattern, steps_per_bar=16, swing=0):
    """pattern: {key: (velocity_string)} with one character a step: X loud, x soft, . rest."""
    ex = Example(tempo)
    step = Q * 4 // steps_per_bar
    beat_steps = steps_per_bar // 4
    ex.beats(bars, 4, Q)
    for bar in range(bars):
        for key, hits in pattern.items():
            for i, ch in enumerate(hits):
                if ch == ".":
                    continue
                tick = bar * Q * 4 + i * step + (swing if i % 2 else 0)
                ex.note(tick, DRUMS, key, 115 if ch == "X" else 75, step // 2)
    return ex


def blues_song():
    """A twelve-bar blues in C: one bar count-in, the loop over the twelve bars, a final chord."""
    ex = Example(96)
    piano, bass = 0, 1
    ex.program(piano, 0)   # acoustic grand
    ex.program(bass, 32)   # acoustic bass
    ex.add(0, CONTROL + piano, 7, 100)
    ex.add(0, CONTROL + bass, 7, 110)
    bar = Q * 4
    # count-in: four sticks
    for beat in range(4):
        ex.note(beat * Q, DRUMS, SIDE_STICK, 100, Q // 2)
    ex.beats(1, 4, Q)
    chords = ["C7", "F7", "C7", "C7", "F7", "F7", "C7", "C7", "G7", "F7", "C7", "G7"]
    roots = {"C7": 48, "F7": 53, "G7": 55}
    voicing = {"C7": [60, 64, 67, 70], "F7": [57, 60, 63, 65], "G7": [59, 62, 65, 67]}
    start = bar
    ex.add(start, LOOP_START, 0, 0)
    for i, chord in enumerate(chords):
        t = start + i * bar
        root = roots[chord]
        for beat, step in enumerate([0, 4, 7, 9]):  # walking bass
            ex.note(t + beat * Q, bass, root - 12 + step, 100, Q - 8)
        for beat in (0, 2):  # piano on beats one and three, with a swung pickup
            for key in voicing[chord]:
                ex.note(t + beat * Q, piano, key, 80, Q + Q // 2)
        for beat in range(4):
            ex.note(t + beat * Q, DRUMS, RIDE, 90, Q // 4)
            ex.note(t + beat * Q + 64, DRUMS, RIDE, 60, Q // 4)
            if beat % 2:
                ex.note(t + beat * Q, DRUMS, PEDAL_HAT, 80, Q // 4)
            else:
                ex.note(t + beat * Q, DRUMS, KICK, 90, Q // 4)
        for beat in range(4):
            lamp = (i % 4) * 4 + beat + 1
            ex.add(t + beat * Q, BLINK, lamp, 1 if beat == 0 else 0)
    end = start + len(chords) * bar
    ex.add(end, LOOP_END, 0, 0)  # the final chord at the same tick is skipped while looping
    for key in [48, 60, 64, 67, 70, 74]:
        ex.note(end, piano if key >= 60 else bass, key, 90, 3 * Q)
    ex.note(end, DRUMS, CRASH, 110, 3 * Q)
    ex.note(end, DRUMS, KICK, 110, Q)
    ex.add(end, BLINK, 1, 1)
    return ex


def main():
    clicks = DATA / "Clicks"
    drums = DATA / "Drums"
    songs = DATA / "Songs"
    for folder in (clicks, drums, songs):
        folder.mkdir(parents=True, exist_ok=True)
    write_compact(clicks / "C01_Four_Four.MDI", "Four-four", click(100, 4, 4, Q))
    write_compact(clicks / "C02_Three_Four.MDI", "Three-four", click(90, 4, 3, Q))
    write_compact(clicks / "C03_Eighths.MDI", "Eighths", click(80, 4, 4, Q, 2))
    write_compact(clicks / "C04_Six_Eight.MDI", "Six-eight", click(60, 4, 2, Q * 3 // 2, 3))
    write_long(drums / "D01_Rock.MDI", "Rock", groove(110, 4, {
        KICK:       "X.....X.X.......",
        SNARE:      "....X.......X...",
        CLOSED_HAT: "x.x.x.x.x.x.x.x.",
    }))
    write_long(drums / "D02_Shuffle.MDI", "Shuffle", groove(92, 4, {
        KICK:       "X.......X.......",
        SNARE:      "....X.......X...",
        RIDE:       "X.x.X.x.X.x.X.x.",
    }, swing=8))
    write_long(drums / "D03_Funk.MDI", "Funk", groove(100, 4, {
        KICK:       "X..X..X...X..X..",
        SNARE:      "....X..x.x..X..x",
        CLOSED_HAT: "xXxXxXxXxXxXxXxX",
    }))
    write_long(songs / "S01_Twelve_Bar_Blues.MDI", "Twelve-bar blues in C", blues_song())


if __name__ == "__main__":
    main()
