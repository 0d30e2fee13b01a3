/*
 * Holds the mixer's levels in two forms. TMixerLevels is a plain value: it converts to and from
 * settings text and applies command-line options. TLiveMixer holds the same strips packed into
 * atomics; Set writes them, while Mix, MixClick and the volume queries read them. Mix and MixClick
 * rewrite each outgoing message in place and return false to drop it. Mix also records the channel
 * volume controllers the example sends, so ScaledVolumeMessage can resend them at the current
 * levels. Every atomic uses relaxed order, so each value is read on its own and not as one
 * consistent set.
 */
#include "practice_mixer.h"

#include "midi_message.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace {

// A packed strip holds its volume in the low byte, where Levels reads it back, with mute in bit 8
// and solo in bit 9.
constexpr uint32_t MuteBit = 1u << 8;
constexpr uint32_t SoloBit = 1u << 9;
constexpr uint8_t ControllerVolume = 7;
constexpr uint8_t GeneralMidiVolume = 100;

struct TPartName {
    const char* Word; // on the command line and in the settings
    int32_t Channel;
};
constexpr TPartName PartWords[] = {
    {"chords", ChordsChannel}, {"bass", BassChannel}, {"second-chords", SecondChordsChannel},
    {"drums", DrumChannel},    {"click", ClickStrip},
};

std::optional<int32_t> Number(std::string_view text, int32_t low, int32_t high)
{
    int32_t value = 0;
    // The whole text must be a number between low and high. An empty text, trailing characters or
    // an out-of-range value give nothing.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

uint32_t Packed(const TChannelMix& mix)
{
    return static_cast<uint32_t>(std::clamp(mix.Volume, 0, MixerMaxVolume)) | (mix.Mute ? MuteBit : 0) |
           (mix.Solo ? SoloBit : 0);
}

} // namespace

int32_t ScaledLevel(int32_t value, int32_t volume, int32_t master)
{
    // The result is value × volume × master / Whole, rounded to the nearest integer. Value 127 at
    // full volume and full master stays 127, and a volume of 0 gives 0.
    constexpr int32_t Whole = MixerFullVolume * MixerFullVolume;
    return (std::clamp(value, 0, 127) * std::clamp(volume, 0, MixerMaxVolume) *
                std::clamp(master, 0, MixerMaxVolume) +
            Whole / 2) /
           Whole;
}

bool TMixerLevels::Audible(int32_t channel) const
{
    // A channel outside 0 to 15 that is not ClickStrip always counts as audible.
    if ((channel < 0 || channel >= MixerChannels) && channel != ClickStrip)
        return true;
    const TChannelMix& mix = Strip(channel);
    if (mix.Mute)
        return false;
    // Mute wins over solo. Once any strip is soloed, the click included, every strip that is not
    // soloed is silent.
    const bool anySolo = Click.Solo || std::any_of(Channels.begin(), Channels.end(),
                                                   [](const TChannelMix& m) { return m.Solo; });
    return !anySolo || mix.Solo;
}

TMixerLevels TMixerLevels::Sanitized() const
{
    // Only the volumes and the master are clamped; mute and solo are kept as they are.
    TMixerLevels levels = *this;
    levels.Master = std::clamp(levels.Master, 0, MixerMaxVolume);
    for (TChannelMix& mix : levels.Channels)
        mix.Volume = std::clamp(mix.Volume, 0, MixerMaxVolume);
    levels.Click.Volume = std::clamp(levels.Click.Volume, 0, MixerMaxVolume);
    return levels;
}

std::string PartName(int32_t channel, bool clickExample)
{
    switch (channel) {
    case ChordsChannel:
        return "Chords";
    case BassChannel:
        return "Bass";
    case SecondChordsChannel:
        return "Chords 2";
    case DrumChannel:
        return clickExample ? "Click" : "Drums";
    case ClickStrip:
        return "Click";
    default:
        return "Channel " + std::to_string(channel + 1);
    }
}

std::vector<TMixerStrip> MixerStrips(const TExample& example, bool clickExample)
{
    std::array<bool, MixerChannels> used{};
    for (int32_t i = 0; i < example.Count(); ++i)
        if (const TMIDIObject* event = example[i];
            event != nullptr && event->Status >= StatusNoteOff && StatusKind(event->Status) != StatusSystem)
            used[StatusChannel(event->Status)] = true;
    std::vector<TMixerStrip> strips;
    // Strips come in channel order, each one only for a channel the example uses. ClickStrip never
    // appears here.
    for (int32_t channel = 0; channel < MixerChannels; ++channel)
        if (used[static_cast<std::size_t>(channel)])
            strips.push_back({channel, PartName(channel, clickExample)});
    return strips;
}

std::optional<int32_t> ParsePartChannel(const std::string& part)
{
    for (const TPartName& name : PartWords)
        if (part == name.Word)
            return name.Channel;
    // Part words are checked first. After that, a channel number from 1 to 16 becomes the 0-based
    // channel.
    if (const std::optional<int32_t> number = Number(part, 1, MixerChannels))
        return *number - 1;
    return std::nullopt;
}

// Returns an empty text on success and an error text otherwise. levels changes only on success.
std::string ApplyMixerOption(const std::string& option, const std::string& value, TMixerLevels& levels)
{
    const char* const parts = "click, drums, bass, chords, second-chords or a channel 1 to 16";
    if (option == "--mute-part") {
        const std::optional<int32_t> channel = ParsePartChannel(value);
        if (!channel)
            return option + " needs a part (" + parts + "), not '" + value + "'";
        levels.Strip(*channel).Mute = true;
        return "";
    }
    if (option == "--part-volume") {
        const std::size_t equals = value.find('=');
        const std::optional<int32_t> channel =
            equals == std::string::npos ? std::nullopt : ParsePartChannel(value.substr(0, equals));
        const std::optional<int32_t> volume =
            equals == std::string::npos
                ? std::nullopt
                : Number(std::string_view(value).substr(equals + 1), 0, MixerMaxVolume);
        if (!channel || !volume)
            return option + " needs PART=N (PART " + parts + ", N 0 to 100), not '" + value + "'";
        levels.Strip(*channel).Volume = *volume;
        return "";
    }
    return "unknown option " + option;
}

TMixerLevels ResolvedClickPart(TMixerLevels levels, bool clickLaid)
{
    // Without a laid-over click, any non-default click strip settings move onto the drum channel,
    // replacing its own, and the click strip goes back to its defaults.
    if (!clickLaid && levels.Click != TChannelMix{}) {
        levels.Channels[DrumChannel] = levels.Click;
        levels.Click = {};
    }
    return levels;
}

std::string MixerLevelsText(const TMixerLevels& levels)
{
    std::ostringstream text;
    const char* gap = "";
    if (levels.Master != MixerFullVolume) {
        text << "master=" << levels.Master;
        gap = " ";
    }
    for (int32_t channel = 0; channel <= ClickStrip; ++channel) {
        const TChannelMix& mix = levels.Strip(channel);
        // Only strips that differ from the default are written, so a muted channel 10 at volume 50
        // reads as "ch10=50m".
        if (mix == TChannelMix{})
            continue;
        text << gap << (channel == ClickStrip ? std::string("click") : "ch" + std::to_string(channel + 1))
             << '=' << mix.Volume << (mix.Mute ? "m" : "") << (mix.Solo ? "s" : "");
        gap = " ";
    }
    return text.str();
}

TMixerLevels MixerLevelsFromText(const std::string& text)
{
    TMixerLevels levels;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const std::size_t equals = word.find('=');
        // Words without '=', unknown names and bad numbers are skipped. A later word for the same
        // strip replaces an earlier one, and strips left unmentioned keep their defaults.
        if (equals == std::string::npos)
            continue;
        const std::string name = word.substr(0, equals);
        std::string value = word.substr(equals + 1);
        if (name == "master") {
            if (const auto number = Number(value, 0, MixerMaxVolume))
                levels.Master = *number;
            continue;
        }
        std::optional<int32_t> channel;
        if (name == "click")
            channel = ClickStrip + 1;
        else if (name.size() >= 3 && name.compare(0, 2, "ch") == 0)
            channel = Number(std::string_view(name).substr(2), 1, MixerChannels);
        if (!channel)
            continue;
        TChannelMix mix;
        // The m and s flags trail the volume in any order, so "50sm" and "50ms" read the same.
        while (!value.empty() && (value.back() == 'm' || value.back() == 's')) {
            (value.back() == 'm' ? mix.Mute : mix.Solo) = true;
            value.pop_back();
        }
        const auto volume = Number(value, 0, MixerMaxVolume);
        if (!volume)
            continue;
        mix.Volume = *volume;
        levels.Strip(*channel - 1) = mix;
    }
    return levels;
}

TLiveMixer::TLiveMixer()
{
    click_.store(Packed(TChannelMix{}), std::memory_order_relaxed);
    for (auto& channel : channels_)
        channel.store(Packed(TChannelMix{}), std::memory_order_relaxed);
    // Each example volume starts at GeneralMidiVolume until the example sends its own volume
    // controller.
    ForgetExampleVolumes();
}

void TLiveMixer::Set(const TMixerLevels& levels)
{
    // The solo count is computed here once, so that Mix and MixClick need a single load to know
    // whether any strip is soloed.
    uint32_t solos = 0;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        channels_[i].store(Packed(levels.Channels[i]), std::memory_order_relaxed);
        solos += levels.Channels[i].Solo ? 1 : 0;
    }
    solos += levels.Click.Solo ? 1 : 0;
    click_.store(Packed(levels.Click), std::memory_order_relaxed);
    soloCount_.store(solos, std::memory_order_relaxed);
    // The stores are separate, so a message mixed during Set may see some strips old and some new.
    master_.store(std::clamp(levels.Master, 0, MixerMaxVolume), std::memory_order_relaxed);
}

TMixerLevels TLiveMixer::Levels() const
{
    TMixerLevels levels;
    levels.Master = master_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const uint32_t packed = channels_[i].load(std::memory_order_relaxed);
        levels.Channels[i] = {static_cast<int32_t>(packed & 0xFF), (packed & MuteBit) != 0,
                              (packed & SoloBit) != 0};
    }
    const uint32_t click = click_.load(std::memory_order_relaxed);
    levels.Click = {static_cast<int32_t>(click & 0xFF), (click & MuteBit) != 0, (click & SoloBit) != 0};
    return levels;
}

bool TLiveMixer::Mix(uint32_t& message)
{
    const auto status = static_cast<uint8_t>(message);
    // Statuses below StatusNoteOff and system messages pass through unchanged.
    if (status < StatusNoteOff || StatusKind(status) == StatusSystem)
        return true;
    const uint8_t channel = StatusChannel(status);
    const uint32_t packed = channels_[channel].load(std::memory_order_relaxed);
    const uint8_t data1 = static_cast<uint8_t>(message >> 8);
    const uint8_t data2 = static_cast<uint8_t>(message >> 16);
    switch (StatusKind(status)) {
    case StatusNoteOn: {
        const bool muted = (packed & MuteBit) != 0 ||
                           (soloCount_.load(std::memory_order_relaxed) > 0 && (packed & SoloBit) == 0);
        // Only a note on with nonzero velocity is dropped. A velocity-0 note on, which acts as a
        // note off, always passes, so notes already sounding can end.
        return data2 == 0 || !muted;
    }
    case StatusControlChange:
        if (data1 == ControllerVolume && data2 <= MaxDataByte) {
            // Controller 7 with a valid value is recorded as the example's own volume, then sent
            // scaled by the strip's volume and ChannelMaster.
            exampleVolume_[channel].store(data2, std::memory_order_relaxed);
            message = ShortMessage(status, data1,
                                   static_cast<uint32_t>(ScaledLevel(data2, packed & 0xFF, ChannelMaster())));
        }
        return true;
    default:
        return true;
    }
}

bool TLiveMixer::MixClick(uint32_t& message) const
{
    const auto status = static_cast<uint8_t>(message);
    const auto velocity = static_cast<uint8_t>(message >> 16);
    // Only note ons with a velocity are mixed; note offs always pass.
    if (StatusKind(status) != StatusNoteOn || velocity == 0)
        return true;
    const uint32_t packed = click_.load(std::memory_order_relaxed);
    if (!clickOn_.load(std::memory_order_relaxed) || (packed & MuteBit) != 0 ||
        (soloCount_.load(std::memory_order_relaxed) > 0 && (packed & SoloBit) == 0))
        return false;
    const int32_t scaled = ScaledLevel(velocity, static_cast<int32_t>(packed & 0xFF));
    // A velocity that scales to 0 is dropped, because a note on with velocity 0 would read as a
    // note off.
    if (scaled == 0)
        return false;
    // Only the velocity byte is replaced; status and key are kept.
    message = (message & 0xFFFFu) | static_cast<uint32_t>(scaled) << 16;
    return true;
}

int32_t TLiveMixer::ExampleVolume(int32_t channel) const
{
    // Channel & 0x0F keeps the index within the 16 channels, so channel 17 reads channel 1.
    return exampleVolume_[static_cast<std::size_t>(channel & 0x0F)].load(std::memory_order_relaxed);
}

int32_t TLiveMixer::ChannelMaster() const
{
    // The master scales channel volumes only while masterOnChannels_ is set. Otherwise channels
    // act as if the master were at full volume.
    return masterOnChannels_.load(std::memory_order_relaxed) ? master_.load(std::memory_order_relaxed)
                                                             : MixerFullVolume;
}

bool TLiveMixer::ScalesChannel(int32_t channel) const
{
    const auto c = static_cast<std::size_t>(channel & 0x0F);
    // True when a volume message resent through ScaledVolumeMessage would differ from the
    // example's own value.
    return (channels_[c].load(std::memory_order_relaxed) & 0xFF) != MixerFullVolume ||
           ChannelMaster() != MixerFullVolume;
}

uint32_t TLiveMixer::ScaledVolumeMessage(int32_t channel) const
{
    const auto c = static_cast<std::size_t>(channel & 0x0F);
    const int32_t volume = static_cast<int32_t>(channels_[c].load(std::memory_order_relaxed) & 0xFF);
    // Rebuilds controller 7 for the channel from the example's last volume, scaled by the strip's
    // current volume and the channel master.
    return ShortMessage(StatusControlChange | static_cast<uint32_t>(c), ControllerVolume,
                        static_cast<uint32_t>(ScaledLevel(ExampleVolume(channel), volume, ChannelMaster())));
}

void TLiveMixer::ForgetExampleVolumes()
{
    // Resets every channel to GeneralMidiVolume, as if the example had not sent a volume yet.
    for (auto& volume : exampleVolume_)
        volume.store(GeneralMidiVolume, std::memory_order_relaxed);
}
