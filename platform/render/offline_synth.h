// The built-in synthesizer rendered offline into sample buffers, and writing
// those to WAV files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/file_replace.h"

// Renders the built-in synthesizer offline, on the caller's thread, for WAV files.
class TOfflineSynth {
public:
    // The synthesizer with `soundFont` loaded, or the machine's General MIDI
    // SoundFont when that is empty. Null, with the reason in `error`, when
    // there is no SoundFont, it does not load, or FluidSynth fails.
    static std::unique_ptr<TOfflineSynth> Create(std::string& error, const std::string& soundFont = {});
    virtual ~TOfflineSynth();
    // Plays the message at the next of FluidSynth's 64-frame blocks.
    virtual void SendShort(uint32_t message) = 0;
    // Plays the message so that its sound starts on output frame `frame`
    // (counted from the first frame rendered), as the live synthesizer does
    // (see synth/block_placement.h): a note alone on its channel in its
    // block on its own frame, several at the block boundary at or after them. Messages go in time order; one
    // whose frame has been rendered already plays as soon as it can.
    virtual void SendShortAtFrame(uint32_t message, int64_t frame) = 0;
    virtual void Render(std::size_t frames,
                        std::vector<int16_t>& interleavedStereo) = 0; // appends frames*2 samples at 44100 Hz
    // How many frames ahead of a message's frame the renderer stops, so that
    // a note can still start inside its sample's pad on its own frame, and
    // the notes that share its block are known.
    static constexpr int64_t LeadFrames = 128;
    static constexpr int SampleRate = 44100;
};

// A WAV file of 16-bit stereo PCM, written as the sound is made: the samples
// go to the disk as they come, and the file takes the place of any earlier
// one of that name (through symbolic links) only at Finish, so a failed or
// abandoned write leaves that as it was.
class TWavFile {
public:
    // The most frames a WAV file holds: its sizes are 32-bit.
    static constexpr uint64_t MaxFrames = (0xFFFFFFFFull - 36) / 4;

    // Raises EFileWriteError for a path that names no file or a folder where
    // none can be made (see TFileWriter), std::invalid_argument for a sample
    // rate below 1.
    TWavFile(const std::string& path, int sampleRate);
    // Appends whole stereo frames (std::invalid_argument otherwise). Raises
    // EFileWriteError when they cannot be written or would pass MaxFrames.
    void Append(const int16_t* interleavedStereo, std::size_t samples);
    // Says, before the first Append, how many frames will come, so that the
    // header is right from the start: what a stream (standard output, a
    // pipe) needs, as it cannot be written over at Finish.
    void DeclareFrames(uint64_t frames);
    // Writes the sizes into the header and puts the file in place. Raises
    // EFileWriteError for a stream given other than the declared frames.
    void Finish();
    uint64_t Frames() const { return frames_; }

private:
    TFileWriter file_;
    uint32_t rate_;
    uint64_t frames_ = 0;
    std::optional<uint64_t> declared_;
    std::vector<unsigned char> bytes_;
};

// Writes 16-bit stereo PCM samples as a WAV file through TWavFile. False with
// the reason in `error`.
bool WriteWav(const std::string& path, const std::vector<int16_t>& interleavedStereo, int sampleRate,
              std::string& error);
