// MIDI short messages: their statuses and controllers by name, and how a
// message packs into the bytes on the wire. A short message is a uint32_t
// with the status in the lowest byte, then data 1 and data 2.
#pragma once

#include <cstdint>

inline constexpr int MidiChannels = 16;
inline constexpr int MidiKeys = 128;
// Channel 10 (0 is channel 1), which General MIDI gives to the drums.
inline constexpr uint8_t DrumChannel = 9;
// The highest value of a data byte (a key, a velocity, a controller value).
inline constexpr uint8_t MaxDataByte = 127;

// Channel messages: the status's upper four bits; the lower four are the channel.
inline constexpr uint8_t StatusNoteOff = 0x80;
inline constexpr uint8_t StatusNoteOn = 0x90;
inline constexpr uint8_t StatusKeyPressure = 0xA0;
inline constexpr uint8_t StatusControlChange = 0xB0;
inline constexpr uint8_t StatusProgramChange = 0xC0;
inline constexpr uint8_t StatusChannelPressure = 0xD0;
inline constexpr uint8_t StatusPitchBend = 0xE0;
// System messages: the whole status.
inline constexpr uint8_t StatusSystem = 0xF0; // the upper four bits of all of them
inline constexpr uint8_t StatusSysExStart = 0xF0;
inline constexpr uint8_t StatusTimeCode = 0xF1;
inline constexpr uint8_t StatusSongPosition = 0xF2;
inline constexpr uint8_t StatusSongSelect = 0xF3;
inline constexpr uint8_t StatusSysExEnd = 0xF7;
inline constexpr uint8_t StatusSystemReset = 0xFF;

// Controllers (data 1 of a control change) that silence or reset a channel.
inline constexpr uint8_t ControllerAllSoundOff = 120;
inline constexpr uint8_t ControllerResetAll = 121;
inline constexpr uint8_t ControllerAllNotesOff = 123;

constexpr uint32_t ShortMessage(uint32_t status, uint32_t data1 = 0, uint32_t data2 = 0)
{
    return status | data1 << 8 | data2 << 16;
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
