#include "practice.h"

#include <algorithm>

namespace {

constexpr int32_t DrumChannelNoteOn = 0x99;
constexpr int32_t DrumChannelNoteOff = 0x89;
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
    if (blinks.size() < 2 || blinks[1]->Ticker <= blinks[0]->Ticker)
        return shape;
    shape.BeatTicks = blinks[1]->Ticker - blinks[0]->Ticker;
    std::vector<int32_t> accents;
    for (const TMIDIObject* blink : blinks)
        if (blink->Value != 0)
            accents.push_back(blink->Ticker);
    int32_t barTicks = 0;
    if (accents.size() >= 2 && accents[1] > accents[0])
        barTicks = accents[1] - accents[0];
    else
        barTicks = blinks.back()->Ticker - blinks.front()->Ticker + shape.BeatTicks;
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
    const int32_t beats = countIn.Bars * shape.BeatsPerBar;
    for (int32_t beat = 0; beat < beats; ++beat) {
        const int32_t tick = beat * shape.BeatTicks;
        const int32_t inBar = beat % shape.BeatsPerBar;
        events.emplace_back(tick, DrumChannelNoteOn, key, inBar == 0 ? AccentVelocity : BeatVelocity);
        events.emplace_back(tick, StatusBlink, inBar % 16 + 1, inBar == 0 ? 1 : 0);
        events.emplace_back(tick + std::max(1, shape.BeatTicks / 2), DrumChannelNoteOff, key, 0);
    }
    return events;
}

int32_t TrainerTempo(const TSpeedTrainer& trainer, int64_t passesDone)
{
    const int64_t steps = passesDone / std::max<int32_t>(1, trainer.Every);
    const int64_t tempo = trainer.StartTempo + steps * trainer.Step;
    if (trainer.Step >= 0)
        return static_cast<int32_t>(
            std::min<int64_t>(tempo, std::max(trainer.StartTempo, trainer.TargetTempo)));
    return static_cast<int32_t>(std::max<int64_t>(tempo, std::min(trainer.StartTempo, trainer.TargetTempo)));
}

bool IsMutedBar(const TMutedBars& mute, int64_t barIndex)
{
    if (!mute.On() || barIndex < 0)
        return false;
    return barIndex % (mute.Play + mute.Silent) >= mute.Play;
}
