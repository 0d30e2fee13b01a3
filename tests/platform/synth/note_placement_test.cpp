// Where the built-in synthesizer's notes sound: each case is played through
// the live scheduler (callbacks on virtual time) and through the offline
// synthesizer (as the renderer feeds it), with a SoundFont made here whose
// sample is a struck tone at full strength on its first point, so that a
// note's first frame can be read off the output to the frame. The chords
// are played on a program that pans low keys left and high keys right, so
// that each note's onset is read off its own side.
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
constexpr int16_t GenPan = 17;         // -500 left to 500 right
constexpr int16_t GenKeyRange = 43;    // low key, high key << 8
constexpr int16_t LowKeys = 0 | 63 << 8;
constexpr int16_t HighKeys = 64 | 127 << 8;
constexpr int SplitProgram = 2; // and kit 1: keys below 64 left, the others right

struct TTimed {
    uint32_t Message;
    int64_t Frame;
};

// What came out, side by side.
struct TSound {
    std::vector<float> Left, Right;
    std::vector<float> Mono() const
    {
        std::vector<float> mono(Left.size());
        for (std::size_t i = 0; i < mono.size(); ++i)
            mono[i] = Left[i] + Right[i];
        return mono;
    }
};

uint32_t NoteOn(int channel, int key, int velocity = 100)
{
    return ShortMessage(StatusNoteOn | static_cast<uint32_t>(channel), static_cast<uint32_t>(key),
                        static_cast<uint32_t>(velocity));
}

// The fonts: one that the padded loader pads, and one it leaves as it is
// (a second sample overlaps the first). Program 0 plays the tone at the
// key's pitch (root 60), program 1 the same much quieter, program 2 the
// same split left and right, the drum kit every key at the root's pitch,
// and kit 1 split left and right with the high keys at their own pitch (as
// a hi-hat's sample plays faster than a kick's).
class TFonts {
public:
    TFonts() : padded_(folder_.Path("padded.sf2")), unpadded_(folder_.Path("overlapping.sf2"))
    {
        TSoundFontSpec spec;
        TBuiltSample tone;
        tone.Points = StruckTone(44100, 261.63, 44100);
        spec.Samples = {tone};
        spec.Presets = {
            {0, 0, {{0, {}}}},
            {0, 1, {{0, {{GenAttenuation, 480}}}}},
            {0,
             SplitProgram,
             {{0, {{GenKeyRange, LowKeys}, {GenPan, -500}}}, {0, {{GenKeyRange, HighKeys}, {GenPan, 500}}}}},
            {128, 0, {{0, {{GenScaleTuning, 0}}}}},
            {128,
             1,
             {{0, {{GenKeyRange, LowKeys}, {GenScaleTuning, 0}, {GenPan, -500}}},
              {0, {{GenKeyRange, HighKeys}, {GenPan, 500}}}}}};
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
TSound PlayLive(const std::string& font, const std::vector<TTimed>& messages, int64_t frames)
{
    fluid_settings_t* settings = NewTikaremFluidSettings(LiveRate);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    std::string error;
    fluid_synth_t* synth = NewLoadedSynth(settings, error, font, NewPaddedSoundFontLoader(settings));
    EXPECT_NE(synth, nullptr) << error;
    TSound sound;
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
            sound.Left.insert(sound.Left.end(), left.begin(), left.end());
            sound.Right.insert(sound.Right.end(), right.begin(), right.end());
        }
        EXPECT_EQ(scheduler.Stats().LateEvents, 0);
        delete_fluid_synth(synth);
    }
    delete_fluid_settings(settings);
    return sound;
}

// The offline path, fed as the renderer feeds it: the sound is made up to
// shortly before each message's frame, then the message is sent.
TSound PlayOffline(const std::string& font, const std::vector<TTimed>& messages, int64_t frames)
{
    std::string error;
    std::unique_ptr<TOfflineSynth> synth = TOfflineSynth::Create(error, font);
    EXPECT_NE(synth, nullptr) << error;
    TSound sound;
    if (!synth)
        return sound;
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
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        sound.Left.push_back(static_cast<float>(samples[i]));
        sound.Right.push_back(static_cast<float>(samples[i + 1]));
    }
    return sound;
}

struct TPath {
    const char* Name;
    int Rate;
    TSound (*Play)(const std::string&, const std::vector<TTimed>&, int64_t);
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

uint32_t NoteOff(int channel, int key)
{
    return ShortMessage(StatusNoteOff | static_cast<uint32_t>(channel), static_cast<uint32_t>(key));
}

uint32_t Program(int channel, int program)
{
    return ShortMessage(StatusProgramChange | static_cast<uint32_t>(channel), static_cast<uint32_t>(program));
}

// Sample points per output frame of the tone at `key` (root 60, 44.1 kHz).
double PointsPerFrame(int channel, int key, int rate)
{
    const int semitones = channel == DrumChannel ? 0 : key - 60;
    return std::exp2(semitones / 12.0) * 44100.0 / rate;
}

// The first frame at which two renders differ by a twentieth of the level
// of `a` before `near`.
int64_t FirstDifference(const std::vector<float>& a, const std::vector<float>& b, int64_t near)
{
    const float level = Peak(a, near - 1000, near);
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (std::fabs(a[i] - b[i]) > 0.05f * level)
            return static_cast<int64_t>(i);
    return -1;
}

// The first frame above a thousandth of the loudest: where a note faded in
// over its first block begins.
int64_t FirstSound(const std::vector<float>& sound)
{
    const float peak = Peak(sound, 0, static_cast<int64_t>(sound.size()));
    for (std::size_t i = 0; i < sound.size(); ++i)
        if (peak > 0 && std::fabs(sound[i]) >= 0.001f * peak)
            return static_cast<int64_t>(i);
    return -1;
}

// The first block boundary at or after `frame`.
int64_t BoundaryAtOrAfter(int64_t frame) { return (frame + 63) / 64 * 64; }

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
                    path.Play(fonts_->Font(false), {{NoteOn(channel, 60), frame}}, frame + path.Rate / 4)
                        .Mono();
                const int64_t onset = Onset(sound);
                EXPECT_GE(onset, frame - place) << path.Name << " channel " << channel << " place " << place;
                EXPECT_LT(onset, frame - place + 64)
                    << path.Name << " channel " << channel << " place " << place;
            }
}

// With pads a note alone on its channel sounds from its own frame, wherever
// the frame falls in a block: the sample's first point on the frame (to one
// of its points at low pitches). Up to the pitch where the pad holds two
// blocks of wait the note starts a block early, so the fade-in of a new
// voice has passed and the tone's first frames come at full strength;
// higher up it starts in its own block (still on its frame while the pad
// holds the wait); higher still, the pad ends short of the block's start
// and the sound comes early by what is missing, never before the block.
TEST_F(NotePlacement, WithPadsANoteAloneSoundsFromItsOwnFrame)
{
    struct TCase {
        int Channel, Key;
    };
    const TCase cases[] = {{DrumChannel, 38}, {DrumChannel, 81}, {0, 36},  {0, 60},
                           {0, 84},           {0, 96},           {0, 108}, {0, 118}};
    for (const TPath& path : Paths)
        for (const TCase& c : cases)
            for (int64_t place : {0, 1, 17, 31, 47, 63}) {
                const int64_t frame = 64 * 100 + place;
                const std::vector<float> sound =
                    path.Play(fonts_->Font(true), {{NoteOn(c.Channel, c.Key), frame}}, frame + path.Rate / 4)
                        .Mono();
                const double pointsPerFrame = PointsPerFrame(c.Channel, c.Key, path.Rate);
                const std::string where = std::string(path.Name) + " channel " + std::to_string(c.Channel) +
                                          " key " + std::to_string(c.Key) + " place " + std::to_string(place);
                if (pointsPerFrame * 127 <= SoundFontPadPoints) {
                    const int64_t onset = Onset(sound);
                    EXPECT_NEAR(static_cast<double>(onset), static_cast<double>(frame),
                                std::max(2.0, 1.0 / pointsPerFrame + 1))
                        << where;
                    EXPECT_GE(Peak(sound, onset, onset + 8), 0.8f * Peak(sound, 0, onset + path.Rate / 10))
                        << where << ": the attack is faded in";
                } else if (pointsPerFrame * 63 <= SoundFontPadPoints) {
                    EXPECT_NEAR(static_cast<double>(FirstSound(sound)), static_cast<double>(frame), 2.0)
                        << where;
                } else {
                    EXPECT_GE(FirstSound(sound), frame - place) << where;
                    EXPECT_LE(FirstSound(sound), frame + 3) << where;
                }
            }
}

// Drums struck on one frame whose samples play at one speed (this kit's
// kick and snare, each at its sample's pitch) share the channel's start
// offset exactly: they sound from their frame, as a lone note does.
TEST_F(NotePlacement, DrumsStruckTogetherAtOneSpeedSoundFromTheirFrame)
{
    for (const TPath& path : Paths)
        for (int64_t place : {0, 1, 31, 58}) {
            const int64_t frame = 64 * 100 + place;
            const TSound sound = path.Play(fonts_->Font(true),
                                           {{Program(DrumChannel, 0), 0},
                                            {NoteOn(DrumChannel, 36), frame},
                                            {NoteOn(DrumChannel, 38), frame}},
                                           frame + path.Rate / 4);
            const std::string where = std::string(path.Name) + " place " + std::to_string(place);
            EXPECT_GE(FirstSound(sound.Left), frame - 3) << where;
            EXPECT_LE(FirstSound(sound.Left), frame + 3) << where;
        }
}

// Notes of one channel that fall into one block (a chord, a roll, a kick
// with a hi-hat) start together at the block boundary at or after them, so
// a chord never sounds apart: the low note is read off the left side, the
// high one off the right. Alone, the same low note is on its frame.
TEST_F(NotePlacement, NotesSharingABlockOnAChannelStartTogether)
{
    struct TCase {
        const char* Name;
        int Channel, Low, High;
        int64_t HighLater; // frames after the low note, in its block
    };
    const TCase cases[] = {{"fifth", 0, 60, 67, 0},
                           {"octave", 0, 48, 72, 0},
                           {"two octaves", 0, 48, 84, 0},
                           {"roll", 0, 60, 72, 3},
                           {"kick and hi-hat", DrumChannel, 36, 84, 0}};
    const int program = SplitProgram;
    for (const TPath& path : Paths)
        for (const TCase& c : cases)
            for (int64_t place : {0, 1, 31, 58}) {
                const int64_t frame = 64 * 100 + place;
                if (BoundaryAtOrAfter(frame) != BoundaryAtOrAfter(frame + c.HighLater))
                    continue; // a roll from a boundary on: one note in each block
                const int64_t boundary = BoundaryAtOrAfter(frame + c.HighLater);
                const int kit = c.Channel == DrumChannel ? 1 : program;
                const TSound sound = path.Play(fonts_->Font(true),
                                               {{Program(c.Channel, kit), 0},
                                                {NoteOn(c.Channel, c.Low), frame},
                                                {NoteOn(c.Channel, c.High), frame + c.HighLater}},
                                               frame + path.Rate / 4);
                const int64_t low = FirstSound(sound.Left);
                const int64_t high = FirstSound(sound.Right);
                const std::string where =
                    std::string(path.Name) + " " + c.Name + " place " + std::to_string(place);
                EXPECT_NEAR(static_cast<double>(low), static_cast<double>(high), 2.0) << where;
                // FluidSynth fades a new voice in over its first block.
                EXPECT_GE(low, boundary - 2) << where;
                EXPECT_LE(low, boundary + 8) << where;
            }
}

// A note-off goes at the block boundary at or after its frame: the note's
// release starts within a block after its written end, never before it (a
// note never ends early). With and without pads, tonal and drum notes.
TEST_F(NotePlacement, NoteOffsKeepTheNotesLength)
{
    for (const TPath& path : Paths)
        for (bool padded : {true, false})
            for (int channel : {0, int{DrumChannel}})
                for (int64_t onPlace : {0, 40})
                    for (int64_t offPlace : {0, 1, 33, 63}) {
                        const int64_t on = 64 * 100 + onPlace;
                        const int64_t off = 64 * 250 + offPlace;
                        const int64_t frames = off + path.Rate / 10;
                        const std::string font = fonts_->Font(padded);
                        const std::vector<float> held =
                            path.Play(font, {{NoteOn(channel, 60), on}}, frames).Mono();
                        const std::vector<float> ended =
                            path.Play(font, {{NoteOn(channel, 60), on}, {NoteOff(channel, 60), off}}, frames)
                                .Mono();
                        const int64_t release = FirstDifference(held, ended, off);
                        const std::string where = std::string(path.Name) +
                                                  (padded ? " padded" : " unpadded") + " channel " +
                                                  std::to_string(channel) + " on " + std::to_string(onPlace) +
                                                  " off " + std::to_string(offPlace);
                        // The release fades over its first block, and the tone
                        // crosses zero: it shows within 48 frames of its start.
                        if (padded) {
                            EXPECT_GE(release, off) << where;
                            EXPECT_LT(release, BoundaryAtOrAfter(off) + 48) << where;
                            EXPECT_NEAR(static_cast<double>(Onset(held)), static_cast<double>(on), 2.0)
                                << where;
                        } else {
                            EXPECT_GE(release, off - offPlace) << where;
                            EXPECT_LT(release, off - offPlace + 64 + 48) << where;
                        }
                    }
}

// What comes after a message on its channel is never applied before it
// where that would change what is heard, even where it could start a block
// early: a note-off and a new note of the same key on one frame leave the
// new note sounding (on its frame), and a program change on the note's frame gives the
// note its sound. A note of another key after a note-off on the same frame
// (a legato line) still starts early, with its attack whole.
TEST_F(NotePlacement, AChannelKeepsItsMessageOrder)
{
    for (const TPath& path : Paths)
        for (bool padded : {true, false}) {
            const std::string font = fonts_->Font(padded);
            const std::string where = std::string(path.Name) + (padded ? " padded" : " unpadded");
            const int64_t first = 64 * 100 + 7;
            const int64_t again = 64 * 300 + 21;
            const int64_t frames = again + path.Rate / 4;
            const std::vector<float> alone = path.Play(font, {{NoteOn(0, 60), again}}, frames).Mono();
            const std::vector<float> repeated =
                path.Play(font, {{NoteOn(0, 60), first}, {NoteOff(0, 60), again}, {NoteOn(0, 60), again}},
                          frames)
                    .Mono();
            const int64_t later = again + path.Rate / 10;
            EXPECT_GT(Peak(repeated, later, later + 500), 0.5f * Peak(alone, later, later + 500))
                << where << ": the repeated note was cut by the note-off before it";

            const std::vector<float> ended =
                path.Play(font, {{NoteOn(0, 60), first}, {NoteOff(0, 60), again}}, frames).Mono();
            if (padded) {
                // A metronome's click: the same key again on the note-off's
                // frame is not held back to the block boundary after it.
                std::vector<float> struck(repeated.size());
                for (std::size_t i = 0; i < repeated.size() && i < ended.size(); ++i)
                    struck[i] = repeated[i] - ended[i];
                EXPECT_NEAR(static_cast<double>(Onset(struck)), static_cast<double>(again), 2.0) << where;
            }
            const std::vector<float> legato =
                path.Play(font, {{NoteOn(0, 60), first}, {NoteOff(0, 60), again}, {NoteOn(0, 64), again}},
                          frames)
                    .Mono();
            std::vector<float> added(legato.size());
            for (std::size_t i = 0; i < legato.size() && i < ended.size(); ++i)
                added[i] = legato[i] - ended[i];
            const int64_t onset = Onset(added);
            if (padded) {
                EXPECT_NEAR(static_cast<double>(onset), static_cast<double>(again), 2.0) << where;
                EXPECT_GE(Peak(added, onset, onset + 8), 0.8f * Peak(added, again, again + path.Rate / 10))
                    << where << ": the legato note's attack is faded in";
            } else {
                EXPECT_GE(onset, again - again % 64) << where;
                EXPECT_LT(onset, again - again % 64 + 64) << where;
            }

            const std::vector<float> quiet =
                path.Play(font, {{NoteOn(0, 60), first}, {Program(0, 1), again}, {NoteOn(0, 60), again}},
                          frames)
                    .Mono();
            EXPECT_LT(Peak(quiet, again, frames), 0.5f * Peak(alone, again, frames))
                << where << ": the note played the program before";
            EXPECT_GT(Peak(quiet, again, frames), 0.0f) << where;
        }
}

} // namespace
