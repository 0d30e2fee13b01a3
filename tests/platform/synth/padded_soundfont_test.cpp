// The padded SoundFont image: the same sound, with silence in front of every
// sample, and the pitch map the scheduler reads.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "soundfont_builder.h"
#include "synth/fluid_common.h"
#include "synth/padded_soundfont.h"
#include "synth/soundfont.h"
#include "tests/support/temp_folder.h"

namespace {

// A note rendered from the start of a block, from the plain SoundFont and
// from the padded one (whose notes skip the pad), sounds the same.
TEST(PaddedSoundFont, NotesSkippingThePadSoundAsWithoutIt)
{
    struct TCase {
        int Channel, Key;
    };
    const TCase cases[] = {{0, 60}, {0, 36}, {9, 38}, {9, 42}, {9, 76}};
    auto render = [](bool padded, const TCase& c) {
        fluid_settings_t* settings = NewTikaremFluidSettings(48000);
        std::string error;
        fluid_synth_t* synth =
            NewLoadedSynth(settings, error, {}, padded ? NewPaddedSoundFontLoader(settings) : nullptr);
        EXPECT_NE(synth, nullptr) << error;
        std::vector<float> left(48000), right(48000);
        if (synth) {
            if (padded)
                fluid_synth_set_gen(synth, c.Channel, GEN_STARTADDROFS, SoundFontPadPoints);
            fluid_synth_noteon(synth, c.Channel, c.Key, 100);
            fluid_synth_write_float(synth, 48000, left.data(), 0, 1, right.data(), 0, 1);
            delete_fluid_synth(synth);
        }
        delete_fluid_settings(settings);
        return left;
    };
    for (const TCase& c : cases) {
        const std::vector<float> plain = render(false, c);
        const std::vector<float> padded = render(true, c);
        double difference = 0, level = 0;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            difference += std::fabs(plain[i] - padded[i]);
            level += std::fabs(plain[i]);
        }
        EXPECT_GT(level, 1.0) << c.Channel << "/" << c.Key;
        EXPECT_LT(difference, 1e-3 * level) << c.Channel << "/" << c.Key;
    }
    EXPECT_NE(PaddedSoundFontPitchMap(FindGeneralMidiSoundFont()), nullptr);
}

// How fast a zone runs through its sample: its rate against the output's,
// moved by the key's distance from the root and by the tuning.
TEST(PaddedSoundFont, PointsPerFrameFollowRateKeyAndTuning)
{
    struct TCase {
        TZonePitch Zone;
        int Key;
        double Expected;
    };
    TZonePitch plain;
    plain.SampleRate = 48000;
    plain.RootKey = 60;
    TZonePitch slow = plain;
    slow.SampleRate = 24000;
    TZonePitch fixedPitch = plain; // a drum zone: every key at the root's pitch
    fixedPitch.ScaleTuning = 0;
    TZonePitch tuned = plain;
    tuned.CoarseTune = -12;
    tuned.FineTune = 0;
    tuned.Correction = 0;
    TZonePitch corrected = plain;
    corrected.Correction = 100;
    TZonePitch overridden = plain;
    overridden.KeyNumber = 72;
    const TCase cases[] = {
        {plain, 60, 1.0},      {plain, 72, 2.0}, {slow, 60, 0.5},
        {fixedPitch, 84, 1.0}, {tuned, 60, 0.5}, {corrected, 60, std::exp2(1.0 / 12)},
        {overridden, 30, 2.0},
    };
    for (const TCase& c : cases)
        EXPECT_NEAR(c.Zone.PointsPerFrame(c.Key, 48000), c.Expected, 1e-9) << c.Key;

    TPresetPitch kit{128, 0, {}};
    TZonePitch low = plain, high = slow;
    low.KeyHi = 40;
    high.KeyLo = 41;
    kit.Zones = {low, high};
    const TSoundFontPitchMap map({TPresetPitch{0, 0, {plain}}, kit});
    EXPECT_NEAR(map.PointsPerFrame(128, 0, 36, 100, 48000), 1.0 * std::exp2(-24.0 / 12), 1e-9);
    EXPECT_NEAR(map.PointsPerFrame(128, 0, 60, 100, 48000), 0.5, 1e-9);
    EXPECT_EQ(map.PointsPerFrame(128, 1, 60, 100, 48000), 0.0); // no such preset
}

// A compressed SoundFont (version 3: each sample an Ogg Vorbis stream that
// FluidSynth decodes, the first one at byte 0 of the sample data) is not
// padded: the loader leaves it to FluidSynth's own, keeps no pitch map, so
// the scheduler skips no pad, and every note sounds as from FluidSynth's own
// loader, its attack whole. The same font as plain version 2 is padded and
// sounds the same too.
TEST(PaddedSoundFont, CompressedSoundFontsAreNotPadded)
{
    TTempFolder folder;
    struct TCase {
        bool Compressed;
        const char* Name;
    };
    for (const TCase& font : {TCase{true, "struck.sf3"}, TCase{false, "struck.sf2"}}) {
        TSoundFontSpec spec;
        spec.Compressed = font.Compressed;
        spec.Samples.resize(2);
        spec.Samples[0].Points = StruckTone(22050, 440.0, 44100);
        spec.Samples[1].Points = StruckTone(11025, 1250.0, 44100);
        spec.Presets = {{0, 0, {{0, {}}}}, {128, 0, {{1, {}}}}};
        const std::string path = folder.Path(font.Name);
        {
            std::ofstream file(path, std::ios::binary);
            const std::string bytes = BuildSoundFont(spec);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::string error;
        const bool padded = TPaddedSoundFontFile::Open(path, error) != nullptr;
        EXPECT_EQ(padded, !font.Compressed) << font.Name << ": " << error;
        if (font.Compressed) {
            EXPECT_EQ(error, "the SoundFont's samples are compressed");
        }

        const std::pair<int, int> notes[] = {{0, 69}, {0, 57}, {9, 60}};
        // As the live synthesizer plays it: the pad is skipped only where
        // the loader left a pitch map for the file.
        auto render = [&](bool withPaddedLoader) {
            std::vector<std::vector<float>> sounds;
            fluid_settings_t* settings = NewTikaremFluidSettings(48000);
            fluid_synth_t* synth = NewLoadedSynth(
                settings, error, path, withPaddedLoader ? NewPaddedSoundFontLoader(settings) : nullptr);
            EXPECT_NE(synth, nullptr) << font.Name << ": " << error;
            for (const auto& [channel, key] : notes) {
                std::vector<float> left(12000), right(12000);
                if (synth) {
                    fluid_synth_all_sounds_off(synth, -1);
                    if (withPaddedLoader && PaddedSoundFontPitchMap(path) != nullptr)
                        fluid_synth_set_gen(synth, channel, GEN_STARTADDROFS, SoundFontPadPoints);
                    fluid_synth_noteon(synth, channel, key, 100);
                    fluid_synth_write_float(synth, 12000, left.data(), 0, 1, right.data(), 0, 1);
                    fluid_synth_noteoff(synth, channel, key);
                }
                sounds.push_back(left);
            }
            if (synth)
                delete_fluid_synth(synth);
            delete_fluid_settings(settings);
            return sounds;
        };
        const auto plain = render(false);
        const auto live = render(true);
        EXPECT_EQ(PaddedSoundFontPitchMap(path) != nullptr, !font.Compressed) << font.Name;
        for (std::size_t n = 0; n < std::size(notes); ++n) {
            double difference = 0, level = 0, attack = 0;
            for (std::size_t i = 0; i < plain[n].size(); ++i) {
                difference += std::fabs(plain[n][i] - live[n][i]);
                level += std::fabs(plain[n][i]);
                if (i < 480) // the first 10 ms
                    attack += std::fabs(live[n][i]);
            }
            const std::string name = std::string(font.Name) + " " + std::to_string(notes[n].first) + "/" +
                                     std::to_string(notes[n].second);
            EXPECT_GT(level, 1.0) << name;
            EXPECT_GT(attack, 0.05 * level * 480 / 12000) << name << ": the attack is lost";
            EXPECT_LT(difference, 1e-3 * level) << name;
        }
    }
}

// Files that cannot be padded are left to FluidSynth's own loader.
TEST(PaddedSoundFont, OtherFilesAreNotPadded)
{
    TTempFolder folder;
    const std::string notSf2 = folder.Path("x.sf2");
    {
        std::ofstream file(notSf2, std::ios::binary);
        file.write("RIFF\x04\0\0\0WAVE", 12);
    }
    std::string error;
    EXPECT_EQ(TPaddedSoundFontFile::Open(notSf2, error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(TPaddedSoundFontFile::Open(folder.Path("missing.sf2"), error), nullptr);
}

} // namespace
