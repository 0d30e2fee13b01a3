// MIDI short messages: their statuses and controllers by name, and how a
// message packs into the bytes on the wire. A short message is a uint32_t
// with the status in the lowest byte, then data 1 and data 2.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int MidiChannels = 16;
inline constexpr int MidiKeys = 128;
// Channel 10 (0 is channel 1), which General MIDI gives to the drums.
inline constexpr uint8_t DrumChannel = 9;
// The highest value of a data byte (a key, a velocity, a controller value).
inline constexpr uint8_t MaxDataByte = 127;

enum : uint8_t {
    // Channel messages: the status's upper four bits; the lower four are the channel.
    StatusNoteOff = 0x80,
    StatusNoteOn = 0x90,
    StatusKeyPressure = 0xA0,
    StatusControlChange = 0xB0,
    StatusProgramChange = 0xC0,
    StatusChannelPressure = 0xD0,
    StatusPitchBend = 0xE0,
    // System messages: the whole status.
    StatusSystem = 0xF0, // the upper four bits of all of them
    StatusSysExStart = 0xF0,
    StatusTimeCode = 0xF1,
    StatusSongPosition = 0xF2,
    StatusSongSelect = 0xF3,
    StatusSysExEnd = 0xF7,
    StatusSystemReset = 0xFF,
};

// Controllers (data 1 of a control change) that silence or reset a channel.
enum : uint8_t {
    ControllerAllSoundOff = 120,
    ControllerResetAll = 121,
    ControllerAllNotesOff = 123,
};

// One controller of one channel, set to 0.
struct TChannelControl {
    uint8_t Channel = 0;
    uint8_t Controller = 0;
    constexpr uint32_t Message() const;
};

// What an output's Reset sends, in order: all notes off and all sound off on
// each channel, then a reset of all controllers on each channel.
constexpr std::array<TChannelControl, 3 * MidiChannels> ResetSequence()
{
    std::array<TChannelControl, 3 * MidiChannels> sequence{};
    for (int channel = 0; channel < MidiChannels; ++channel) {
        const auto c = static_cast<uint8_t>(channel);
        sequence[static_cast<std::size_t>(2 * channel)] = {c, ControllerAllNotesOff};
        sequence[static_cast<std::size_t>(2 * channel + 1)] = {c, ControllerAllSoundOff};
        sequence[static_cast<std::size_t>(2 * MidiChannels + channel)] = {c, ControllerResetAll};
    }
    return sequence;
}

constexpr uint32_t ShortMessage(uint32_t status, uint32_t data1 = 0, uint32_t data2 = 0)
{
    return status | data1 << 8 | data2 << 16;
}
constexpr uint32_t TChannelControl::Message() const
{
    return ShortMessage(StatusControlChange | Channel, Controller);
}

// The kind of a channel message (its status without the channel).
constexpr uint8_t StatusKind(uint8_t status) { return static_cast<uint8_t>(status & 0xF0); }
constexpr uint8_t StatusChannel(uint8_t status) { return static_cast<uint8_t>(status & 0x0F); }

// The number of bytes a short message occupies on the wire, by its status
// (the lowest byte): 3 for notes, key pressure, controllers, pitch bend and
// song position; 2 for program change, channel pressure, time code and song
// select; 1 for the other system common and the system real-time messages.
// 0 when the lowest byte is no status of a short message (below 128, or a
// system exclusive start or end).
int ShortMessageSize(uint32_t message);
// Unpacks a short message into the bytes to send; returns their number, or 0
// when the message cannot be sent as it is (no short-message status, or a
// data byte with its top bit set, which a receiver would take for a status).
int PackShortMessage(uint32_t message, uint8_t (&bytes)[3]);
