// How loud each bundled example sounds through the built-in synthesizer with
// the default SoundFont: switching from one example to another must not make
// the player jump in level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/example_file.h"
#include "loudness.h"
#include "render/offline_render.h"
#include "render/offline_synth.h"

namespace fs = std::filesystem;

namespace {

const fs::path DataDir = TIKAREM_LIBRARY_DATA;

// Every example sounds within this band of integrated loudness: the target
// the generator's level trims are calibrated to (TARGET_LUFS of
// tools/examples/tikarem_examples/levels.py). It sits where the sparsest
// click reaches at full velocity and volume, so no example needs more.
constexpr double TargetLufs = -34.0;
constexpr double BandLu = 2.0;
// Measured over this much of the example at its own tempo.
constexpr int64_t MeasureMs = 8000;

std::vector<int16_t> Sine(double hz, double left, double right, double seconds, int rate = 44100)
{
    std::vector<int16_t> samples;
    const auto frames = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < frames; ++i) {
        const double s = std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
        samples.push_back(static_cast<int16_t>(std::lround(32767 * left * s)));
        samples.push_back(static_cast<int16_t>(std::lround(32767 * right * s)));
    }
    return samples;
}

// Milliseconds from the start to the tick `until`, following the tempo
// events written in the file, as the player does with "follow tempo".
int64_t MsAtTick(const fs::path& file, int32_t until)
{
    TExampleSet set;
    ReadExampleFile(file.string(), set);
    double ms = 0;
    int32_t tick = 0;
    int tempo = ExampleTempo(set, 0);
    for (int i = 0; i < set[0]->Count(); ++i) {
        const TMIDIObject& e = *(*set[0])[i];
        const int32_t at = std::min(e.Ticker, until);
        ms += (at - tick) * 625.0 / tempo;
        tick = at;
        if (e.Ticker >= until)
            break;
        if (e.Status == StatusTempo && e.Key > 0)
            tempo = e.Key;
    }
    return static_cast<int64_t>(std::lround(ms));
}

int32_t LoopStartTick(const fs::path& file)
{
    TExampleSet set;
    ReadExampleFile(file.string(), set);
    for (int i = 0; i < set[0]->Count(); ++i)
        if ((*set[0])[i]->Status == StatusLoopStart)
            return (*set[0])[i]->Ticker;
    return 0;
}

// The synthesizer's sound of the example played endlessly at its own tempo
// (a song's loop repeating), from `fromMs` for `MeasureMs`.
std::vector<int16_t> Render(const fs::path& file, int64_t fromMs, std::string& error)
{
    const std::unique_ptr<TOfflineSynth> synth = TOfflineSynth::Create(error);
    if (!synth)
        return {};
    TRenderRequest request;
    request.File = file.string();
    request.Play.FollowTempo = true;
    request.Play.Endless = true;
    request.Play.LoopCount = 8; // a song's short loop repeats through the window
    request.DurationMs = fromMs + MeasureMs;
    std::vector<int16_t> sound;
    int64_t rendered = 0;
    auto renderTo = [&](int64_t frame) {
        if (frame > rendered)
            synth->Render(static_cast<size_t>(frame - rendered), sound);
        rendered = std::max(rendered, frame);
    };
    PlayOnVirtualTime(request, [&](const TPlayEvent& event) {
        if (event.Kind != TPlayEvent::TKind::Midi)
            return;
        renderTo(event.Ns * TOfflineSynth::SampleRate / 1'000'000'000);
        synth->SendShort(event.Message);
    });
    renderTo((fromMs + MeasureMs) * TOfflineSynth::SampleRate / 1000);
    const auto skip = static_cast<size_t>(fromMs * TOfflineSynth::SampleRate / 1000 * 2);
    sound.erase(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(std::min(skip, sound.size())));
    return sound;
}

std::vector<fs::path> Bundled()
{
    std::vector<fs::path> files;
    for (const char* folder : {"Clicks", "Drums", "Songs"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(DataDir / folder, error))
            if (entry.path().extension() == ".MDI")
                files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
    return files;
}

} // namespace

// The measure itself, on sounds of known level: a full-scale 1 kHz sine in
// both channels reads 0 LUFS, in one channel 3 dB less; quiet stretches do
// not lower it; low bass counts for less, as the ear hears it.
TEST(Loudness, ReadsKnownSoundsAsTheMetersDo)
{
    struct Case {
        const char* what;
        std::vector<int16_t> sound;
        double lufs;
        double within;
    };
    std::vector<int16_t> withPause = Sine(1000, 0.1, 0.1, 4);
    withPause.resize(withPause.size() * 2, 0); // as long again in silence
    const Case cases[] = {
        {"full scale, both channels", Sine(1000, 1, 1, 3), 0.0, 0.15},
        {"full scale, left only", Sine(1000, 1, 0, 3), -3.01, 0.15},
        {"-20 dBFS", Sine(1000, 0.1, 0.1, 3), -20.0, 0.15},
        {"-20 dBFS, then as long silent", withPause, -20.0, 0.3},
        {"-20 dBFS at 30 Hz", Sine(30, 0.1, 0.1, 3), -29.0, 0.5},
        {"-20 dBFS at 4 kHz", Sine(4000, 0.1, 0.1, 3), -16.3, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(IntegratedLoudness(c.sound, 44100), c.lufs, c.within) << c.what;
    EXPECT_EQ(IntegratedLoudness(std::vector<int16_t>(44100 * 2, 0), 44100),
              -std::numeric_limits<double>::infinity());
    EXPECT_EQ(IntegratedLoudness(Sine(1000, 1, 1, 0.3), 44100), -std::numeric_limits<double>::infinity())
        << "shorter than one block";
}

class BundledLevel : public testing::TestWithParam<fs::path> {};

// Through the default SoundFont every example, played at its own tempo, is
// as loud as the others within the band: a song from its loop on, a click or
// groove from its start.
TEST_P(BundledLevel, SitsWithinTheLibrarysLoudnessBand)
{
    const fs::path& file = GetParam();
    const int64_t fromMs = MsAtTick(file, LoopStartTick(file));
    std::string error;
    const std::vector<int16_t> sound = Render(file, fromMs, error);
    ASSERT_TRUE(error.empty()) << "the default SoundFont is needed (scripts/install-deps.sh): " << error;
    const double lufs = IntegratedLoudness(sound, TOfflineSynth::SampleRate);
    int peak = 0;
    for (int16_t s : sound)
        peak = std::max(peak, std::abs(int{s}));
    std::cout << "level " << file.filename().string() << " " << lufs << " LUFS, peak "
              << 20 * std::log10(std::max(peak, 1) / 32768.0) << " dBFS\n";
    EXPECT_NEAR(lufs, TargetLufs, BandLu) << file.filename();
    EXPECT_LT(peak, 32767) << "the sound clips";
}

INSTANTIATE_TEST_SUITE_P(Data, BundledLevel, testing::ValuesIn(Bundled()),
                         [](const testing::TestParamInfo<fs::path>& param) {
                             std::string name;
                             for (char c : param.param.stem().string())
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
