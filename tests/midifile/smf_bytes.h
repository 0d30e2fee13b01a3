// Standard MIDI Files byte by byte, for the tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace smf_bytes {

using TBytes = std::vector<uint8_t>;

// Writes the MThd chunk with its fixed length of 6. Format and track count are each written as one
// low byte after a zero, so only values up to 255 come out right. The division is split
// big-endian, so 96 gives 0x00 0x60.
inline TBytes Header(int format, int tracks, int division)
{
    return {'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            6,
            0,
            static_cast<uint8_t>(format),
            0,
            static_cast<uint8_t>(tracks),
            static_cast<uint8_t>(division >> 8),
            static_cast<uint8_t>(division)};
}

// Wraps the body in an MTrk chunk whose length is 32-bit big-endian: a 20-byte body gives 0, 0, 0,
// 20.
inline TBytes Track(const TBytes& body)
{
    const auto n = static_cast<uint32_t>(body.size());
    TBytes t{'M',
             'T',
             'r',
             'k',
             static_cast<uint8_t>(n >> 24),
             static_cast<uint8_t>(n >> 16),
             static_cast<uint8_t>(n >> 8),
             static_cast<uint8_t>(n)};
    t.insert(t.end(), body.begin(), body.end());
    return t;
}

// Concatenates the parts in the order given.
inline TBytes Join(std::initializer_list<TBytes> parts)
{
    TBytes all;
    for (const TBytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// One char per byte, so the result can be written to a file unchanged.
inline std::string Text(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One bar of kick and snare on channel 10.
inline TBytes DrumBar()
{
    // Each event is a delta time, then its bytes. There is a kick (key 36) note-on on channel 10
    // (0x99) at delta 0 and its 0x89 note-off 0x60 = 96 ticks later, then the same for the snare
    // (key 38), then the end-of-track meta. With 96 ticks per quarter the track spans 192 ticks.
    return Join({Header(0, 1, 96), Track({0x00, 0x99, 36,   110,  0x60, 0x89, 36,   0,    0x00, 0x99,
                                          38,   100,  0x60, 0x89, 38,   0,    0x00, 0xFF, 0x2F, 0x00})});
}

// A named tune on channel 1 at 100 beats a minute, with a pitch bend.
inline TBytes Tune(const std::string& name)
{
    // A track-name meta comes first. Its length is a single byte, which as a variable-length
    // quantity holds at most 127.
    TBytes body{0x00, 0xFF, 0x03, static_cast<uint8_t>(name.size())};
    body.insert(body.end(), name.begin(), name.end());
    // A tempo of 0x0927C0 = 600000 microseconds a quarter (100 a minute), a program change, note
    // 60, a pitch bend 0x30 = 48 ticks later, note 60 off, then note 64 for 96 ticks, and the end
    // of track.
    for (uint8_t b : std::initializer_list<uint8_t>{
             0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0x90, 60, 100, 0x30, 0xE0, 0,    70,  0x30,
             0x80, 60,   0,    0x00, 0x90, 64,   100,  0x60, 0x80, 64, 0,   0x00, 0xFF, 0x2F, 0x00})
        body.push_back(b);
    return Join({Header(0, 1, 96), Track(body)});
}

} // namespace smf_bytes
