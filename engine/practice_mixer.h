// The practice mixer: a master volume and, per MIDI channel, a volume, a mute
// and a solo. It scales what an example plays and never replaces it: a
// channel volume message of the example goes out times the channel's volume,
// and the notes of a channel that is muted (or left out by a solo) do not
// start. The master volume is the built-in synthesizer's gain there; on an
// external MIDI port, which has no gain of ours, it scales every channel
// volume message as well (see TLiveMixer::SetMasterOnChannels).
//
// The library puts its parts on fixed channels, so a strip is named by its
// channel: 1 chords, 2 bass, 3 second chords, 10 drums (the click of a click
// example). Any other channel gets a strip of its own.
//
// TMixerLevels is the plain value (settings, options, the window); TLiveMixer
// is what the timing thread reads: atomics only, no lock, no allocation.
// Plain C++.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "midi_object.h"

inline constexpr int32_t MixerChannels = 16;
inline constexpr int32_t MixerFullVolume = 100; // percent: the example's own level
inline constexpr int32_t MixerMaxVolume = 100;
// The strip of the click laid over a groove or a song (it plays on the drums'
// channel, but has its own volume, mute and solo).
inline constexpr int32_t ClickStrip = 16;

// Channels (0-based) of the library's parts.
inline constexpr int32_t ChordsChannel = 0;
inline constexpr int32_t BassChannel = 1;
inline constexpr int32_t SecondChordsChannel = 2;
// The drums (the click of a click example): DrumChannel (midi_message.h).

struct TChannelMix {
    int32_t Volume = MixerFullVolume; // 0 ... 100 percent
    bool Mute = false;
    bool Solo = false;
    bool operator==(const TChannelMix&) const = default;
};

struct TMixerLevels {
    int32_t Master = MixerFullVolume; // 0 ... 100 percent
    std::array<TChannelMix, MixerChannels> Channels{};
    TChannelMix Click; // the click laid over a groove or a song
    bool operator==(const TMixerLevels&) const = default;

    // True when the channel's notes are heard: not muted, and soloed or no
    // strip soloed. ClickStrip stands for the click laid over.
    bool Audible(int32_t channel) const;
    TChannelMix& Strip(int32_t channel)
    {
        return channel == ClickStrip ? Click : Channels[static_cast<std::size_t>(channel & 0x0F)];
    }
    const TChannelMix& Strip(int32_t channel) const
    {
        return channel == ClickStrip ? Click : Channels[static_cast<std::size_t>(channel & 0x0F)];
    }
    // Every value in range.
    TMixerLevels Sanitized() const;
};

// A strip of the mixer window: a channel and its part's name.
struct TMixerStrip {
    int32_t Channel = 0; // 0-based
    std::string Name;
};

// The name of a channel's part ("Bass", "Channel 5"); channel 10 is "Click"
// in a click example, "Drums" otherwise.
std::string PartName(int32_t channel, bool clickExample);
// One strip per channel the example sends on, in channel order.
std::vector<TMixerStrip> MixerStrips(const TExample& example, bool clickExample);
// The channel of a part named on the command line: click (ClickStrip),
// drums, bass, chords, second-chords, or a channel number 1 ... 16. Nothing
// for other names.
std::optional<int32_t> ParsePartChannel(const std::string& part);

// The mixer's command-line options, shared by the renderer and the player:
// "--part-volume PART=N" (N 0 ... 100) and "--mute-part PART". Applies one
// to `levels`; the problem in words when the value does not read, "" when it
// does. Other options are no business of the mixer's: "unknown option".
std::string ApplyMixerOption(const std::string& option, const std::string& value, TMixerLevels& levels);
// Without a click laid over, the click part is the drums' channel (a click
// example's own click): the click strip's levels go there.
TMixerLevels ResolvedClickPart(TMixerLevels levels, bool clickLaid);

// The levels as the settings file keeps them: "master=80 bass=50m ch5=100s",
// only what differs from the start state; channels by number ("ch1" ...
// "ch16"), the click laid over as "click", m muted, s soloed. MixerLevelsFromText is forgiving: what does not
// read is left at its start state.
std::string MixerLevelsText(const TMixerLevels& levels);
TMixerLevels MixerLevelsFromText(const std::string& text);

// The levels in effect for the timing thread. The window thread writes them
// (Set); the timing thread reads them as it sends.
class TLiveMixer {
public:
    TLiveMixer();
    void Set(const TMixerLevels& levels);
    TMixerLevels Levels() const;
    int32_t Master() const { return master_.load(std::memory_order_relaxed); }

    // True on an external MIDI port: the master scales the channel volumes
    // too. On the built-in synthesizer (false, the start state) the master is
    // the synthesizer's gain only, so it is never applied twice. A channel
    // volume scaled by a fraction is heard, on a General MIDI instrument,
    // about as the square of it: the same curve as the synthesizer's gain.
    void SetMasterOnChannels(bool on) { masterOnChannels_.store(on, std::memory_order_relaxed); }
    bool MasterOnChannels() const { return masterOnChannels_.load(std::memory_order_relaxed); }
    // True when the channel's volume messages go out changed: its part
    // volume, or the master on an external port, is below full.
    bool ScalesChannel(int32_t channel) const;

    // What goes out for a message the example sends: a channel volume scaled,
    // nothing (false) for a note-on on a channel that is not heard, every
    // other message as it is. Keeps the example's own channel volumes.
    bool Mix(uint32_t& message);
    // The same for a message of the click laid over: a note-on's velocity
    // scaled by the click's volume, nothing when the click is not heard.
    // A laid click that is switched off (K) is not heard either; switching
    // acts at once, while the click's events stay in the play.
    bool MixClick(uint32_t& message) const;
    void SetClickOn(bool on) { clickOn_.store(on, std::memory_order_relaxed); }
    bool ClickOn() const { return clickOn_.load(std::memory_order_relaxed); }
    // The example's last channel volume on the channel (100 until it sends
    // one, the General MIDI default), and that volume scaled as it sounds now.
    int32_t ExampleVolume(int32_t channel) const;
    uint32_t ScaledVolumeMessage(int32_t channel) const;
    // Back to the General MIDI defaults: a new play starts from them.
    void ForgetExampleVolumes();

private:
    // The master as the channel volumes take it: full on the built-in synthesizer.
    int32_t ChannelMaster() const;

    std::atomic<int32_t> master_{MixerFullVolume};
    // Volume in the low byte, bit 8 mute, bit 9 solo.
    std::array<std::atomic<uint32_t>, MixerChannels> channels_;
    std::atomic<uint32_t> click_{0};
    std::atomic<bool> clickOn_{true};
    std::atomic<bool> masterOnChannels_{false};
    std::atomic<uint32_t> soloCount_{0};
    std::array<std::atomic<uint8_t>, MixerChannels> exampleVolume_;
};

// value x volume / 100 (x master / 100), rounded once to the nearest.
int32_t ScaledLevel(int32_t value, int32_t volume, int32_t master = MixerFullVolume);
