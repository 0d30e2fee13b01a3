"""What a musician hears in the bundled examples, checked on the generator's
own output (the files are those bytes; see check_generated.cmake): grooves
that lock with the bass, every chord of a chart played, voicings without
rubs, and the feel written into the files."""
import sys
import unittest
from collections import defaultdict
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "examples"))

from tikarem_examples import arrange, bands, clicks, grooves, harmony, levels, songs  # noqa: E402
from tikarem_examples.mdi import DRUM_CHANNEL, NOTE_ON, Q  # noqa: E402

KICK = 36
PIANO, BASS, EXTRA = 0, 1, 2


def song(caption):
    return next(s for s in songs.SONGS if s.caption == caption)


def groove(caption):
    return next(g for g in grooves.GROOVES if g.caption == caption)


def notes(example, channel):
    """(tick, key, velocity) of the note ons of a channel."""
    return [(t, k, v) for t, s, k, v in example.ordered() if s == NOTE_ON + channel and v > 0]


def loop_of(example):
    ticks = {s: t for t, s, _, _ in example.ordered() if s in (17, 18)}
    return ticks[17], ticks[18]


def chords_by_onset(example, channel, start, end):
    """Notes struck together (within a few ticks, for rolls and pushes)."""
    groups = defaultdict(set)
    first = None
    for tick, key, _ in notes(example, channel):
        if start <= tick < end:
            if first is None or tick - first > 8:
                first = tick
            groups[first].add(key)
    return sorted(groups.items())


def near_grid(tick, step):
    """The grid position a humanised onset belongs to."""
    return round(tick / step) * step


class Bossa(unittest.TestCase):
    def test_bass_drum_doubles_the_dotted_bass_figure(self):
        bar = 4 * Q
        figure = {0, 3 * Q // 2, 2 * Q, 7 * Q // 2}  # 1, &2, 3, &4
        for example in (grooves.build(groove("Bossa/Nova")), songs.build(song("Bossa/Dm"))):
            with self.subTest(example.name):
                kicks = {near_grid(t, Q // 4) % bar for t, k, _ in notes(example, DRUM_CHANNEL) if k == KICK}
                self.assertEqual(kicks, figure)
        s06 = songs.build(song("Bossa/Dm"))
        start, end = loop_of(s06)
        bass = {near_grid(t, Q // 4) % bar for t, _, _ in notes(s06, BASS) if start <= t < end}
        self.assertEqual(bass, figure)


class Feels(unittest.TestCase):
    STICK = 37

    def test_rhythm_changes_drums_play_in_two_where_the_bass_does(self):
        # The A sections: bass in half notes, kick on one and three only and
        # a cross-stick on four; the bridge walks in four with the swing time.
        example = songs.build(song("Rhythm/AABA"))
        start, end = loop_of(example)
        bar = 4 * Q
        for index in range(32):
            at = start + index * bar
            in_two = not 16 <= index < 24
            with self.subTest(bar=index + 1):
                bass = [t - at for t, _, _ in notes(example, BASS) if at <= t < at + bar]
                drums = [(t - at, k) for t, k, _ in notes(example, DRUM_CHANNEL) if at <= t < at + bar]
                sticks = [near_grid(t, Q) for t, k in drums if k == self.STICK]
                if in_two:
                    self.assertEqual([near_grid(t, Q) for t in bass], [0, 2 * Q])
                    if index % 4 != 3:  # a fill closes every fourth bar
                        self.assertEqual(sticks, [3 * Q])
                else:
                    self.assertEqual(len(bass), 4)
                    self.assertEqual(sticks, [])

    def test_double_time_runs_the_ride_and_the_bass_at_twice_the_written_tempo(self):
        example = songs.build(song("Double/Time"))
        start, end = loop_of(example)
        bar = 4 * Q
        for index in range((end - start) // bar):
            at = start + index * bar
            with self.subTest(bar=index + 1):
                bass = [t - at for t, _, _ in notes(example, BASS) if at <= t < at + bar]
                self.assertEqual(bass, [i * Q // 2 for i in range(8)])
                if index % 8 != 7:
                    pedal = [near_grid(t - at, Q // 2) for t, k, _ in notes(example, DRUM_CHANNEL)
                             if k == 44 and at <= t < at + bar]
                    self.assertEqual(pedal, [Q // 2, 3 * Q // 2, 5 * Q // 2, 7 * Q // 2])


class Comping(unittest.TestCase):
    def test_every_chord_of_the_chart_is_played(self):
        # The comping instrument (channel 1) sounds each chord of the loop:
        # struck within the chord, or pushed an eighth before it.
        for s in songs.SONGS:
            if not isinstance(s.band().parts[0], arrange.Comp) or isinstance(s.band().parts[0], arrange.Arp):
                continue  # arpeggios and montunos voice each chord of the chart as it comes
            example = songs.build(s)
            meter = example.meter
            spans, _ = harmony.chart(s.form, meter)
            start, end = loop_of(example)
            struck = chords_by_onset(example, PIANO, start - meter.pulse, end)
            for span in spans:
                wanted = self._pitch_classes(s, span.chord)
                heard = [t for t, keys in struck
                         if start + span.start - meter.pulse // 2 <= t < start + span.end
                         and {k % 12 for k in keys} <= wanted and len({k % 12 for k in keys}) >= 2]
                with self.subTest(song=s.caption, chord=span.chord.symbol, at=span.start):
                    self.assertTrue(heard, "no strike sounds this chord")

    @staticmethod
    def _pitch_classes(s, c):
        q = c.quality
        tones = set(q.tones) | set(q.a_form) | set(q.b_form) | {9, 14}  # sixths and ninths colour
        return {(c.root + t) % 12 for t in tones} | {c.bass}


class Voicings(unittest.TestCase):
    def test_stabs_hold_third_and_seventh_without_clusters(self):
        for symbol, must in (("E7#9", {8, 2, 7}), ("B7#9", {3, 9, 2}), ("A9", {1, 7})):
            voicing = bands.upper(harmony.chord(symbol))
            with self.subTest(symbol):
                self.assertFalse(harmony.has_cluster(voicing), voicing)
                self.assertLessEqual(must, {p % 12 for p in voicing})

    def test_pad_never_rubs_against_the_guitar(self):
        example = songs.build(song("Bossa/Dm"))
        sounding = {PIANO: {}, EXTRA: {}}
        for tick, status, key, value in example.ordered():
            channel = status & 0x0F
            if channel not in sounding or status & 0xF0 not in (0x80, 0x90):
                continue
            if status & 0xF0 == 0x90 and value:
                sounding[channel][key] = tick
                other = sounding[EXTRA if channel == PIANO else PIANO]
                rubs = [k for k in other if abs(k - key) in (1, 13)]
                self.assertFalse(rubs, f"{key} against {rubs} at tick {tick}")
            else:
                sounding[channel].pop(key, None)

    def test_three_voice_chords_keep_the_seventh(self):
        for voicing in (bands.triad, bands.high_triad):
            keys = {p % 12 for p in voicing(harmony.chord("A7"))}
            self.assertIn(7, keys, "G, the seventh of A7")
            self.assertIn(1, keys, "C#, its third")
        s14 = songs.build(song("Country/D"))
        start, end = loop_of(s14)
        spans, _ = harmony.chart(song("Country/D").form, s14.meter)
        for span in spans:
            if span.chord.symbol == "A7":
                keys = {k % 12 for t, k, _ in notes(s14, PIANO) if start + span.start <= t < start + span.end}
                self.assertIn(7, keys, f"A7 at tick {span.start}")


def every_example():
    for c in clicks.CLICKS:
        yield "C", c.slot, clicks.build(c)
    for g in grooves.GROOVES:
        yield "D", g.slot, grooves.build(g)
    for s in songs.SONGS:
        yield "S", s.slot, songs.build(s)


def at_start(example, channel, controller):
    return [v for t, s, k, v in example.ordered() if t == 0 and s == 0xB0 + channel and k == controller]


def program_at_start(example, channel):
    return [k for t, s, k, _ in example.ordered() if t == 0 and s == 0xC0 + channel]


class Feel(unittest.TestCase):
    def test_swing_evens_out_as_the_tempo_rises(self):
        # Where the swung eighth after the beat falls, in ticks after it.
        lets = []
        for tempo in (100, 120, 160, 200, 240):
            entry = groove("Swing")
            example = grooves.build(grooves.Entry(entry.slot, entry.caption, tempo, entry.meter, entry.groove))
            rides = [t for t, k, _ in notes(example, DRUM_CHANNEL) if k == 51]
            lets.append(min(t % Q for t in rides if t % Q))
        self.assertEqual(lets[:2], [64, 64], "a triplet's 2:1 up to medium tempo")
        self.assertTrue(all(a > b for a, b in zip(lets[1:], lets[2:])), lets)
        self.assertGreater(lets[-1], Q // 2, "still swung, not even")

    def test_dynamics_follow_the_bar_not_chance(self):
        # The same stroke in the same place of repeated bars has the same
        # velocity; the beat is stronger than the off-beat of the same letter.
        example = grooves.build(groove("Rock"))
        hats = defaultdict(set)
        for t, k, v in notes(example, DRUM_CHANNEL):
            if k == 42 and t < 3 * 4 * Q:
                hats[t % (4 * Q)].add(v)
        self.assertTrue(all(len(v) == 1 for v in hats.values()), dict(hats))
        self.assertGreater(max(hats[0]), max(hats[Q]), "the one over beat two")

    def test_laid_back_snare_and_pushed_hats_in_the_shuffle(self):
        example = grooves.build(groove("Shuffle"))
        snares = [t for t, k, _ in notes(example, DRUM_CHANNEL) if k == 38]
        hats = [t for t, k, _ in notes(example, DRUM_CHANNEL) if k == 42]
        self.assertTrue(all(t % Q == 2 for t in snares[:3]), snares)
        self.assertTrue(all(t % (Q // 3) == 0 or t % Q == 64 for t in hats), hats)

    def test_jazz_and_brush_kits_by_bank_and_program(self):
        kits = {("D", 11): 32, ("D", 12): 32, ("D", 31): 32, ("S", 1): 32, ("S", 2): 32, ("S", 3): 32,
                ("S", 4): 32, ("S", 7): 32, ("S", 16): 32, ("D", 35): 40, ("D", 36): 40,
                ("D", 24): 40, ("S", 9): 40, ("S", 21): 32}
        for kind, slot, example in every_example():
            with self.subTest(f"{kind}{slot:02d}"):
                # Every example sets channel 10 itself: nothing lingers from the one before.
                self.assertEqual(at_start(example, DRUM_CHANNEL, 0), [120])
                self.assertEqual(program_at_start(example, DRUM_CHANNEL), [kits.get((kind, slot), 0)])
                if kits.get((kind, slot)) == 40:
                    keys = {k for _, k, _ in notes(example, DRUM_CHANNEL)}
                    self.assertFalse(keys & {39, 40}, "brush slaps and swirls are claps and snares in GM")

    def test_every_channel_gets_its_level_trim(self):
        for kind, slot, example in every_example():
            channels = {s & 0x0F for _, s, _, _ in example.ordered() if 0x90 <= s < 0xA0}
            trim = levels.expression(kind, slot)
            for channel in channels:
                with self.subTest(f"{kind}{slot:02d} channel {channel + 1}"):
                    self.assertEqual(at_start(example, channel, 11), [trim])

    def test_endings_fit_the_style(self):
        def last_strokes(caption):
            example = songs.build(song(caption))
            drums = notes(example, DRUM_CHANNEL)
            last = drums[-1][0]
            return {k for t, k, _ in drums if t == last}
        crash = 49
        for caption in ("Bossa/Dm", "Son/Montuno", "Reggae/Am"):
            self.assertNotIn(crash, last_strokes(caption), caption)
        self.assertIn(crash, last_strokes("Pop/I-V-vi-IV"))


if __name__ == "__main__":
    unittest.main()
