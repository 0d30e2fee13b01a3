#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "render/offline_synth.h"

namespace {

constexpr uint32_t Msg(uint32_t status, uint32_t key, uint32_t value)
{
    return status | key << 8 | value << 16;
}

constexpr std::size_t Ms(std::size_t ms) { return ms * TOfflineSynth::SampleRate / 1000; }

int Peak(const std::vector<int16_t>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    int peak = 0;
    to = std::min(to, samples.size());
    for (std::size_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

// The levels below were measured with TimGM6mb (timgm6mb-soundfont, which the
// program's dependencies install); other SoundFonts ring longer or shorter, so
// these tests load that one whichever SoundFont the machine has made its default.
const std::string TestSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::unique_ptr<TOfflineSynth> NewSynth()
{
    std::string error;
    std::unique_ptr<TOfflineSynth> synth = TOfflineSynth::Create(error, TestSoundFont);
    EXPECT_NE(synth, nullptr) << error;
    return synth;
}

// A little piece: a piano chord, a bass note and a hi-hat on the drum channel,
// with a pitch bend and a controller, so that reverb and chorus have work.
std::vector<int16_t> RenderPiece(TOfflineSynth& synth)
{
    std::vector<int16_t> out;
    synth.SendShort(Msg(0xC1, 33, 0));   // bass on channel 2
    synth.SendShort(Msg(0xB0, 91, 100)); // reverb send
    synth.SendShort(Msg(0xB0, 93, 100)); // chorus send
    for (uint32_t key : {60u, 64u, 67u})
        synth.SendShort(Msg(0x90, key, 100));
    synth.SendShort(Msg(0x91, 36, 110));
    synth.SendShort(Msg(0x99, 42, 120));
    synth.Render(Ms(250), out);
    synth.SendShort(Msg(0xE0, 0, 80));
    synth.SendShort(Msg(0x99, 42, 90));
    synth.Render(Ms(250), out);
    for (uint32_t key : {60u, 64u, 67u})
        synth.SendShort(Msg(0x80, key, 0));
    synth.SendShort(Msg(0x81, 36, 0));
    synth.Render(Ms(500), out);
    return out;
}

TEST(OfflineSynth, ASoundFontThatDoesNotLoadIsNamedInTheError)
{
    std::string error;
    EXPECT_EQ(TOfflineSynth::Create(error, "/no/such/SoundFont.sf2"), nullptr);
    EXPECT_NE(error.find("/no/such/SoundFont.sf2"), std::string::npos) << error;
}

TEST(OfflineSynth, RenderAppendsTheFramesAsked)
{
    auto synth = NewSynth();
    ASSERT_NE(synth, nullptr);
    std::vector<int16_t> out = {7, 7};
    synth->Render(0, out);
    EXPECT_EQ(out.size(), 2u);
    synth->Render(10000, out); // more than one internal block
    ASSERT_EQ(out.size(), 2u + 20000u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 7);
    // Nothing was played: silence.
    EXPECT_EQ(Peak(out, 2), 0);
}

TEST(OfflineSynth, NoteOnSoundsAtOnceAndNoteOffEndsIt)
{
    auto synth = NewSynth();
    ASSERT_NE(synth, nullptr);
    std::vector<int16_t> out;
    synth->Render(Ms(100), out);
    synth->SendShort(Msg(0x90, 69, 110));
    synth->Render(Ms(400), out);
    synth->SendShort(Msg(0x90, 69, 0)); // note on with velocity 0 is a note off
    synth->Render(Ms(3000), out);

    EXPECT_EQ(Peak(out, 0, 2 * Ms(100)), 0) << "sound before the note";
    // The attack starts within the first 10 ms after the note on.
    EXPECT_GT(Peak(out, 2 * Ms(100), 2 * Ms(110)), 300);
    EXPECT_GT(Peak(out, 2 * Ms(100), 2 * Ms(500)), 1500);
    // Three seconds after the release only a faint tail remains, if any.
    EXPECT_LT(Peak(out, out.size() - 2 * Ms(100)), 30);
}

TEST(OfflineSynth, DrumChannelAndProgramsSound)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> messages;
    };
    const Case cases[] = {
        {"hi-hat on the drum channel", {Msg(0x99, 42, 120)}},
        {"bass drum on the drum channel", {Msg(0x99, 36, 120)}},
        {"flute on channel 16", {Msg(0xCF, 73, 0), Msg(0x9F, 72, 120)}},
    };
    for (const Case& c : cases) {
        auto synth = NewSynth();
        ASSERT_NE(synth, nullptr);
        for (uint32_t message : c.messages)
            synth->SendShort(message);
        std::vector<int16_t> out;
        synth->Render(Ms(300), out);
        EXPECT_GT(Peak(out), 1000) << c.name;
    }
}

TEST(OfflineSynth, MessagesNoDeviceWouldTakeAreDropped)
{
    auto synth = NewSynth();
    ASSERT_NE(synth, nullptr);
    synth->SendShort(Msg(0x13, 3, 1));     // blink pseudo-event
    synth->SendShort(Msg(0x90, 200, 100)); // key out of range
    synth->SendShort(Msg(0x90, 60, 200));  // velocity out of range
    synth->SendShort(Msg(0xF0, 60, 100));  // system exclusive
    std::vector<int16_t> out;
    synth->Render(Ms(200), out);
    EXPECT_EQ(Peak(out), 0);
}

TEST(OfflineSynth, SameInputGivesTheSameSamples)
{
    auto first = NewSynth();
    auto second = NewSynth();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::vector<int16_t> a = RenderPiece(*first);
    const std::vector<int16_t> b = RenderPiece(*second);
    ASSERT_EQ(a.size(), 2 * Ms(1000));
    EXPECT_GT(Peak(a), 3000);
    EXPECT_TRUE(a == b) << "two renders of one piece differ";
}

TEST(OfflineSynth, SystemResetSilencesHeldNotes)
{
    for (bool reset : {false, true}) {
        auto synth = NewSynth();
        ASSERT_NE(synth, nullptr);
        synth->SendShort(Msg(0xC0, 19, 0)); // church organ: holds while the key is down
        synth->SendShort(Msg(0x90, 60, 120));
        std::vector<int16_t> out;
        synth->Render(Ms(200), out);
        if (reset)
            synth->SendShort(Msg(0xFF, 0, 0));
        synth->Render(Ms(1500), out);
        const int tail = Peak(out, 2 * Ms(1200));
        if (reset)
            EXPECT_LT(tail, 100);
        else
            EXPECT_GT(tail, 1000);
    }
}

TEST(OfflineSynth, LeftAndRightChannelsBothCarrySound)
{
    auto synth = NewSynth();
    ASSERT_NE(synth, nullptr);
    synth->SendShort(Msg(0x90, 60, 120));
    std::vector<int16_t> out;
    synth->Render(Ms(200), out);
    int left = 0;
    int right = 0;
    for (std::size_t i = 0; i < out.size(); i += 2) {
        left = std::max(left, std::abs(static_cast<int>(out[i])));
        right = std::max(right, std::abs(static_cast<int>(out[i + 1])));
    }
    EXPECT_GT(left, 1000);
    EXPECT_GT(right, 1000);
}

} // namespace
