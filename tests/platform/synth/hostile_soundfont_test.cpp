// SoundFonts that would hang or crash the synthesizer, chosen in the menu or
// written into the settings file: they are refused before FluidSynth gets
// them, with a reason that names what is wrong; a font too big to pad plays
// unpadded.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "soundfont_builder.h"
#include "synth/fluid_common.h"
#include "synth/padded_soundfont.h"
#include "synth/soundfont.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr uint16_t GenCoarseTune = 51;

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One preset playing one sample, with `generators` on its zone.
TSoundFontSpec OneSample(std::vector<int16_t> points,
                         std::vector<std::pair<uint16_t, int16_t>> generators = {})
{
    TSoundFontSpec spec;
    spec.Samples.resize(1);
    spec.Samples[0].Points = std::move(points);
    spec.Presets = {{0, 0, {{0, std::move(generators)}}}};
    return spec;
}

// Plays a few notes of every kind; a font that gets here must not crash.
void PlayNotes(fluid_synth_t* synth)
{
    std::vector<float> left(4800), right(4800);
    for (int key : {0, 60, 127}) {
        fluid_synth_noteon(synth, 0, key, 127);
        fluid_synth_write_float(synth, 4800, left.data(), 0, 1, right.data(), 0, 1);
    }
}

TEST(HostileSoundFont, RefusedBeforeFluidSynthGetsThem)
{
    TTempFolder folder;
    TSoundFontSpec pastTheData = OneSample(StruckTone(200, 440, 44100));
    pastTheData.Samples[0].End = 100000;
    TSoundFontSpec emptySample = OneSample(StruckTone(200, 440, 44100));
    emptySample.Samples[0].End = 0;
    TSoundFontSpec compressedPast = OneSample(StruckTone(2000, 440, 44100));
    compressedPast.Compressed = true;
    compressedPast.Samples[0].End = 1'000'000;
    std::string damaged = BuildSoundFont(OneSample(StruckTone(200, 440, 44100)));
    damaged[16] = '\x7F'; // the first list's size runs past the file
    damaged[17] = '\x7F';
    TSoundFontSpec noPadByte = OneSample(StruckTone(2000, 440, 44100));
    noPadByte.Compressed = true;
    noPadByte.UnpaddedSampleData = true; // as in FluidR3Mono_GM.sf3

    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Reason; // "" for a font that is fine
    };
    const TCase cases[] = {
        // One 2-point sample at point 0 of the data, coarse tune +120: crashes
        // FluidSynth at its first note.
        {"crafted.sf2", BuildSoundFont(OneSample({12000, -12000}, {{GenCoarseTune, 120}})),
         "the sample \"Sample 0\" is too short (2 points)"},
        {"three.sf2", BuildSoundFont(OneSample({1, 2, 3})),
         "the sample \"Sample 0\" is too short (3 points)"},
        {"past.sf2", BuildSoundFont(pastTheData), "the sample \"Sample 0\" lies outside the sample data"},
        {"empty.sf2", BuildSoundFont(emptySample), "the sample \"Sample 0\" lies outside the sample data"},
        {"past.sf3", BuildSoundFont(compressedPast), "the sample \"Sample 0\" lies outside the sample data"},
        {"damaged.sf2", damaged, "the SoundFont's chunks are damaged"},
        {"wave.sf2", std::string("RIFF\x04\0\0\0WAVE", 12), "not a SoundFont file"},
        {"four.sf2", BuildSoundFont(OneSample({1, 2, 3, 4})), ""},
        {"tone.sf2", BuildSoundFont(OneSample(StruckTone(2000, 440, 44100))), ""},
        {"tone.sf3", BuildSoundFont([] {
             TSoundFontSpec spec = OneSample(StruckTone(2000, 440, 44100));
             spec.Compressed = true;
             return spec;
         }()),
         ""},
        {"odd.sf3", BuildSoundFont(noPadByte), ""},
    };
    for (const TCase& c : cases) {
        const std::string path = folder.Path(c.Name);
        Write(path, c.Bytes);
        std::string why;
        EXPECT_EQ(CheckSoundFontFile(path, why), c.Reason.empty()) << c.Name << ": " << why;
        EXPECT_EQ(why, c.Reason) << c.Name;

        // Bounce's synthesizer and the live one load through here.
        for (bool padded : {false, true}) {
            fluid_settings_t* settings = NewTikaremFluidSettings(48000);
            std::string error;
            fluid_synth_t* synth =
                NewLoadedSynth(settings, error, path, padded ? NewPaddedSoundFontLoader(settings) : nullptr);
            if (c.Reason.empty()) {
                EXPECT_NE(synth, nullptr) << c.Name << ": " << error;
            } else {
                EXPECT_EQ(synth, nullptr) << c.Name;
                EXPECT_EQ(error, "the SoundFont " + path + " cannot be used: " + c.Reason);
            }
            if (synth) {
                PlayNotes(synth);
                delete_fluid_synth(synth);
            }
            delete_fluid_settings(settings);
        }
    }
}

// A FIFO (or a folder) named as the SoundFont is refused at once: nothing
// waits for a writer that never comes.
TEST(HostileSoundFont, OnlyRegularFilesAndNeverABlockingOpen)
{
    TTempFolder folder;
    const std::string fifo = folder.Path("fifo.sf2");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, folder.Folder()}) {
        auto checked = std::async(std::launch::async, [path] {
            std::string why, error;
            const bool ok = CheckSoundFontFile(path, why);
            const bool padded = TPaddedSoundFontFile::Open(path, error) != nullptr;
            return std::make_pair(ok || padded, why);
        });
        ASSERT_EQ(checked.wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << path << ": blocked";
        const auto [accepted, why] = checked.get();
        EXPECT_FALSE(accepted) << path;
        EXPECT_EQ(why, "not a regular file") << path;
    }
}

// A font of very many tiny samples is not padded (padding it took minutes
// and gigabytes): it loads through FluidSynth's own loader and plays.
TEST(HostileSoundFont, PaddingIsBounded)
{
    TTempFolder folder;
    TSoundFontSpec spec;
    const std::size_t count = MaxPaddedSamples + 1;
    spec.Samples.resize(count);
    for (TBuiltSample& sample : spec.Samples)
        sample.Points = {100, 200, 300, 200, 100, 0, -100, -200};
    spec.Presets = {{0, 0, {{0, {}}, {static_cast<int>(count) - 1, {}}}}};
    const std::string path = folder.Path("many.sf2");
    Write(path, BuildSoundFont(spec));
    std::string error;
    EXPECT_EQ(TPaddedSoundFontFile::Open(path, error), nullptr);
    EXPECT_EQ(error, "the SoundFont has too many samples to pad");

    fluid_settings_t* settings = NewTikaremFluidSettings(48000);
    fluid_synth_t* synth = NewLoadedSynth(settings, error, path, NewPaddedSoundFontLoader(settings));
    EXPECT_NE(synth, nullptr) << error;
    EXPECT_EQ(PaddedSoundFontPitchMap(path), nullptr);
    if (synth) {
        PlayNotes(synth);
        delete_fluid_synth(synth);
    }
    delete_fluid_settings(settings);
}

} // namespace
