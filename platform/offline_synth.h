// The built-in synthesizer rendered offline into sample buffers, and writing
// those to WAV files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Renders the built-in synthesizer offline, on the caller's thread, for WAV files.
class TOfflineSynth {
public:
    // The synthesizer with `soundFont` loaded, or the machine's General MIDI
    // SoundFont when that is empty. Null, with the reason in `error`, when
    // there is no SoundFont, it does not load, or FluidSynth fails.
    static std::unique_ptr<TOfflineSynth> Create(std::string& error, const std::string& soundFont = {});
    virtual ~TOfflineSynth();
    virtual void SendShort(uint32_t message) = 0;
    virtual void Render(std::size_t frames,
                        std::vector<int16_t>& interleavedStereo) = 0; // appends frames*2 samples at 44100 Hz
    static constexpr int SampleRate = 44100;
};

// Writes 16-bit stereo PCM samples as a WAV file, replacing the file as a
// whole (ReplaceFile, through symbolic links), so a failed write leaves any
// earlier file of that name as it was. False with the reason in `error`.
bool WriteWav(const std::string& path, const std::vector<int16_t>& interleavedStereo, int sampleRate,
              std::string& error);
