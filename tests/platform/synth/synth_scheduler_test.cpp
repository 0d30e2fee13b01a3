// The built-in synthesizer's scheduler driven by hand: callbacks at chosen
// times, messages pushed when the timing thread would push them, and the
// rendered frames searched for the notes' onsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/midi_message.h"
#include "synth/fluid_common.h"
#include "synth/padded_soundfont.h"
#include "synth/soundfont.h"
#include "synth/synth_scheduler.h"

namespace {

constexpr int Rate = 48000;
constexpr int Period = 512;
constexpr int64_t StartNs = 5'000'000'000;

uint32_t NoteOn(int channel, int key, int velocity)
{
    return static_cast<uint32_t>(0x90 | channel) | static_cast<uint32_t>(key) << 8 |
           static_cast<uint32_t>(velocity) << 16;
}

struct TSynth {
    fluid_settings_t* Settings = nullptr;
    fluid_synth_t* Synth = nullptr;
    const TSoundFontPitchMap* Map = nullptr;

    explicit TSynth(bool effects)
    {
        Settings = NewTikaremFluidSettings(Rate);
        fluid_settings_setint(Settings, "synth.reverb.active", effects ? 1 : 0);
        fluid_settings_setint(Settings, "synth.chorus.active", effects ? 1 : 0);
        std::string error;
        Synth = NewLoadedSynth(Settings, error, {}, NewPaddedSoundFontLoader(Settings));
        Map = PaddedSoundFontPitchMap(FindGeneralMidiSoundFont());
    }
    ~TSynth()
    {
        if (Synth)
            delete_fluid_synth(Synth);
        delete_fluid_settings(Settings);
    }
};

struct TEvent {
    uint32_t Message;
    int64_t DueNs;
};

// Plays `events` (in due order) through a fresh scheduler: before each
// callback the events due by then are pushed, as the timing thread does.
// `callbackNs(i)` gives the time of callback i.
template <class TCallbackTime>
std::vector<float> Play(TSynth& synth, TSynthScheduler& scheduler, const std::vector<TEvent>& events,
                        int callbacks, TCallbackTime callbackNs)
{
    fluid_synth_all_sounds_off(synth.Synth, -1);
    std::vector<float> mono;
    std::vector<float> left(Period), right(Period);
    float* out[2] = {left.data(), right.data()};
    std::size_t next = 0;
    for (int i = 0; i < callbacks; ++i) {
        const int64_t now = callbackNs(i);
        for (; next < events.size() && events[next].DueNs <= now; ++next)
            scheduler.Push(events[next].Message, events[next].DueNs);
        scheduler.Process(now, Period, 0, nullptr, 2, out);
        for (int f = 0; f < Period; ++f)
            mono.push_back(left[static_cast<std::size_t>(f)] + right[static_cast<std::size_t>(f)]);
    }
    return mono;
}

int64_t SteadyCallback(int i) { return StartNs + llround(i * (1e9 * Period / Rate)); }

// The due time whose sound the scheduler puts on `frame`, with the anchor
// at the first callback's time.
int64_t DueForFrame(const TSynthScheduler& scheduler, int64_t frame)
{
    return StartNs - scheduler.ScheduleNs() + llround(static_cast<double>(frame) * 1e9 / Rate);
}

// The first frame from `from` on at a fifth of the loudest one after it.
int64_t Onset(const std::vector<float>& sound, int64_t from)
{
    float peak = 0;
    for (auto i = static_cast<std::size_t>(from); i < sound.size(); ++i)
        peak = std::max(peak, std::fabs(sound[i]));
    for (auto i = static_cast<std::size_t>(from); i < sound.size(); ++i)
        if (std::fabs(sound[i]) >= 0.2f * peak && peak > 0)
            return static_cast<int64_t>(i);
    return -1;
}

class SynthScheduler : public ::testing::Test {
protected:
    static void SetUpTestSuite() { synth_ = new TSynth(false); }
    static void TearDownTestSuite()
    {
        delete synth_;
        synth_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(synth_->Synth, nullptr);
        ASSERT_NE(synth_->Map, nullptr) << "the General MIDI SoundFont was not padded";
    }

    // Where a note due to sound on `frame` starts, relative to that frame,
    // on `program` (the channel's own when negative).
    int64_t OnsetShift(int channel, int key, int64_t frame, int program = -1)
    {
        TSynthScheduler scheduler(synth_->Synth, Rate, Period, Period);
        scheduler.SetPitchMap(synth_->Map);
        const int64_t due = DueForFrame(scheduler, frame);
        std::vector<TEvent> events;
        if (program >= 0)
            events.push_back({ShortMessage(StatusProgramChange | static_cast<uint32_t>(channel),
                                           static_cast<uint32_t>(program)),
                              due});
        events.push_back({NoteOn(channel, key, 100), due});
        const std::vector<float> sound = Play(*synth_, scheduler, events, 40, SteadyCallback);
        EXPECT_EQ(scheduler.Stats().LateEvents, 0);
        const int64_t onset = Onset(sound, 0);
        EXPECT_GE(onset, 0) << "key " << key << " made no sound";
        return onset - frame;
    }

    static TSynth* synth_;
};

TSynth* SynthScheduler::synth_ = nullptr;

// Notes land on their own frame wherever it falls in a block, drums and
// tonal instruments alike (the program changes with its note): the onset
// keeps the same distance from the due frame (the sample's own attack) for
// every place inside the block, and in any block. A voice starts on a
// whole point of its sample, so a sample recorded at a lower rate than the
// output's is placed to one of its points (a few frames at 12 kHz), one at
// the output's rate to the frame.
TEST_F(SynthScheduler, NotesStartOnTheirExactFrame)
{
    struct TCase {
        int Channel, Bank, Program, Key;
    };
    const TCase cases[] = {
        {DrumChannel, 128, 0, 35},
        {DrumChannel, 128, 0, 37},
        {DrumChannel, 128, 0, 38},
        {DrumChannel, 128, 0, 42},
        {DrumChannel, 128, 0, 56},
        {DrumChannel, 128, 0, 75},
        {DrumChannel, 128, 0, 76},
        {0, 0, 0, 36},
        {0, 0, 0, 60},
        {0, 0, 0, 84},
        {1, 0, 32, 40},
        {2, 0, 24, 64},
        {3, 0, 11, 79},
        {4, 0, 13, 96},
        {5, 0, 115, 72}, // the woodblock bench_audio plays
    };
    const int64_t places[] = {0, 1, 17, 31, 47, 63};
    for (const TCase& c : cases) {
        const int program = c.Channel == DrumChannel ? -1 : c.Program;
        const double pointsPerFrame = synth_->Map->PointsPerFrame(c.Bank, c.Program, c.Key, 100, Rate);
        ASSERT_GT(pointsPerFrame, 0.0) << "key " << c.Key;
        const double tolerance = std::max(1.0, 1.0 / pointsPerFrame);
        // The instrument's own attack, at most 10 ms to a fifth of its peak.
        const int64_t reference = OnsetShift(c.Channel, c.Key, 64 * 60, program);
        EXPECT_LE(std::abs(reference), 480) << "program " << c.Program << " key " << c.Key;
        for (int64_t block : {61, 137})
            for (int64_t place : places)
                EXPECT_NEAR(static_cast<double>(OnsetShift(c.Channel, c.Key, 64 * block + place, program)),
                            static_cast<double>(reference), tolerance)
                    << "program " << c.Program << " key " << c.Key << " at " << place << " frames into block "
                    << block << " (" << pointsPerFrame << " points a frame)";
    }
}

// A message that comes after its block was rendered plays at once and is
// counted; a silence request drops what is queued and lets later ones play.
TEST_F(SynthScheduler, LateMessagesAreCountedAndSilenceDropsTheQueue)
{
    TSynthScheduler scheduler(synth_->Synth, Rate, Period, Period);
    scheduler.SetPitchMap(synth_->Map);
    std::vector<float> left(Period), right(Period);
    float* out[2] = {left.data(), right.data()};
    auto energy = [&] {
        double sum = 0;
        for (int f = 0; f < Period; ++f)
            sum +=
                std::fabs(left[static_cast<std::size_t>(f)]) + std::fabs(right[static_cast<std::size_t>(f)]);
        return sum;
    };
    for (int i = 0; i < 10; ++i)
        scheduler.Process(SteadyCallback(i), Period, 0, nullptr, 2, out);
    // Due 100 ms before this callback: late.
    scheduler.Push(NoteOn(DrumChannel, 38, 100), SteadyCallback(10) - 100'000'000);
    scheduler.Process(SteadyCallback(10), Period, 0, nullptr, 2, out);
    EXPECT_EQ(scheduler.Stats().LateEvents, 1);
    EXPECT_GT(energy(), 0.0);

    fluid_synth_all_sounds_off(synth_->Synth, -1);
    scheduler.Process(SteadyCallback(11), Period, 0, nullptr, 2, out);
    scheduler.Push(NoteOn(DrumChannel, 38, 100), SteadyCallback(13)); // queued, then dropped
    scheduler.RequestSilence();
    double dropped = 0;
    for (int i = 12; i < 20; ++i) {
        scheduler.Process(SteadyCallback(i), Period, 0, nullptr, 2, out);
        dropped += energy();
    }
    EXPECT_EQ(dropped, 0.0);
    scheduler.Push(NoteOn(DrumChannel, 38, 100), SteadyCallback(20));
    double played = 0;
    for (int i = 20; i < 26; ++i) {
        scheduler.Process(SteadyCallback(i), Period, 0, nullptr, 2, out);
        played += energy();
    }
    EXPECT_GT(played, 0.0);
    EXPECT_EQ(scheduler.Stats().LateEvents, 1);
}

// A message sent at once while notes wait in the queue for their due time
// (a transposition's all-notes-off, Stop's reset) takes its turn after
// them: they start, and it stops them, so nothing hangs. An organ holds its
// notes for as long as they are on; a note-off at the new transposition
// would miss them. Without a message after them they do hang (the control
// row), and a message sent at once with nothing queued plays at once.
TEST_F(SynthScheduler, MessagesSentAtOnceNeverOvertakeQueuedNotes)
{
    constexpr uint32_t AllNotesOff = 0xB0 | 123u << 8;
    constexpr uint32_t AllSoundOff = 0xB0 | 120u << 8;
    constexpr uint32_t NotHeld = 0;
    struct TCase {
        const char* Name;
        int64_t NoteDueFromNowNs; // when the queued notes are due, from the push
        uint32_t SentAtOnce;      // 1 ms after them; NotHeld for none
        bool Hangs;
    };
    const TCase cases[] = {
        {"nothing sent after the notes", 0, NotHeld, true},
        {"all notes off, notes due now", 0, AllNotesOff, false},
        {"all notes off, notes due 5 ms on", 5'000'000, AllNotesOff, false},
        {"all notes off, notes 3 ms late", -3'000'000, AllNotesOff, false},
        {"all sound off", 0, AllSoundOff, false},
        {"system reset", 0, StatusSystemReset, false},
    };
    std::vector<float> left(Period), right(Period);
    float* out[2] = {left.data(), right.data()};
    for (const TCase& c : cases) {
        fluid_synth_system_reset(synth_->Synth);
        fluid_synth_all_sounds_off(synth_->Synth, -1); // the row before may have left notes hanging
        TSynthScheduler scheduler(synth_->Synth, Rate, Period, Period);
        scheduler.SetPitchMap(synth_->Map);
        int callback = 0;
        auto process = [&](int count) {
            for (int i = 0; i < count; ++i, ++callback)
                scheduler.Process(SteadyCallback(callback), Period, 0, nullptr, 2, out);
        };
        scheduler.PushNow(0xC0 | 16u << 8, SteadyCallback(0)); // drawbar organ
        process(10);
        ASSERT_EQ(fluid_synth_get_active_voice_count(synth_->Synth), 0) << c.Name;
        const int64_t now = SteadyCallback(callback) + 1'000'000;
        for (int key : {60, 64, 67})
            scheduler.Push(NoteOn(0, key, 100), now + c.NoteDueFromNowNs);
        if (c.SentAtOnce != NotHeld)
            scheduler.PushNow(c.SentAtOnce, now + 1'000'000);
        process(1);
        EXPECT_EQ(fluid_synth_get_active_voice_count(synth_->Synth), 0)
            << c.Name << ": the notes started before their due time";
        process(200); // two seconds: any release has ended
        if (c.Hangs)
            EXPECT_GT(fluid_synth_get_active_voice_count(synth_->Synth), 0) << c.Name;
        else
            EXPECT_EQ(fluid_synth_get_active_voice_count(synth_->Synth), 0) << c.Name << ": notes hang";
        EXPECT_EQ(scheduler.Stats().DroppedEvents, 0) << c.Name;
    }

    // Nothing queued: a note sent at once sounds in the next callback but one.
    fluid_synth_system_reset(synth_->Synth);
    fluid_synth_all_sounds_off(synth_->Synth, -1);
    TSynthScheduler scheduler(synth_->Synth, Rate, Period, Period);
    for (int i = 0; i < 10; ++i)
        scheduler.Process(SteadyCallback(i), Period, 0, nullptr, 2, out);
    scheduler.PushNow(NoteOn(0, 60, 100), SteadyCallback(10));
    scheduler.Process(SteadyCallback(10), Period, 0, nullptr, 2, out);
    scheduler.Process(SteadyCallback(11), Period, 0, nullptr, 2, out);
    EXPECT_GT(fluid_synth_get_active_voice_count(synth_->Synth), 0);
    fluid_synth_system_reset(synth_->Synth);
    fluid_synth_all_sounds_off(synth_->Synth, -1);
}

// The sound card's clock runs 120 ppm fast against the monotonic clock and
// the callbacks come up to 1 ms late at random: the clicks stay on the
// monotonic clock's grid to a frame, and none is late.
TEST_F(SynthScheduler, ClockDriftAndCallbackJitterNeitherDelayNorMoveClicks)
{
    TSynthScheduler scheduler(synth_->Synth, Rate, Period, Period);
    scheduler.SetPitchMap(synth_->Map);
    constexpr double Fast = 1.0 - 120e-6;
    constexpr int Clicks = 50;
    constexpr int64_t GapNs = 250'000'000;
    const int64_t firstDue = StartNs + 1'500'000'000; // after the anchor settles
    std::vector<TEvent> events;
    for (int i = 0; i < Clicks; ++i)
        events.push_back({NoteOn(DrumChannel, 42, 100), firstDue + i * GapNs});
    uint32_t seed = 12345;
    auto callbackNs = [&](int i) {
        seed = seed * 1664525u + 1013904223u;
        const int64_t late = static_cast<int64_t>(seed >> 8) % 1'000'000;
        return StartNs + llround(i * Fast * (1e9 * Period / Rate)) + late;
    };
    const int callbacks = static_cast<int>((1.5 + Clicks * 0.25 + 0.5) * Rate / Period);
    const std::vector<float> sound = Play(*synth_, scheduler, events, callbacks, callbackNs);
    EXPECT_EQ(scheduler.Stats().LateEvents, 0);

    // Frame f is heard at (f / Rate) * Fast seconds after the anchor; the
    // clicks' onsets must follow the due times on that clock.
    std::vector<double> residual;
    int64_t from = 0;
    for (int i = 0; i < Clicks; ++i) {
        const double dueFrame =
            static_cast<double>(events[static_cast<std::size_t>(i)].DueNs - firstDue) / 1e9 * Rate / Fast;
        from = static_cast<int64_t>(std::llround(dueFrame)) +
               static_cast<int64_t>(std::llround(static_cast<double>(firstDue - StartNs) / 1e9 * Rate)) - 200;
        std::vector<float> window(sound.begin() + from, sound.begin() + from + 6000);
        const int64_t onset = Onset(window, 0) + from;
        residual.push_back(static_cast<double>(onset) - dueFrame);
    }
    const auto [low, high] = std::minmax_element(residual.begin(), residual.end());
    // The anchor follows the drift in steps far below a frame per callback;
    // what is left (the earliest callbacks' spread, the sample's point
    // spacing) stays within a tenth of a millisecond.
    EXPECT_LE(*high - *low, 0.1e-3 * Rate) << "onsets wander by " << *high - *low << " frames";
}

// Reverb and chorus reach the output in callback mode: a note's tail rings
// on with them and ends with the note without them.
TEST(SynthSchedulerEffects, ReverbReachesTheOutput)
{
    TSynth synth(true);
    ASSERT_NE(synth.Synth, nullptr);
    auto tail = [&](bool reverb) {
        fluid_synth_reverb_on(synth.Synth, -1, reverb ? 1 : 0);
        TSynthScheduler scheduler(synth.Synth, Rate, Period, Period);
        const int64_t due = StartNs;
        const std::vector<TEvent> events = {{0x7F5BB9u, due}, // reverb send on the drum channel
                                            {NoteOn(DrumChannel, 37, 127), due}};
        const std::vector<float> sound = Play(synth, scheduler, events, 200, SteadyCallback);
        double sum = 0;
        for (std::size_t i = sound.size() - 48000; i < sound.size() - 24000; ++i)
            sum += std::fabs(sound[i]);
        return sum;
    };
    const double wet = tail(true);
    const double dry = tail(false);
    EXPECT_GT(wet, 100 * dry + 1e-3) << "wet " << wet << " dry " << dry;
}

} // namespace
