/*
 * Turns the practice tools' choices into colon-separated texts and back. Every reader splits its
 * text with ReadNumbers, which yields exactly the asked count of whole numbers or fails. The
 * ...FromText readers clamp what they read with Sanitized and return a default value on failure;
 * the Parse... readers reject any value that Sanitized would change.
 */
#include "practice_text.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace {

// The numbers of a text "a:b:c", or none when a part is no number.
bool ReadNumbers(const std::string& text, std::vector<int32_t>& numbers, std::size_t count)
{
    // Walks the parts left to right, ending each at the next colon or at the text's end. Example:
    // "120:5" with count 2 reads 120 (colon at 3), then 5 at the end, and returns true; "1:2:3"
    // with count 2 fails at the second colon.
    numbers.clear();
    std::size_t from = 0;
    while (numbers.size() < count) {
        const std::size_t end = std::min(text.find(':', from), text.size());
        int32_t value = 0;
        const char* first = text.data() + from;
        const char* last = text.data() + end;
        const auto [stop, error] = std::from_chars(first, last, value);
        // An empty part, trailing characters such as "5x", a leading plus sign or a value beyond
        // int32_t all fail; a leading minus reads.
        if (error != std::errc() || stop != last || first == last)
            return false;
        numbers.push_back(value);
        if (end >= text.size())
            break;
        if (numbers.size() == count)
            return false; // more parts than asked for
        from = end + 1;
    }
    return numbers.size() == count;
}

} // namespace

std::string CountInText(const TCountIn& countIn)
{
    return std::to_string(countIn.Bars) + (countIn.MetronomeClick ? ":click" : "");
}

TCountIn CountInFromText(const std::string& text)
{
    TCountIn countIn;
    const std::size_t colon = text.find(':');
    std::vector<int32_t> bars;
    // Only the part before the first colon must be a number. Example: "5:click" gives 2 bars with
    // the click, "2:loud" gives 2 bars without it, and "x" leaves the whole default.
    if (!ReadNumbers(text.substr(0, colon), bars, 1))
        return countIn;
    countIn.Bars = std::clamp(bars[0], 0, 2);
    countIn.MetronomeClick = colon != std::string::npos && text.substr(colon + 1) == "click";
    return countIn;
}

std::string TrainerText(const TSpeedTrainer& trainer)
{
    return std::string(trainer.On ? "on" : "off") + ":" + std::to_string(trainer.StartTempo) + ":" +
           std::to_string(trainer.Step) + ":" + std::to_string(trainer.Every) + ":" +
           std::to_string(trainer.TargetTempo);
}

TSpeedTrainer TrainerFromText(const std::string& text)
{
    TSpeedTrainer trainer;
    const std::size_t colon = text.find(':');
    const std::string state = text.substr(0, colon);
    std::vector<int32_t> values;
    // Both the state word and four numbers must read, or the default trainer is returned; what
    // reads is then clamped, so "on:300:0:4:120" gives a start of 240 and a step of 1.
    if ((state != "on" && state != "off") || colon == std::string::npos ||
        !ReadNumbers(text.substr(colon + 1), values, 4))
        return trainer;
    trainer.On = state == "on";
    trainer.StartTempo = values[0];
    trainer.Step = values[1];
    trainer.Every = values[2];
    trainer.TargetTempo = values[3];
    return Sanitized(trainer);
}

std::string MutedBarsText(const TMutedBars& mute)
{
    return std::to_string(mute.Play) + ":" + std::to_string(mute.Silent);
}

TMutedBars MutedBarsFromText(const std::string& text)
{
    std::vector<int32_t> values;
    if (!ReadNumbers(text, values, 2))
        return {};
    // Unlike ParseMutedBars, zero is kept here, since Sanitized allows 0 ... 99.
    return Sanitized(TMutedBars{values[0], values[1]});
}

std::optional<TSpeedTrainer> ParseTrainer(const std::string& text)
{
    std::vector<int32_t> v;
    if (!ReadNumbers(text, v, 4))
        return std::nullopt;
    const TSpeedTrainer trainer{true, v[0], v[1], v[2], v[3]};
    const TSpeedTrainer sane = Sanitized(trainer);
    // Rejects when Sanitized changed anything: a step of 0 turns into 1, so "60:0:4:120" gives
    // nothing.
    if (sane.StartTempo != trainer.StartTempo || sane.Step != trainer.Step || sane.Every != trainer.Every ||
        sane.TargetTempo != trainer.TargetTempo)
        return std::nullopt;
    return trainer;
}

std::optional<TMutedBars> ParseMutedBars(const std::string& text)
{
    std::vector<int32_t> v;
    if (!ReadNumbers(text, v, 2) || v[0] < 1 || v[0] > 99 || v[1] < 1 || v[1] > 99)
        return std::nullopt;
    return TMutedBars{v[0], v[1]};
}

TSpeedTrainer Sanitized(TSpeedTrainer trainer)
{
    trainer.StartTempo = std::clamp(trainer.StartTempo, 20, 240);
    trainer.TargetTempo = std::clamp(trainer.TargetTempo, 20, 240);
    trainer.Step = std::clamp(trainer.Step, -20, 20);
    if (trainer.Step == 0)
        trainer.Step = 1;
    trainer.Every = std::clamp(trainer.Every, 1, 99);
    return trainer;
}

TMutedBars Sanitized(TMutedBars mute)
{
    mute.Play = std::clamp(mute.Play, 0, 99);
    mute.Silent = std::clamp(mute.Silent, 0, 99);
    return mute;
}
