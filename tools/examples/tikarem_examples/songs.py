"""The song accompaniments: a band (bands.py) playing a chord chart.

A song runs: an optional free intro (the piano alone, its tempo breathing),
a count-in on the side stick, the form between loop start and loop end (the
part that repeats), and an ending whose last bar is the final chord, held;
with `rit` the ending slows down. Lamps light every beat, counted afresh in
each section, the first beat of each bar accented.
"""
from dataclasses import dataclass

from . import bands, harmony, levels
from .mdi import LOOP_END, LOOP_START, Example, Meter

# How a free intro breathes: tempo factors for its chords in turn; its last
# chord broadens.
INTRO_CURVE = [1.0, 0.9, 0.95, 0.86, 0.92, 0.82]
INTRO_LAST = 0.72
RIT_DEPTH = 0.32   # the ritardando ends this much slower ...
FINAL_FACTOR = 0.6  # ... and the final chord is held at this share of the tempo


@dataclass
class Song:
    slot: int
    caption: str
    tempo: int
    meter: str
    band: object      # a function of bands.py that makes the Style
    form: str         # the chart of the loop
    ending: str       # the chart after the loop; its last bar is the final chord
    count_in: int = 1  # bars
    intro: str = None  # the chart of a free intro
    rit: bool = False
    lamp: int = None
    layout: str = "long"


SONGS = [
    Song(1, "Blues/F", 132, "4/4", bands.swing,
         "| F7 | Bb7 | F7 | Cm7 F7 | Bb7 | Bdim7 | F7 | D7b9 | Gm7 | C7 | F7 D7b9 | Gm7 C7 |",
         "| F6 |", count_in=2),
    Song(2, "Minor/Blues", 126, "4/4", bands.swing,
         "| Cm7 | Fm7 | Cm7 | Cm7 | Fm7 | Fm7 | Cm7 | Cm7 | Ab7 | G7alt | Cm7 | G7alt |",
         "| Cm6 |", count_in=2, layout="compact"),
    Song(3, "II-V-I", 140, "4/4", bands.swing,
         "| Dm7 | G7 | Cmaj7 | Cmaj7 | Bm7b5 | E7b9 | Am6 | Am6 |",
         "| Dm7 | G7 | Cmaj9 |", count_in=2, rit=True),
    Song(4, "Rhythm/A", 160, "4/4", bands.swing,
         "| Bb6 G7 | Cm7 F7 | Dm7 G7 | Cm7 F7 | Fm7 Bb7 | Eb7 Edim7 | Dm7 G7 | Cm7 F7 |",
         "| Bb6 |", count_in=2, layout="compact"),
    Song(5, "Pop/I-V-vi-IV", 96, "4/4", bands.pop,
         "| G | D | Em | C | G | D | Em | C |",
         "| C D | G |", rit=True),
    Song(6, "Bossa/Dm", 132, "4/4", bands.bossa,
         "| Dm9 | Dm9 | Em7b5 | A7b9 | Dm9 | Dm9 | Gm9 | C9 "
         "| Fmaj7 | Fmaj7 | Bbmaj7 | Bbmaj7 | Em7b5 | A7b9 | Dm6 | A7alt |",
         "| Dm6 |", layout="compact"),
    Song(7, "Jazz/Waltz", 150, "3/4", bands.jazz_waltz,
         "| Fmaj7 | Fmaj7 | Em7b5 | A7b9 | Dm7 | G7 | Gm7 | C7 "
         "| Fmaj7 | F7 | Bbmaj7 | Bbm6 | Am7 | D7b9 | Gm7 | C7 |",
         "| Gm7 | C7 | Fmaj9 |", count_in=2, rit=True),
    Song(8, "Funk/Vamp", 100, "4/4", bands.funk,
         "| E7#9 | E7#9 | A9 | A9 | E7#9 | E7#9 | B7#9 | A9 |",
         "| E7#9 |"),
    Song(9, "Ballad/Eb", 66, "4/4", bands.ballad,
         "| Ebmaj7 | Cm7 | Fm7 | Bb7 | Gm7 C7b9 | Fm7 Bb7 | Ebmaj7 Cm7 | Fm7 Bb7 |",
         "| Fm7 | Bb7sus4 Bb7b9 | Ebmaj9 |",
         intro="| Abmaj7 | Gm7 C7b9 | Fm7 | Bb7sus4 Bb7 |", rit=True),
    Song(10, "Shuffle/A", 116, "4/4", bands.shuffle,
         "| A7 | D7 | A7 | A7 | D7 | D7 | A7 | A7 | E7 | D7 | A7 | E7 |",
         "| A9 |"),
    Song(11, "Slow/Blues", 84, "12/8", bands.slow_blues,
         "| G7 | C7 | G7 | G7 | C7 | C7 | G7 | G7 | D7 | C7 | G7 C7 | G7 D7 |",
         "| G7 C7 | G9 |", rit=True, lamp=144, layout="compact"),
    Song(12, "Reggae/Am", 76, "4/4", bands.reggae,
         "| Am | Dm | Am | Em | Am | Dm | G | Em |",
         "| Am |", layout="compact"),
    Song(13, "Son/Montuno", 100, "4/4", bands.son,
         "| C | F | G7 | F | C | F | G7 | G7 |",
         "| C |", count_in=2),
    Song(14, "Country/D", 120, "4/4", bands.country,
         "| D | D | G | G | A7 | A7 | D | D | D | D | G | G | A7 | A7 | D | A7 |",
         "| D |"),
    Song(15, "6/8-Gospel", 66, "6/8", bands.gospel_68,
         "| Ab | Db/Ab | Ab | Eb7 | Fm | Db | Ab/Eb Eb7 | Ab |",
         "| Db | Dbm6 | Ab |",
         intro="| Db | Ab/Eb | Bbm7 | Eb7sus4 |", rit=True),
    Song(16, "Rhythm/AABA", 184, "4/4", bands.rhythm_aaba,
         "| Bb6 G7 | Cm7 F7 | Dm7 G7 | Cm7 F7 | Fm7 Bb7 | Eb7 Edim7 | Dm7 G7 | Cm7 F7 "
         "| Bb6 G7 | Cm7 F7 | Dm7 G7 | Cm7 F7 | Fm7 Bb7 | Eb7 Edim7 | Cm7 F7 | Bb6 "
         "| D7 | D7 | G7 | G7 | C7 | C7 | F7 | F7 "
         "| Bb6 G7 | Cm7 F7 | Dm7 G7 | Cm7 F7 | Fm7 Bb7 | Eb7 Edim7 | Cm7 F7 | Bb6 |",
         "| Cm7 F7 | Bb6 |", count_in=2),
    Song(17, "Bolero/Am", 84, "4/4", bands.bolero,
         "| Am | Am | Dm | Dm | E7 | E7 | Am | A7 | Dm | Dm | Am | Am | B7 | E7 | Am | E7 |",
         "| Dm E7 | Am |", rit=True),
    Song(18, "Partido/Alto", 96, "2/4", bands.partido_alto,
         "| Dm7 | Dm7 | G7 | G7 | Dm7 | Dm7 | Bb7 | A7 "
         "| Dm7 | Dm7 | Gm7 | C7 | Fmaj7 | Bb7 | Em7b5 A7 | Dm7 |",
         "| Dm6 |", layout="compact"),
    Song(19, "Gospel/Shuffle", 96, "4/4", bands.gospel_shuffle,
         "| C | C7 | F | F#dim7 | C/G | A7 | Dm7 G7 | C G7 |",
         "| F G7 | C |", rit=True),
    Song(20, "Baiao/G", 100, "2/4", bands.baiao,
         "| G | G | F | G | G | C | D7 | G |",
         "| G |", layout="compact"),
    Song(21, "Double/Time", 72, "4/4", bands.double_time,
         "| Fmaj7 | Bbm7 Eb7 | Am7 | Abm7 Db7 | Gm7 | C7 | Am7 D7b9 | Gm7 C7 "
         "| Fmaj7 | Bbm7 Eb7 | Am7 | Abm7 Db7 | Gm7 | C7 | Fmaj7 | Gm7 C7 |",
         "| Gm7 C7 | Fmaj7 |", count_in=2, rit=True),
]


def build(song):
    meter = Meter(song.meter, lamp=song.lamp)
    example = Example(song.caption, song.tempo, meter)
    style = song.band()
    for part in style.parts:
        part.setup(example, levels.expression("S", song.slot))
    form, form_bars = harmony.chart(song.form, meter)
    ending, ending_bars = harmony.chart(song.ending, meter)
    at = 0

    if song.intro:
        spans, bars = harmony.chart(song.intro, meter)
        for index, span in enumerate(spans):
            factor = INTRO_LAST if index == len(spans) - 1 else INTRO_CURVE[index % len(INTRO_CURVE)]
            if index:
                example.set_tempo(at + span.start, song.tempo * factor)
        for part in style.intro:
            part.play(example, at, spans, bars, meter, at + bars * meter.bar, song.caption)
        example.lamps(at, bars)
        at += bars * meter.bar
        example.set_tempo(at, song.tempo)  # the count-in sets the time again

    drummer = style.parts[-1]
    drummer.count_in(example, at, song.count_in, meter)
    example.lamps(at, song.count_in)
    at += song.count_in * meter.bar

    example.add(at, LOOP_START)
    end = at + form_bars * meter.bar
    for part in style.parts:
        part.play(example, at, form, form_bars, meter, end, song.caption, next_chord=form[0].chord)
    example.lamps(at, form_bars)
    at = end
    example.add(at, LOOP_END)

    body = [s for s in ending if s.start < (ending_bars - 1) * meter.bar]
    body_bars = ending_bars - 1
    if body:
        end = at + body_bars * meter.bar
        for part in style.parts:
            part.play(example, at, body, body_bars, meter, end, song.caption, next_chord=ending[-1].chord)
        if song.rit:
            pulses = body_bars * meter.bar // meter.pulse
            for k in range(pulses):
                example.set_tempo(at + k * meter.pulse, song.tempo * (1 - RIT_DEPTH * (k + 1) / pulses))
    final = at + body_bars * meter.bar
    if song.rit:
        example.set_tempo(final, song.tempo * FINAL_FACTOR)
    for part in style.parts:
        part.final(example, final, meter.bar, ending[-1].chord)
    example.lamps(at, ending_bars)
    return example
