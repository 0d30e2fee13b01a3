// SoundFont files made by the tests themselves: version 2 files with 16-bit
// points, or version 3 files whose samples are compressed (each one its own
// Ogg Vorbis stream, as FluidSynth reads them). One instrument per preset;
// every header field can be set to what a damaged or hostile file holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TBuiltSample {
    std::vector<int16_t> Points;
    int Rate = 44100;
    int RootKey = 60;
    // What the header says, where it should not say the truth (points in
    // version 2 files; in version 3 files, bytes of the stream for start
    // and end).
    std::optional<uint32_t> Start, End, LoopStart, LoopEnd;
};

struct TBuiltZone {
    int Sample = 0;
    std::vector<std::pair<uint16_t, int16_t>> Generators; // before the sample link
};

struct TBuiltPreset {
    int Bank = 0;
    int Program = 0;
    std::vector<TBuiltZone> Zones;
};

struct TSoundFontSpec {
    bool Compressed = false; // a version 3 file
    // Sample data of odd length written without the pad byte that should
    // follow it, as in some real compressed fonts.
    bool UnpaddedSampleData = false;
    std::vector<TBuiltSample> Samples;
    std::vector<TBuiltPreset> Presets;
};

// The file's bytes.
std::string BuildSoundFont(const TSoundFontSpec& spec);

// A decaying tone that starts at full strength on its first point.
std::vector<int16_t> StruckTone(int points, double hz, int rate);
