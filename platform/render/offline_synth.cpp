/*
 * Renders the built-in synthesizer into 16-bit stereo samples without a live audio device, and
 * writes such samples as WAV files. Create loads the SoundFont into a FluidSynth instance that
 * TFluidOfflineSynth owns. Messages queue with their target frames, and Render hands out frames
 * from a block buffer. Each new block first runs the block placer over the queue and then has
 * FluidSynth write the block. TWavFile writes a placeholder header, streams little-endian samples
 * after it, and rewrites the header with the real sizes at Finish unless DeclareFrames already
 * wrote matching ones.
 */
#include "offline_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "synth/block_placement.h"
#include "synth/fluid_common.h"
#include "synth/padded_soundfont.h"
#include "synth/soundfont.h"
#include "util/file_replace.h"

TOfflineSynth::~TOfflineSynth() = default;

namespace {

class TFluidOfflineSynth final : public TOfflineSynth {
public:
    TFluidOfflineSynth(fluid_settings_t* settings, fluid_synth_t* synth, const TSoundFontPitchMap* pitchMap)
        : settings_(settings), synth_(synth), pitchMap_(pitchMap)
    {
    }

    ~TFluidOfflineSynth() override
    {
        delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
    }

    TFluidOfflineSynth(const TFluidOfflineSynth&) = delete;
    TFluidOfflineSynth& operator=(const TFluidOfflineSynth&) = delete;

    // Stamps the message with the first frame of the next block still to be rendered. After 3
    // blocks of 64 that is frame 192, even when part of the current block has not been handed out
    // yet.
    void SendShort(uint32_t message) override { SendShortAtFrame(message, blocksRendered_ * BlockFrames); }

    // Appended without sorting: Visit stops at the first kStop, so a message sent out of frame
    // order can be held back behind a later one.
    void SendShortAtFrame(uint32_t message, int64_t frame) override { pending_.push_back({message, frame}); }

    void Render(std::size_t frames, std::vector<int16_t>& interleavedStereo) override
    {
        interleavedStereo.reserve(interleavedStereo.size() + 2 * frames);
        for (; frames > 0; --frames) {
            // blockUsed_ starts at BlockFrames, so the first call renders a block before handing
            // out any frame, and messages sent before it are placed into that block.
            if (blockUsed_ == BlockFrames)
                RenderBlock();
            interleavedStereo.push_back(ToSample(left_[blockUsed_]));
            interleavedStereo.push_back(ToSample(right_[blockUsed_]));
            ++blockUsed_;
        }
    }

private:
    // FluidSynth's own block: a message takes effect at the start of one.
    static constexpr int64_t BlockFrames = SynthBlockFrames;

    struct TItem {
        uint32_t Message;
        int64_t Frame;
    };

    // The live scheduler's placement (block_placement.h), on the same
    // frames: counts what the block must know, then applies what is due.
    void RenderBlock()
    {
        const int64_t blockStart = blocksRendered_ * BlockFrames;
        TBlockPlacer placer(TBlockTarget{synth_, pitchMap_, SampleRate}, blockStart);
        // Both passes walk the queue in the same order. Count only keeps or stops, so the first
        // pass removes nothing; it must run first so that Place knows how many notes share each
        // channel's boundary.
        Visit([&](const TItem& item) { return placer.Count(item.Message, item.Frame); });
        Visit([&](const TItem& item) { return placer.Place(item.Message, item.Frame); });
        left_.fill(0.0f);
        right_.fill(0.0f);
        // On failure the block is silence, yet it still counts as rendered, so frame numbers and
        // queued frames stay aligned.
        if (fluid_synth_write_float(synth_, BlockFrames, left_.data(), 0, 1, right_.data(), 0, 1) !=
            FLUID_OK) {
            left_.fill(0.0f);
            right_.fill(0.0f);
        }
        ++blocksRendered_;
        blockUsed_ = 0;
    }

    // Asks verdict(item) about the pending messages in order, as
    // TTimedQueue::Flush does: applied ones leave, kept ones stay in order.
    template <class Verdict>
    void Visit(Verdict&& verdict)
    {
        // Stable in-place compaction: kept items move down over the applied ones, and everything
        // from a kStop on stays untouched.
        std::size_t kept = 0;
        std::size_t visited = 0;
        for (; visited < pending_.size(); ++visited) {
            const TFlushVerdict said = verdict(pending_[visited]);
            if (said == TFlushVerdict::kStop)
                break;
            if (said == TFlushVerdict::kKeep)
                pending_[kept++] = pending_[visited];
        }
        // Example: A, B, C, D with Apply, Keep, Stop leaves kept=1 and visited=2 (B now at index
        // 0). Erasing index 1 gives B, C, D.
        if (kept != visited)
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(kept),
                           pending_.begin() + static_cast<std::ptrdiff_t>(visited));
    }

    // Plain rounding, no dither: FluidSynth's own 16-bit output dithers with
    // a random table, and the same input must give the same samples.
    static int16_t ToSample(float value)
    {
        // 0.5 scales to 16383.5, and lrint in the default rounding mode gives 16384. Clamping to
        // -1 makes the lowest sample -32767, never -32768.
        const float scaled = std::clamp(value, -1.0f, 1.0f) * 32767.0f;
        return static_cast<int16_t>(std::lrint(scaled));
    }

    fluid_settings_t* settings_;
    fluid_synth_t* synth_;
    const TSoundFontPitchMap* pitchMap_; // null: the SoundFont is not padded
    std::vector<TItem> pending_;         // in frame order
    std::array<float, BlockFrames> left_{};
    std::array<float, BlockFrames> right_{};
    int64_t blocksRendered_ = 0;
    // Equal to BlockFrames means the buffer is used up, which forces RenderBlock on the next
    // frame.
    int64_t blockUsed_ = BlockFrames; // frames of the block already handed out
};

constexpr uint32_t Channels = 2;
constexpr uint32_t BytesPerSample = 2;
constexpr uint32_t BytesPerFrame = Channels * BytesPerSample;
constexpr std::size_t HeaderBytes = 44;

void PutLE(unsigned char*& out, uint32_t value, int bytes)
{
    // Low byte first. For example, 0x12345678 over 4 bytes writes 78 56 34 12.
    for (int i = 0; i < bytes; ++i)
        *out++ = static_cast<unsigned char>(value >> (8 * i));
}

void PutText(unsigned char*& out, const char (&text)[5])
{
    // Writes only the four characters, not the terminating null.
    for (int i = 0; i < 4; ++i)
        *out++ = static_cast<unsigned char>(text[i]);
}

// The RIFF header of a PCM WAV file with `dataBytes` of samples.
std::array<unsigned char, HeaderBytes> WavHeader(uint32_t dataBytes, uint32_t rate)
{
    std::array<unsigned char, HeaderBytes> header{};
    unsigned char* at = header.data();
    PutText(at, "RIFF");
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the samples. MaxFrames keeps this within 32 bits.
    PutLE(at, 36 + dataBytes, 4);
    PutText(at, "WAVE");
    PutText(at, "fmt ");
    PutLE(at, 16, 4); // format chunk size
    PutLE(at, 1, 2);  // PCM
    PutLE(at, Channels, 2);
    PutLE(at, rate, 4);
    // At 44100 Hz this is 44100 * 4 = 176400.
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
    // Settings are freed here on every failure path after this point; on success the synth object
    // takes ownership of both.
    fluid_settings_t* settings = NewTikaremFluidSettings(SampleRate);
    if (!settings) {
        error = FluidSettingsError();
        return nullptr;
    }
    // Loaded as the live synthesizer loads it, padded where it can be, so
    // that drum notes start on their own frames.
    const std::string font = soundFont.empty() ? FindGeneralMidiSoundFont() : soundFont;
    fluid_synth_t* synth = NewLoadedSynth(settings, error, font, NewPaddedSoundFontLoader(settings));
    if (!synth) {
        delete_fluid_settings(settings);
        return nullptr;
    }
    // The pitch map may be null, and the placer then treats the SoundFont as unpadded.
    return std::make_unique<TFluidOfflineSynth>(settings, synth, PaddedSoundFontPitchMap(font));
}

TWavFile::TWavFile(const std::string& path, int sampleRate)
    : file_(path), rate_(static_cast<uint32_t>(sampleRate))
{
    if (sampleRate <= 0)
        throw std::invalid_argument("invalid sample rate " + std::to_string(sampleRate));
    // Placeholder header with zero sizes, so the samples that follow start at byte 44; Finish or
    // DeclareFrames writes the real sizes.
    const auto header = WavHeader(0, rate_);
    file_.Write(header.data(), header.size());
}

void TWavFile::Append(const int16_t* interleavedStereo, std::size_t samples)
{
    if (samples % Channels != 0)
        throw std::invalid_argument("the samples are not whole stereo frames");
    // Checked before anything is written, so a refused append leaves the file and frames_ as they
    // were.
    if (frames_ + samples / Channels > MaxFrames)
        throw EFileWriteError("cannot write " + file_.Path() + ": the sound is too long for a WAV file");
    bytes_.resize(samples * BytesPerSample);
    unsigned char* at = bytes_.data();
    for (std::size_t i = 0; i < samples; ++i)
        PutLE(at, static_cast<uint16_t>(interleavedStereo[i]), 2);
    file_.Write(bytes_.data(), bytes_.size());
    // Counted only after Write returns, so a write that throws does not add frames.
    frames_ += samples / Channels;
}

void TWavFile::DeclareFrames(uint64_t frames)
{
    if (frames > MaxFrames)
        throw EFileWriteError("cannot write " + file_.Path() + ": the sound is too long for a WAV file");
    const auto header = WavHeader(static_cast<uint32_t>(frames * BytesPerFrame), rate_);
    file_.WriteAt(0, header.data(), header.size());
    declared_ = frames;
}

void TWavFile::Finish()
{
    // The header is already right from DeclareFrames, so a stream is never written over.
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
    if (sampleRate <= 0) {
        error = "invalid sample rate " + std::to_string(sampleRate);
        return false;
    }
    if (interleavedStereo.size() % Channels != 0) {
        error = "the samples are not whole stereo frames";
        return false;
    }
    // Checked here so these cases return false with a message; TWavFile would throw instead, and
    // std::invalid_argument is not caught below.
    if (interleavedStereo.size() / Channels > TWavFile::MaxFrames) {
        error = "the sound is too long for a WAV file";
        return false;
    }
    try {
        TWavFile file(path, sampleRate);
        // Declaring first lets Finish skip the header rewrite, since exactly these frames are
        // appended.
        file.DeclareFrames(interleavedStereo.size() / Channels);
        file.Append(interleavedStereo.data(), interleavedStereo.size());
        file.Finish();
    } catch (const EFileWriteError& failure) {
        error = failure.what();
        return false;
    }
    return true;
}
