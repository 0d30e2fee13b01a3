/*
 * Renders the FluidSynth synthesizer offline into 16-bit interleaved stereo samples, and writes
 * such samples as PCM WAV files. Create hands TFluidOfflineSynth the settings and synth it made;
 * the object owns both from then on and frees them when destroyed. TWavFile writes a header with a
 * zero data size when it is built, appends little-endian samples, and in Finish rewrites the
 * header with the real size unless DeclareFrames already wrote a matching one, then commits the
 * file. WriteWav checks its input first, then declares the frame count, appends every sample in
 * one call and finishes.
 */
#include "offline_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "file_replace.h"
#include "fluid_common.h"

TOfflineSynth::~TOfflineSynth() = default;

namespace {

class TFluidOfflineSynth final : public TOfflineSynth {
public:
    TFluidOfflineSynth(fluid_settings_t* settings, fluid_synth_t* synth) : settings_(settings), synth_(synth)
    {
        left_.resize(BlockFrames);
        right_.resize(BlockFrames);
    }

    // The synth is made from the settings, so it is deleted first and the settings outlive it.
    ~TFluidOfflineSynth() override
    {
        delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
    }

    TFluidOfflineSynth(const TFluidOfflineSynth&) = delete;
    TFluidOfflineSynth& operator=(const TFluidOfflineSynth&) = delete;

    void SendShort(uint32_t message) override { SendShortToSynth(synth_, message); }

    void Render(std::size_t frames, std::vector<int16_t>& interleavedStereo) override
    {
        // One reservation for the whole render, so the pushes in the loop do not reallocate block
        // by block.
        interleavedStereo.reserve(interleavedStereo.size() + 2 * frames);
        while (frames > 0) {
            // For 10000 frames the blocks are 4096, 4096 and 1808.
            const std::size_t block = std::min(frames, BlockFrames);
            const int count = static_cast<int>(block);
            // Left and right go to separate buffers at offset 0, stride 1. On failure both buffers
            // are zeroed, so the caller still gets exactly 2*block samples, as silence.
            if (fluid_synth_write_float(synth_, count, left_.data(), 0, 1, right_.data(), 0, 1) != FLUID_OK)
                std::fill(left_.begin(), left_.end(), 0.0f), std::fill(right_.begin(), right_.end(), 0.0f);
            for (std::size_t i = 0; i < block; ++i) {
                interleavedStereo.push_back(ToSample(left_[i]));
                interleavedStereo.push_back(ToSample(right_[i]));
            }
            frames -= block;
        }
    }

private:
    static constexpr std::size_t BlockFrames = 4096;

    // Plain rounding, no dither: FluidSynth's own 16-bit output dithers with
    // a random table, and the same input must give the same samples.
    static int16_t ToSample(float value)
    {
        // The range -1..1 maps to -32767..32767, so -32768 never occurs; 0.5 gives 16383.5, which
        // lrint rounds to 16384 under the default round-to-nearest-even mode.
        const float scaled = std::clamp(value, -1.0f, 1.0f) * 32767.0f;
        return static_cast<int16_t>(std::lrint(scaled));
    }

    fluid_settings_t* settings_;
    fluid_synth_t* synth_;
    std::vector<float> left_;
    std::vector<float> right_;
};

// Two channels of two bytes make a 4-byte frame. The 44-byte header is the 12-byte RIFF part, the
// 24-byte format chunk and the 8-byte data chunk head.
constexpr uint32_t Channels = 2;
constexpr uint32_t BytesPerSample = 2;
constexpr uint32_t BytesPerFrame = Channels * BytesPerSample;
constexpr std::size_t HeaderBytes = 44;

// Writes the lowest byte first and moves the caller's pointer past what it wrote; 0x12345678 in 4
// bytes gives 78 56 34 12.
void PutLE(unsigned char*& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        *out++ = static_cast<unsigned char>(value >> (8 * i));
}

// Copies the four characters and leaves out the literal's terminating null.
void PutText(unsigned char*& out, const char (&text)[5])
{
    for (int i = 0; i < 4; ++i)
        *out++ = static_cast<unsigned char>(text[i]);
}

// The RIFF header of a PCM WAV file with `dataBytes` of samples.
std::array<unsigned char, HeaderBytes> WavHeader(uint32_t dataBytes, uint32_t rate)
{
    std::array<unsigned char, HeaderBytes> header{};
    unsigned char* at = header.data();
    PutText(at, "RIFF");
    // The RIFF size counts from "WAVE" on: 4 + 24 + 8 = 36 header bytes plus the samples.
    PutLE(at, 36 + dataBytes, 4);
    PutText(at, "WAVE");
    PutText(at, "fmt ");
    PutLE(at, 16, 4); // format chunk size
    PutLE(at, 1, 2);  // PCM
    PutLE(at, Channels, 2);
    PutLE(at, rate, 4);
    // At 44100 Hz this gives 176400 bytes a second.
    PutLE(at, rate * BytesPerFrame, 4); // bytes per second
    PutLE(at, BytesPerFrame, 2);        // bytes per frame
    PutLE(at, 8 * BytesPerSample, 2);   // bits per sample
    PutText(at, "data");
    PutLE(at, dataBytes, 4);
    return header;
}

} // namespace

std::unique_ptr<TOfflineSynth> TOfflineSynth::Create(std::string& error, const std::string& soundFont)
{
    fluid_settings_t* settings = NewTikaremFluidSettings(SampleRate);
    if (!settings) {
        error = "FluidSynth could not create its settings";
        return nullptr;
    }
    // NewLoadedSynth is handed `error`, so no message is set here. The settings are freed because
    // no object owns them yet.
    fluid_synth_t* synth = NewLoadedSynth(settings, error, soundFont);
    if (!synth) {
        delete_fluid_settings(settings);
        return nullptr;
    }
    return std::make_unique<TFluidOfflineSynth>(settings, synth);
}

TWavFile::TWavFile(const std::string& path, int sampleRate)
    : file_(path), rate_(static_cast<uint32_t>(sampleRate))
{
    // Zero or a negative rate throws before any byte is written.
    if (sampleRate <= 0)
        throw std::invalid_argument("invalid sample rate " + std::to_string(sampleRate));
    // The header holds a zero data size for now, and the samples start at byte 44; DeclareFrames
    // or Finish rewrites it in place.
    const auto header = WavHeader(0, rate_);
    file_.Write(header.data(), header.size());
}

void TWavFile::Append(const int16_t* interleavedStereo, std::size_t samples)
{
    if (samples % Channels != 0)
        throw std::invalid_argument("the samples are not whole stereo frames");
    // The length checks come before writing, so a rejected call leaves both the file and frames_
    // as they were.
    if (frames_ + samples / Channels > MaxFrames)
        throw EFileWriteError("cannot write " + file_.Path() + ": the sound is too long for a WAV file");
    // bytes_ is reused from call to call; each sample takes two bytes.
    bytes_.resize(samples * BytesPerSample);
    unsigned char* at = bytes_.data();
    for (std::size_t i = 0; i < samples; ++i)
        PutLE(at, static_cast<uint16_t>(interleavedStereo[i]), 2);
    file_.Write(bytes_.data(), bytes_.size());
    frames_ += samples / Channels;
}

void TWavFile::DeclareFrames(uint64_t frames)
{
    if (frames > MaxFrames)
        throw EFileWriteError("cannot write " + file_.Path() + ": the sound is too long for a WAV file");
    const auto header = WavHeader(static_cast<uint32_t>(frames * BytesPerFrame), rate_);
    file_.WriteAt(0, header.data(), header.size());
    // Finish compares this with the frames actually appended.
    declared_ = frames;
}

void TWavFile::Finish()
{
    // The header is already right only when a declaration exists and matches. If 1000 frames are
    // declared and 900 appended, the header is rewritten for 3600 bytes.
    if (declared_ && *declared_ == frames_) {
        file_.Commit();
        return;
    }
    const auto header = WavHeader(static_cast<uint32_t>(frames_ * BytesPerFrame), rate_);
    file_.WriteAt(0, header.data(), header.size());
    file_.Commit();
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& interleavedStereo, int sampleRate,
              std::string& error)
{
    // These checks repeat those of TWavFile so that they return false. Only EFileWriteError is
    // caught below, and TWavFile would throw invalid_argument for them.
    if (sampleRate <= 0) {
        error = "invalid sample rate " + std::to_string(sampleRate);
        return false;
    }
    if (interleavedStereo.size() % Channels != 0) {
        error = "the samples are not whole stereo frames";
        return false;
    }
    if (interleavedStereo.size() / Channels > TWavFile::MaxFrames) {
        error = "the sound is too long for a WAV file";
        return false;
    }
    try {
        TWavFile file(path, sampleRate);
        // Declaring first writes the final header up front, so Finish commits without a second
        // header write.
        file.DeclareFrames(interleavedStereo.size() / Channels);
        file.Append(interleavedStereo.data(), interleavedStereo.size());
        file.Finish();
    } catch (const EFileWriteError& failure) {
        error = failure.what();
        return false;
    }
    return true;
}
