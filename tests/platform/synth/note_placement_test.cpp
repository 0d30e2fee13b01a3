// Where the built-in synthesizer's notes sound: each case is played through
// the live scheduler (callbacks on virtual time) and through the offline
// synthesizer (as the renderer feeds it), with a SoundFont made here whose
// sample is a struck tone at full strength on its first point, so that a
// note's first frame can be read off the output to the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/midi_message.h"
#include "render/offline_synth.h"
#include "soundfont_builder.h"
#include "synth/fluid_common.h"
#include "synth/padded_soundfont.h"
#include "synth/synth_scheduler.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int LiveRate = 48000;
constexpr int Period = 512;
constexpr int64_t StartNs = 5'000'000'000;
constexpr int16_t GenAttenuation = 48; // centibels
constexpr int16_t GenScaleTuning = 56; // cents per key

struct TTimed {
    uint32_t Message;
    int64_t Frame;
};

uint32_t NoteOn(int channel, int key, int velocity = 100)
{
    return ShortMessage(StatusNoteOn | static_cast<uint32_t>(channel), static_cast<uint32_t>(key),
                        static_cast<uint32_t>(velocity));
}

// The fonts: one that the padded loader pads, and one it leaves as it is
// (a second sample overlaps the first). Program 0 plays the tone at the
// key's pitch (root 60), program 1 the same much quieter, the drum kit
// every key at the root's pitch.
class TFonts {
public:
    TFonts() : padded_(folder_.Path("padded.sf2")), unpadded_(folder_.Path("overlapping.sf2"))
    {
        TSoundFontSpec spec;
        TBuiltSample tone;
        tone.Points = StruckTone(44100, 261.63, 44100);
        spec.Samples = {tone};
        spec.Presets = {{0, 0, {{0, {}}}},
                        {0, 1, {{0, {{GenAttenuation, 480}}}}},
                        {128, 0, {{0, {{GenScaleTuning, 0}}}}}};
        Write(padded_, BuildSoundFont(spec));
        TBuiltSample overlapping;
        overlapping.Points = {100, 200, 300, 200, 100, 0, -100, -200};
        overlapping.Start = 4;
        overlapping.End = 12;
        spec.Samples.push_back(overlapping);
        Write(unpadded_, BuildSoundFont(spec));
    }
    const std::string& Font(bool padded) const { return padded ? padded_ : unpadded_; }

private:
    static void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream file(path, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    TTempFolder folder_{"placement"};
    std::string padded_, unpadded_;
};

// The live path: the timing thread pushes each message when it is due, the
// callbacks come every period, and frame 0 is the first callback's first.
std::vector<float> PlayLive(const std::string& font, const std::vector<TTimed>& messages, int64_t frames)
{
    fluid_settings_t* settings = NewTikaremFluidSettings(LiveRate);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    std::string error;
    fluid_synth_t* synth = NewLoadedSynth(settings, error, font, NewPaddedSoundFontLoader(settings));
    EXPECT_NE(synth, nullptr) << error;
    std::vector<float> mono;
    if (synth) {
        TSynthScheduler scheduler(synth, LiveRate, Period, Period);
        scheduler.SetPitchMap(PaddedSoundFontPitchMap(font));
        const auto dueNs = [&](int64_t frame) {
            return StartNs - scheduler.ScheduleNs() + llround(static_cast<double>(frame) * 1e9 / LiveRate);
        };
        std::vector<float> left(Period), right(Period);
        float* out[2] = {left.data(), right.data()};
        std::size_t next = 0;
        for (int64_t i = 0; i * Period < frames; ++i) {
            const int64_t now = StartNs + llround(static_cast<double>(i * Period) * 1e9 / LiveRate);
            for (; next < messages.size() && dueNs(messages[next].Frame) <= now; ++next)
                scheduler.Push(messages[next].Message, dueNs(messages[next].Frame));
            scheduler.Process(now, Period, 0, nullptr, 2, out);
            for (std::size_t f = 0; f < Period; ++f)
                mono.push_back(left[f] + right[f]);
        }
        EXPECT_EQ(scheduler.Stats().LateEvents, 0);
        delete_fluid_synth(synth);
    }
    delete_fluid_settings(settings);
    return mono;
}

// The offline path, fed as the renderer feeds it: the sound is made up to
// shortly before each message's frame, then the message is sent.
std::vector<float> PlayOffline(const std::string& font, const std::vector<TTimed>& messages, int64_t frames)
{
    std::string error;
    std::unique_ptr<TOfflineSynth> synth = TOfflineSynth::Create(error, font);
    EXPECT_NE(synth, nullptr) << error;
    std::vector<float> mono;
    if (!synth)
        return mono;
    std::vector<int16_t> samples;
    int64_t rendered = 0;
    const auto renderTo = [&](int64_t frame) {
        if (frame > rendered) {
            synth->Render(static_cast<std::size_t>(frame - rendered), samples);
            rendered = frame;
        }
    };
    for (const TTimed& timed : messages) {
        renderTo(timed.Frame - TOfflineSynth::LeadFrames);
        synth->SendShortAtFrame(timed.Message, timed.Frame);
    }
    renderTo(frames);
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
        mono.push_back(static_cast<float>(samples[i]) + static_cast<float>(samples[i + 1]));
    return mono;
}

struct TPath {
    const char* Name;
    int Rate;
    std::vector<float> (*Play)(const std::string&, const std::vector<TTimed>&, int64_t);
};
const TPath Paths[] = {{"live", LiveRate, PlayLive}, {"offline", TOfflineSynth::SampleRate, PlayOffline}};

float Peak(const std::vector<float>& sound, int64_t from, int64_t to)
{
    float peak = 0;
    for (int64_t i = std::max<int64_t>(from, 0);
         i < std::min<int64_t>(to, static_cast<int64_t>(sound.size())); ++i)
        peak = std::max(peak, std::fabs(sound[static_cast<std::size_t>(i)]));
    return peak;
}

// The first frame at a fifth of the loudest.
int64_t Onset(const std::vector<float>& sound)
{
    const float peak = Peak(sound, 0, static_cast<int64_t>(sound.size()));
    for (std::size_t i = 0; i < sound.size(); ++i)
        if (peak > 0 && std::fabs(sound[i]) >= 0.2f * peak)
            return static_cast<int64_t>(i);
    return -1;
}

class NotePlacement : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fonts_ = new TFonts; }
    static void TearDownTestSuite()
    {
        delete fonts_;
        fonts_ = nullptr;
    }
    static TFonts* fonts_;
};

TFonts* NotePlacement::fonts_ = nullptr;

// A SoundFont the loader cannot pad gives a note no room to start early:
// every note, drums too, starts at the block that holds its frame, so its
// sound comes within one block of its frame and never a block early.
TEST_F(NotePlacement, WithoutPadsNotesStartInTheBlockOfTheirFrame)
{
    ASSERT_EQ(PaddedSoundFontPitchMap(fonts_->Font(false)), nullptr) << "the overlapping font was padded";
    for (const TPath& path : Paths)
        for (int channel : {int{DrumChannel}, 0})
            for (int64_t place : {0, 1, 31, 63}) {
                const int64_t frame = 64 * 100 + place;
                const std::vector<float> sound =
                    path.Play(fonts_->Font(false), {{NoteOn(channel, 60), frame}}, frame + path.Rate / 4);
                const int64_t onset = Onset(sound);
                EXPECT_GE(onset, frame - place) << path.Name << " channel " << channel << " place " << place;
                EXPECT_LT(onset, frame - place + 64)
                    << path.Name << " channel " << channel << " place " << place;
            }
}

} // namespace
