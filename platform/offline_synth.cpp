#include "offline_synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
        interleavedStereo.reserve(interleavedStereo.size() + 2 * frames);
        while (frames > 0) {
            const std::size_t block = std::min(frames, BlockFrames);
            const int count = static_cast<int>(block);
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
        const float scaled = std::clamp(value, -1.0f, 1.0f) * 32767.0f;
        return static_cast<int16_t>(std::lrint(scaled));
    }

    fluid_settings_t* settings_;
    fluid_synth_t* synth_;
    std::vector<float> left_;
    std::vector<float> right_;
};

void PutLE(std::vector<unsigned char>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

} // namespace

std::unique_ptr<TOfflineSynth> TOfflineSynth::Create(std::string& error, const std::string& soundFont)
{
    fluid_settings_t* settings = NewTikaremFluidSettings(SampleRate);
    if (!settings) {
        error = "FluidSynth could not create its settings";
        return nullptr;
    }
    fluid_synth_t* synth = NewLoadedSynth(settings, error, soundFont);
    if (!synth) {
        delete_fluid_settings(settings);
        return nullptr;
    }
    return std::make_unique<TFluidOfflineSynth>(settings, synth);
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& interleavedStereo, int sampleRate,
              std::string& error)
{
    constexpr uint32_t Channels = 2;
    constexpr uint32_t BytesPerSample = 2;
    if (sampleRate <= 0) {
        error = "invalid sample rate " + std::to_string(sampleRate);
        return false;
    }
    if (interleavedStereo.size() % Channels != 0) {
        error = "the samples are not whole stereo frames";
        return false;
    }
    const uint64_t dataBytes = static_cast<uint64_t>(interleavedStereo.size()) * BytesPerSample;
    if (dataBytes > std::numeric_limits<uint32_t>::max() - 36u) {
        error = "the sound is too long for a WAV file";
        return false;
    }
    const auto data32 = static_cast<uint32_t>(dataBytes);
    const auto rate = static_cast<uint32_t>(sampleRate);

    std::vector<unsigned char> header;
    header.reserve(44);
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    PutLE(header, 36 + data32, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLE(header, 16, 4); // format chunk size
    PutLE(header, 1, 2);  // PCM
    PutLE(header, Channels, 2);
    PutLE(header, rate, 4);
    PutLE(header, rate * Channels * BytesPerSample, 4); // bytes per second
    PutLE(header, Channels * BytesPerSample, 2);        // bytes per frame
    PutLE(header, 8 * BytesPerSample, 2);               // bits per sample
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    PutLE(header, data32, 4);

    std::vector<unsigned char> body;
    body.reserve(static_cast<std::size_t>(dataBytes));
    for (int16_t sample : interleavedStereo)
        PutLE(body, static_cast<uint16_t>(sample), 2);

    try {
        ReplaceFile(FinalPath(path), [&](int fd) {
            int code = WriteAll(fd, header.data(), header.size());
            if (code == 0)
                code = WriteAll(fd, body.data(), body.size());
            if (code != 0)
                throw EFileWriteError(std::string("the file could not be written (") + std::strerror(code) +
                                      ")");
        });
    } catch (const EFileWriteError& failure) {
        error = "cannot write " + path + ": " + failure.what();
        return false;
    }
    return true;
}
