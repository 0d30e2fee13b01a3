/*
 * Builds the practice layers as plain event lists and numbers. BarShapeOf reads the beat and bar
 * lengths from an example's blink events, and CountInEvents lays clicks and lamps from that shape.
 * TrainerTempo gives the tempo for each pass, and IsMutedBar decides which bars go silent.
 * ClickOverEvents lays a drum click over a range of an example. All the click sounds share one
 * table that maps each sound to its word and its two drum keys, and the text functions read back
 * what they write.
 */
#include "practice.h"

#include <algorithm>

#include "midi_message.h"

namespace {

// The count-in and the laid-over click play on the drum channel.
constexpr int32_t DrumChannelNoteOn = StatusNoteOn | DrumChannel;
constexpr int32_t DrumChannelNoteOff = StatusNoteOff | DrumChannel;
constexpr int32_t SideStick = 37;
constexpr int32_t MetronomeClick = 33;
constexpr int32_t AccentVelocity = 120;
constexpr int32_t BeatVelocity = 85;

} // namespace

TBarShape BarShapeOf(const TExample& example)
{
    std::vector<const TMIDIObject*> blinks;
    for (int i = 0; i < example.Count(); ++i)
        if (const TMIDIObject* event = example[i]; event && event->Status == StatusBlink)
            blinks.push_back(event);
    TBarShape shape;
    // With fewer than two blinks, or a second blink that is not after the first, the default shape
    // stays: four beats of one quarter note each.
    if (blinks.size() < 2 || blinks[1]->Ticker <= blinks[0]->Ticker)
        return shape;
    shape.BeatTicks = blinks[1]->Ticker - blinks[0]->Ticker;
    std::vector<int32_t> accents;
    for (const TMIDIObject* blink : blinks)
        if (blink->Value != 0)
            accents.push_back(blink->Ticker);
    int32_t barTicks = 0;
    // Accents at 0 and 288 with beats of 96 give 288 / 96 = 3 beats. With only the first blink
    // accented, blinks at 0, 96, 192 and 288 give 288 - 0 + 96 = 384, which is 4 beats.
    if (accents.size() >= 2 && accents[1] > accents[0])
        barTicks = accents[1] - accents[0];
    else
        barTicks = blinks.back()->Ticker - blinks.front()->Ticker + shape.BeatTicks;
    // The max keeps at least one beat per bar, for example when two accents fall closer together
    // than one beat.
    shape.BeatsPerBar = std::max(1, barTicks / shape.BeatTicks);
    return shape;
}

std::vector<TMIDIObject> CountInEvents(const TBarShape& shape, const TCountIn& countIn, int32_t tempo)
{
    std::vector<TMIDIObject> events;
    if (countIn.Bars <= 0)
        return events;
    if (tempo > 0)
        events.emplace_back(0, StatusTempo, tempo, 0);
    const int32_t key = countIn.MetronomeClick ? MetronomeClick : SideStick;
    // Two bars of four beats at 96 ticks give 8 clicks, at ticks 0 to 672. The beats at 0 and 384
    // are accented.
    const int32_t beats = countIn.Bars * shape.BeatsPerBar;
    for (int32_t beat = 0; beat < beats; ++beat) {
        const int32_t tick = beat * shape.BeatTicks;
        const int32_t inBar = beat % shape.BeatsPerBar;
        events.emplace_back(tick, DrumChannelNoteOn, key, inBar == 0 ? AccentVelocity : BeatVelocity);
        // The lamp number follows the beat in the bar, from 1 to 16, and wraps after 16. The value
        // flags the bar's first beat.
        events.emplace_back(tick, StatusBlink, inBar % 16 + 1, inBar == 0 ? 1 : 0);
        // Each click lasts half a beat, and at least one tick, so its note off always comes after
        // its note on.
        events.emplace_back(tick + std::max(1, shape.BeatTicks / 2), DrumChannelNoteOff, key, 0);
    }
    return events;
}

int32_t TrainerTempo(const TSpeedTrainer& trainer, int64_t passesDone)
{
    // An Every of 0 or less counts as 1. With start 80, step 5, every 2 and target 120: after 5
    // passes, steps is 2 and the tempo is 90. After 20 passes the tempo would be 130, which is
    // capped at 120.
    const int64_t steps = passesDone / std::max<int32_t>(1, trainer.Every);
    const int64_t tempo = trainer.StartTempo + steps * trainer.Step;
    // The tempo is capped at the far end of start and target. A target on the wrong side of the
    // start therefore holds the start tempo.
    if (trainer.Step >= 0)
        return static_cast<int32_t>(
            std::min<int64_t>(tempo, std::max(trainer.StartTempo, trainer.TargetTempo)));
    return static_cast<int32_t>(std::max<int64_t>(tempo, std::min(trainer.StartTempo, trainer.TargetTempo)));
}

bool IsMutedBar(const TMutedBars& mute, int64_t barIndex)
{
    if (!mute.On() || barIndex < 0)
        return false;
    // With Play 3 and Silent 1, bars 3, 7 and 11 are silent, because 3 % 4 = 3 is at least Play.
    return barIndex % (mute.Play + mute.Silent) >= mute.Play;
}

namespace {

struct TClickSoundName {
    TClickSound Sound;
    const char* Word;
    TClickKeys Keys;
};
// The metronome entry comes first, and NameOf falls back to it for any value the table does not
// hold.
constexpr TClickSoundName ClickSoundNames[] = {
    {TClickSound::Metronome, "metronome", {34, 33}}, // bell on the one, click on the others
    {TClickSound::SideStick, "side-stick", {37, 37}}, {TClickSound::Woodblock, "woodblock", {76, 77}},
    {TClickSound::Claves, "claves", {75, 75}},        {TClickSound::Cowbell, "cowbell", {56, 56}},
};

const TClickSoundName& NameOf(TClickSound sound)
{
    for (const TClickSoundName& name : ClickSoundNames)
        if (name.Sound == sound)
            return name;
    return ClickSoundNames[0];
}

} // namespace

TClickKeys ClickKeys(TClickSound sound) { return NameOf(sound).Keys; }

const char* ClickSoundWord(TClickSound sound) { return NameOf(sound).Word; }

// A sound is matched only by the exact lowercase word from the table.
std::optional<TClickSound> ParseClickSound(const std::string& word)
{
    for (const TClickSoundName& name : ClickSoundNames)
        if (word == name.Word)
            return name.Sound;
    return std::nullopt;
}

std::string ClickOverText(const TClickOver& click)
{
    return std::string(click.On ? "on:" : "off:") + ClickSoundWord(click.Sound);
}

TClickOver ClickOverFromText(const std::string& text)
{
    TClickOver click;
    const std::size_t colon = text.find(':');
    // Anything malformed gives the default, which is off with the metronome. Only the first colon
    // splits the text, so "on:wood:block" looks up "wood:block", finds no sound and gives the
    // default.
    if (colon == std::string::npos)
        return click;
    const std::string state = text.substr(0, colon);
    const std::optional<TClickSound> sound = ParseClickSound(text.substr(colon + 1));
    if ((state != "on" && state != "off") || !sound)
        return click;
    return {state == "on", *sound};
}

std::vector<TMIDIObject> ClickOverEvents(const TExample& source, int32_t first, int32_t last,
                                         const TClickOver& click)
{
    std::vector<TMIDIObject> events;
    // An empty range, a reversed range or a range outside the example gives no events.
    if (!click.On || first < 0 || last >= source.Count() || first > last)
        return events;
    // On the lamps' beats, each as long as the gap to the next.
    std::vector<const TMIDIObject*> blinks;
    int32_t endTick = 0;
    // endTick is the latest tick among the range's events, starting from 0. Null entries are
    // skipped.
    for (int32_t i = first; i <= last; ++i)
        if (const TMIDIObject* event = source[i]) {
            endTick = std::max(endTick, event->Ticker);
            if (event->Status == StatusBlink)
                blinks.push_back(event);
        }
    const TClickKeys keys = ClickKeys(click.Sound);
    auto add = [&](int32_t tick, bool accent, int32_t length) {
        const int32_t key = accent ? keys.Accent : keys.Beat;
        events.emplace_back(tick, DrumChannelNoteOn, key, accent ? AccentVelocity : BeatVelocity);
        events.back().Layer = LayerClickOver;
        // Never past the example's last event, so that no pass grows longer.
        events.emplace_back(std::min(tick + std::max(1, length / 2), std::max(tick, endTick)),
                            DrumChannelNoteOff, key, 0);
        events.back().Layer = LayerClickOver;
    };
    if (!blinks.empty()) {
        for (std::size_t i = 0; i < blinks.size(); ++i) {
            const int32_t tick = blinks[i]->Ticker;
            // The last lamp's beat is as long as the one before it.
            int32_t gap = TicksPerQuarter;
            if (i + 1 < blinks.size())
                gap = blinks[i + 1]->Ticker - tick;
            else if (i > 0)
                gap = tick - blinks[i - 1]->Ticker;
            gap = std::max(1, gap);
            // Lamps that light once in two quarter notes or more (a bar, a
            // half note) get quarter notes between them.
            const bool inQuarters = gap >= 2 * TicksPerQuarter && gap % TicksPerQuarter == 0;
            const int32_t step = inQuarters ? TicksPerQuarter : gap;
            // The lamp's own tick always clicks, even at or past endTick. The filler quarter notes
            // stop before endTick. Only the lamp's click can be accented, and only when bit 0 of
            // its value is set.
            for (int32_t at = tick; at < tick + gap && (at == tick || at < endTick); at += step)
                add(at, at == tick && (blinks[i]->Value & 1) != 0, step);
        }
        return events;
    }
    // Without lamps: quarter notes over the example, four to a bar.
    const int32_t startTick = source[first] != nullptr ? source[first]->Ticker : 0;
    for (int32_t tick = startTick, beat = 0; tick < endTick; tick += TicksPerQuarter, ++beat)
        add(tick, beat % 4 == 0, TicksPerQuarter);
    return events;
}
