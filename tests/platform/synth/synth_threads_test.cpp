// The built-in synthesizer's threads at once, as the program runs them: the
// audio callback renders and is the only one to touch the live synthesizer;
// the timing thread queues timed notes; the window thread sends at once,
// silences, reads FluidSynth's last log line (which the audio thread keeps
// writing: these synthesizers have no SoundFont, so every note-on logs a
// missing preset) and swaps in a new synthesizer between two periods, as a
// SoundFont change does. Run under ThreadSanitizer too: no race, no message
// lost, every synthesizer handed over is taken and given back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "engine/midi_message.h"
#include "synth/fluid_common.h"
#include "synth/synth_scheduler.h"

namespace {

constexpr int Rate = 48000;
constexpr int Period = 512;
constexpr int Callbacks = 1500;

int64_t CallbackNs(int i) { return 1'000'000'000 + int64_t{i} * 1'000'000'000 * Period / Rate; }

TEST(SynthThreads, WindowCallsAgainstTheAudioCallback)
{
    fluid_settings_t* settings = NewTikaremFluidSettings(Rate);
    ASSERT_NE(settings, nullptr);
    fluid_synth_t* first = new_fluid_synth(settings);
    ASSERT_NE(first, nullptr);
    TSynthScheduler scheduler(first, Rate, Period, Period);

    std::atomic<int> callback{0};
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> left(Period), right(Period);
        float* out[2] = {left.data(), right.data()};
        for (int i = 0; i < Callbacks; ++i) {
            scheduler.Process(CallbackNs(i), Period, 0, nullptr, 2, out);
            callback.store(i + 1, std::memory_order_release);
            std::this_thread::yield();
        }
        done.store(true);
    });
    std::thread timing([&] {
        int pushed = 0;
        while (!done.load()) {
            const int at = callback.load(std::memory_order_acquire);
            const uint32_t key = 36 + static_cast<uint32_t>(pushed % 40);
            const uint32_t velocity = pushed % 2 ? 0 : 100;
            if (scheduler.Push((StatusNoteOn | DrumChannel) | key << 8 | velocity << 16, CallbackNs(at)))
                ++pushed;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    // The window thread. It hands over the next synthesizer once the one
    // before has been given back, as the engine does.
    int offered = 0, released = 0, logLines = 0;
    std::set<fluid_synth_t*> alive{first};
    while (!done.load()) {
        const int at = callback.load(std::memory_order_acquire);
        scheduler.PushNow(0xB0 | 123u << 8, CallbackNs(at)); // all notes off, as a transposition sends
        scheduler.PushNow(StatusProgramChange | 5u << 8, CallbackNs(at));
        if (at % 97 == 0)
            scheduler.RequestSilence();
        logLines += LastFluidError().empty() ? 0 : 1;
        if (at >= (offered + 1) * 60 && offered == released && offered < 20) {
            fluid_synth_t* next = new_fluid_synth(settings);
            EXPECT_TRUE(scheduler.OfferSynth(next, nullptr));
            alive.insert(next);
            ++offered;
        }
        if (fluid_synth_t* old = scheduler.TakeReleasedSynth()) {
            EXPECT_EQ(alive.erase(old), 1u) << "given back twice, or never handed over";
            delete_fluid_synth(old);
            ++released;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    audio.join();
    timing.join();
    if (fluid_synth_t* old = scheduler.TakeReleasedSynth()) {
        EXPECT_EQ(alive.erase(old), 1u);
        delete_fluid_synth(old);
        ++released;
    }

    EXPECT_GT(offered, 3);
    // Each one handed over was taken and the one before given back, but
    // for the last, which may still wait for a quiet moment.
    EXPECT_GE(released, offered - 1);
    EXPECT_EQ(scheduler.Stats().DroppedEvents, 0);
    EXPECT_EQ(scheduler.Stats().Callbacks, Callbacks);
    EXPECT_GT(logLines, 0) << "the audio thread's log lines were not read";
    // Left: the one rendered from now, and one handed over too late to be
    // taken.
    EXPECT_LE(alive.size(), 2u);
    for (fluid_synth_t* synth : alive)
        delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}

} // namespace
