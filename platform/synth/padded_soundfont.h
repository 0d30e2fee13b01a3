// SoundFonts as the live synthesizer loads them: every sample with a stretch
// of silence in front, so that a voice can start inside that silence and
// sound from any output sample on, not only from the start of one of
// FluidSynth's 64-frame blocks. A note plays normally when its channel's
// sample-start offset skips the whole pad (PadPoints); a smaller offset
// delays the sound by the points left over, played at the voice's pitch.
//
// Only plain .sf2 files are padded; compressed ones (version 3, or any
// sample stored compressed, whatever the file's name) and files whose
// samples overlap load as they are, through FluidSynth's own loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fluidsynth.h>

// Silent points in front of every sample.
inline constexpr int SoundFontPadPoints = 1024;
// A font of more samples than this is not padded (it loads as it is).
inline constexpr std::size_t MaxPaddedSamples = 16384;
// The fewest points a sample may have.
inline constexpr uint32_t MinSamplePoints = 4;

// Whether a file may be handed to FluidSynth: a regular file (opened
// without blocking, so that a FIFO or a device never holds the caller), a
// SoundFont whose chunks hold together, and no sample that would crash the
// synthesizer (outside the sample data, or shorter than MinSamplePoints).
// False with the reason, which names the sample, otherwise.
bool CheckSoundFontFile(const std::string& path, std::string& error);

// What decides how fast a voice runs through its sample: one sample zone of
// a preset, with the tuning of its instrument and preset zones summed.
struct TZonePitch {
    uint8_t KeyLo = 0, KeyHi = 127, VelLo = 0, VelHi = 127;
    int SampleRate = 44100;
    int RootKey = 60;         // the sample's, or the zone's overriding root key
    int Correction = 0;       // the sample's pitch correction, cents
    int KeyNumber = -1;       // a zone's fixed key, or -1
    double CoarseTune = 0;    // semitones
    double FineTune = 0;      // cents
    double ScaleTuning = 100; // cents per key

    // Sample points per output frame for `key` at `outputRate` Hz.
    double PointsPerFrame(int key, int outputRate) const;
};

struct TPresetPitch {
    int Bank = 0;
    int Program = 0;
    std::vector<TZonePitch> Zones;
};

// The pitch map of one padded SoundFont, for finding how fast a note's
// first voice runs (read on the audio thread: no allocation, no lock).
class TSoundFontPitchMap {
public:
    explicit TSoundFontPitchMap(std::vector<TPresetPitch> presets);
    // Sample points per output frame of the first zone that plays key/vel
    // on the preset, or 0 when the preset has none.
    double PointsPerFrame(int bank, int program, int key, int velocity, int outputRate) const;

private:
    std::vector<TPresetPitch> presets_; // sorted by bank, then program
};

// Builds the padded image of a SoundFont file in memory-light form (the
// sample data is read from the file as it is asked for). Null when the file
// is not a plain SF2 that can be padded. The pitch map describes it.
class TPaddedSoundFontFile {
public:
    static std::unique_ptr<TPaddedSoundFontFile> Open(const std::string& path, std::string& error);
    ~TPaddedSoundFontFile();
    TPaddedSoundFontFile(const TPaddedSoundFontFile&) = delete;
    TPaddedSoundFontFile& operator=(const TPaddedSoundFontFile&) = delete;

    int64_t Size() const { return size_; }
    // Reads `count` bytes at `offset` of the padded image; false past its end
    // or when the file cannot be read.
    bool Read(int64_t offset, void* buffer, int64_t count);
    std::shared_ptr<const TSoundFontPitchMap> PitchMap() const { return pitchMap_; }

private:
    struct TSegment {
        int64_t Start = 0; // in the padded image
        int64_t Length = 0;
        enum class TKind : uint8_t { File, Zeros, Bytes } Kind = TKind::File;
        int64_t FileOffset = 0;
        std::size_t BytesIndex = 0;
    };
    TPaddedSoundFontFile() = default;
    void Add(TSegment segment);
    void AddBytes(std::string bytes);
    void AddFile(int64_t offset, int64_t length);
    void AddZeros(int64_t length);

    std::FILE* file_ = nullptr;
    std::vector<TSegment> segments_;
    std::vector<std::string> bytes_;
    int64_t size_ = 0;
    std::shared_ptr<const TSoundFontPitchMap> pitchMap_;
};

// A SoundFont loader that pads .sf2 files as above, for one synthesizer
// (fluid_synth_add_sfloader puts it before FluidSynth's own). Files it cannot
// pad are left to the next loader.
fluid_sfloader_t* NewPaddedSoundFontLoader(fluid_settings_t* settings);

// The pitch map of the padded SoundFont that the loader last opened from
// `path`, or null when it did not pad that file. Maps stay alive for the
// process, so the pointer may be kept.
const TSoundFontPitchMap* PaddedSoundFontPitchMap(const std::string& path);
