// A Standard MIDI File as plain data: its format, its division and its
// tracks of events at absolute ticks. The file library fills and writes it
// (smf_file.h); the conversion to and from examples works on it alone
// (smf_conversion.h), so it is tested with songs built in memory.
#pragma once

#include <cstdint>
#include <vector>

struct TSmfEvent {
    int64_t Tick = 0; // from the start of the track, in the file's ticks
    // The whole message as the file means it, without running status: a
    // channel message from its status byte, a meta event as FF, type, the
    // length as a variable-length number and the data, a SysEx from F0 or F7.
    std::vector<uint8_t> Bytes;
};

struct TSmfTrack {
    std::vector<TSmfEvent> Events; // in file order, ticks not decreasing
};

struct TSmfSong {
    int Format = 1;
    int TicksPerQuarter = 96; // 0 or less: the file counts in SMPTE frames
    std::vector<TSmfTrack> Tracks;
};

// Meta event types the conversion reads or writes.
enum : uint8_t {
    MetaTrackName = 0x03,
    MetaMarker = 0x06,
    MetaCuePoint = 0x07,
    MetaEndOfTrack = 0x2F,
    MetaTempo = 0x51,
    MetaTimeSignature = 0x58,
};
