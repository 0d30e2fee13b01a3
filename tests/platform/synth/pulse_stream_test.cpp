// The stream to a sound server and the built-in synthesizer played through
// it, against a private PulseAudio server with a null sink
// (scripts/with-pulseaudio.sh starts it): what is rendered reaches the
// sink, channel by channel, and a note sent to the synthesizer is heard.
#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/midi_message.h"
#include "ports/sound_server.h"
#include "synth/fluid_output.h"
#include "synth/pulse_stream.h"
#include "timing/real_timer_service.h"

namespace {

constexpr int Rate = 48000;
constexpr int Period = 512;

bool HaveServer() { return std::getenv("PULSE_SERVER") != nullptr; }

// Records the null sink's monitor for `seconds`, both channels.
struct TRecording {
    std::vector<float> Left, Right;

    double Rms(const std::vector<float>& x) const
    {
        double sum = 0;
        for (float v : x)
            sum += static_cast<double>(v) * v;
        return x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
    }
};

TRecording Record(double seconds)
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, Rate, 2};
    int error = 0;
    pa_simple* in = pa_simple_new(nullptr, "pulse_stream_test", PA_STREAM_RECORD, "tikarem_test.monitor",
                                  "monitor", &spec, nullptr, nullptr, &error);
    TRecording recording;
    if (!in) {
        ADD_FAILURE() << "cannot record the monitor: " << pa_strerror(error);
        return recording;
    }
    std::vector<float> chunk(2 * 480);
    for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
        if (pa_simple_read(in, chunk.data(), chunk.size() * sizeof(float), &error) < 0)
            break;
        for (std::size_t f = 0; f < chunk.size(); f += 2) {
            recording.Left.push_back(chunk[f]);
            recording.Right.push_back(chunk[f + 1]);
        }
    }
    pa_simple_free(in);
    return recording;
}

struct TSine {
    std::atomic<int> Calls{0};
    std::atomic<bool> WrongSize{false};
    std::atomic<bool> TimeWentBack{false};
    int64_t LastNs = 0;
    double Phase = 0;
};

void RenderSine(void* user, int64_t nowNs, int frames, float* left, float* right)
{
    auto* sine = static_cast<TSine*>(user);
    if (frames != Period)
        sine->WrongSize.store(true);
    if (nowNs < sine->LastNs)
        sine->TimeWentBack.store(true);
    sine->LastNs = nowNs;
    for (int i = 0; i < frames; ++i) {
        left[i] = 0.5f * static_cast<float>(std::sin(sine->Phase));
        right[i] = 0.0f;
        sine->Phase += 2 * M_PI * 1000.0 / Rate;
    }
    sine->Calls.fetch_add(1);
}

TPulseStream::TConfig Config()
{
    TPulseStream::TConfig config;
    config.SampleRate = Rate;
    config.PeriodFrames = Period;
    config.Periods = 4;
    return config;
}

class PulseStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveServer())
            GTEST_SKIP() << "needs a sound server: run under scripts/with-pulseaudio.sh";
    }
};

TEST_F(PulseStream, WhatIsRenderedReachesTheSinkAPeriodAtATime)
{
    TSine sine;
    TPulseStream stream;
    std::string error;
    ASSERT_TRUE(stream.Start(Config(), RenderSine, &sine, error)) << error;
    EXPECT_TRUE(stream.Running());
    const TRecording recording = Record(1.0);
    stream.Stop();
    EXPECT_FALSE(stream.Running());
    EXPECT_GT(sine.Calls.load(), 40); // about 94 periods a second
    EXPECT_FALSE(sine.WrongSize.load());
    EXPECT_FALSE(sine.TimeWentBack.load());
    EXPECT_GT(recording.Rms(recording.Left), 0.2);
    EXPECT_LT(recording.Rms(recording.Right), 1e-3);
}

TEST_F(PulseStream, StopsAndStartsAgain)
{
    TSine sine;
    TPulseStream stream;
    std::string error;
    ASSERT_TRUE(stream.Start(Config(), RenderSine, &sine, error)) << error;
    stream.Stop();
    stream.Stop(); // a second Stop does nothing
    const int calls = sine.Calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sine.Calls.load(), calls) << "rendered after Stop";
    ASSERT_TRUE(stream.Start(Config(), RenderSine, &sine, error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GT(sine.Calls.load(), calls);
}

TEST_F(PulseStream, SaysSoWhenNoServerAnswers)
{
    const std::string server = std::getenv("PULSE_SERVER");
    setenv("PULSE_SERVER", "unix:/nonexistent/tikarem-no-server", 1);
    TSine sine;
    TPulseStream stream;
    std::string error;
    const int64_t before = MonotonicNowNs();
    EXPECT_FALSE(stream.Start(Config(), RenderSine, &sine, error));
    setenv("PULSE_SERVER", server.c_str(), 1);
    EXPECT_NE(error.find("no sound server answered"), std::string::npos) << error;
    EXPECT_LT(MonotonicNowNs() - before, 3'000'000'000);
    EXPECT_FALSE(stream.Running());
    EXPECT_EQ(sine.Calls.load(), 0);
}

// The built-in synthesizer plays through this stream when a server answers,
// from the moment it is loaded, and a note sent to it is heard.
TEST_F(PulseStream, TheBuiltInSynthesizerPlaysThroughIt)
{
    std::string error;
    ASSERT_TRUE(WarmUpBuiltInSynth({}, error)) << error;
    EXPECT_EQ(BuiltInSynthDriverName(), "pulseaudio");
    const TBuiltInSynthTiming timing = BuiltInSynthTiming();
    EXPECT_EQ(timing.SampleRate, Rate);
    // Lead: a period and a block rendered ahead, a margin, and the half of
    // the stream's latency before a request's frames are heard.
    const int64_t periodNs = 1'000'000'000LL * Period / Rate;
    EXPECT_NEAR(static_cast<double>(timing.LeadNs),
                static_cast<double>(3 * periodNs + 2'000'000 + periodNs / 8), 1e5);

    TFluidOutput output;
    ASSERT_TRUE(output.Open()) << BuiltInSynthError();
    std::thread note([&output] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const uint32_t noteOn = (StatusNoteOn | DrumChannel) | 38u << 8 | 127u << 16;
        output.SendShortAt(noteOn, MonotonicNowNs());
    });
    const TRecording recording = Record(0.8);
    note.join();
    output.Close();
    EXPECT_GT(recording.Rms(recording.Left) + recording.Rms(recording.Right), 1e-3)
        << "the note was not heard";
}

// Asks scripts/with-pulseaudio.sh to kill its server (SIGUSR1) or to start it
// again (SIGUSR2).
void SignalServerScript(int signal)
{
    const char* script = std::getenv("TIKAREM_PULSE_SCRIPT_PID");
    ASSERT_NE(script, nullptr) << "run under scripts/with-pulseaudio.sh";
    ASSERT_EQ(::kill(static_cast<pid_t>(std::atoi(script)), signal), 0);
}

template <class TDone>
bool WaitFor(TDone done, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool ServerAnswers() { return SoundServerSampleRate(500) > 0; }

// The server killed during play and started again: the stream ends with it
// (no stream left counting as running on a dead connection), and sound comes
// back, at the next Start and, while nothing is started, by itself within
// a few seconds; a note played then reaches the new server's sink.
TEST_F(PulseStream, SoundComesBackAfterTheServerIsKilledAndStartedAgain)
{
    TSine sine;
    TPulseStream stream;
    std::string error;
    ASSERT_TRUE(stream.Start(Config(), RenderSine, &sine, error)) << error;
    ASSERT_TRUE(WarmUpBuiltInSynth({}, error)) << error;
    TFluidOutput output;
    ASSERT_TRUE(output.Open()) << BuiltInSynthError();
    ASSERT_TRUE(BuiltInSynthSounding());

    const uint32_t noteOn = (StatusNoteOn | DrumChannel) | 38u << 8 | 127u << 16;
    const struct {
        const char* Name;
        bool StartAgain; // else left idle
    } cases[] = {{"the next Start", true}, {"idle", false}};
    for (const auto& c : cases) {
        SignalServerScript(SIGUSR1);
        EXPECT_TRUE(WaitFor([&] { return !BuiltInSynthSounding(); }, 5)) << c.Name << ": the stream goes on";
        EXPECT_TRUE(WaitFor([&] { return !stream.Running(); }, 5)) << c.Name;
        output.Close();
        SignalServerScript(SIGUSR2);
        ASSERT_TRUE(WaitFor(ServerAnswers, 10)) << c.Name << ": the server did not start again";
        if (c.StartAgain) {
            ASSERT_TRUE(output.Open()) << c.Name << ": " << BuiltInSynthError();
            EXPECT_TRUE(BuiltInSynthSounding()) << c.Name;
        } else {
            EXPECT_TRUE(WaitFor(BuiltInSynthSounding, 10)) << c.Name << ": no retry while idle";
            ASSERT_TRUE(output.Open()) << c.Name << ": " << BuiltInSynthError();
        }
        EXPECT_EQ(BuiltInSynthDriverName(), "pulseaudio") << c.Name;
        std::thread note([&output, noteOn] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            output.SendShortAt(noteOn, MonotonicNowNs());
        });
        const TRecording recording = Record(0.8);
        note.join();
        EXPECT_GT(recording.Rms(recording.Left) + recording.Rms(recording.Right), 1e-3)
            << c.Name << ": the new server's sink did not sound";
    }
    output.Close();
}

} // namespace
