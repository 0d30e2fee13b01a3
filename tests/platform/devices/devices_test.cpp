#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "devices/midi_devices.h"
#include "devices/system_player.h"
#include "synth/fluid_output.h"
#include "synth/soundfont.h"

namespace {

void ExpectClosedOutputIsHarmless(TMidiOutput& out)
{
    EXPECT_FALSE(out.IsOpen());
    out.SendShort(0x7F3C90u); // lost, without a crash
    EXPECT_FALSE(out.Reset());
    EXPECT_TRUE(out.Close());
    EXPECT_FALSE(out.IsOpen());
}

TEST(Devices, ListingPortsNeverThrows)
{
    std::vector<std::string> names;
    ASSERT_NO_THROW(names = MidiOutputNames());
    for (const std::string& name : names)
        EXPECT_FALSE(name.empty());
    // Listing twice gives the same ports on a machine at rest.
    EXPECT_EQ(MidiOutputNames(), names);
}

TEST(Devices, UnknownDevicesFailToOpen)
{
    const auto count = static_cast<int32_t>(MidiOutputNames().size());
    for (int32_t device : {count, count + 1, 1 << 30, -2, -1000}) {
        std::unique_ptr<TMidiOutput> out;
        ASSERT_NO_THROW(out = CreateMidiOutput(device));
        ASSERT_NE(out, nullptr) << device;
        EXPECT_FALSE(out->Open()) << device;
        ExpectClosedOutputIsHarmless(*out);
    }
}

// Without a sound card the built-in synthesizer does not open; with one it
// does. Either way it must come back at once and behave.
TEST(Devices, BuiltInSynthOpensOrFailsCleanly)
{
    std::unique_ptr<TMidiOutput> out = CreateMidiOutput(BuiltInSynthDevice);
    ASSERT_NE(out, nullptr);
    ExpectClosedOutputIsHarmless(*out);

    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const bool opened = out->Open();
        const auto took = std::chrono::steady_clock::now() - start;
        std::printf("built-in synth open #%d: %s in %.1f ms%s%s\n", round + 1, opened ? "opened" : "failed",
                    std::chrono::duration<double, std::milli>(took).count(), opened ? ", driver " : ", ",
                    opened ? BuiltInSynthDriverName().c_str() : BuiltInSynthError().c_str());
        EXPECT_EQ(out->IsOpen(), opened);
        if (opened) {
            EXPECT_FALSE(BuiltInSynthDriverName().empty());
            EXPECT_TRUE(out->Open()); // a second open of an open output
            out->SendShort(0x7F3C90u);
            out->SendShort(0x0030C0u);
            EXPECT_TRUE(out->Reset());
        } else {
            EXPECT_FALSE(BuiltInSynthError().empty());
        }
        EXPECT_TRUE(out->Close());
        ExpectClosedOutputIsHarmless(*out);
    }
}

// The warm-up loads the SoundFont it is given (the saved choice), in place
// of whatever was loaded, so the first Start finds it there; "" is the
// machine's General MIDI one.
TEST(Devices, WarmUpLoadsTheSynthesizerWithTheChosenSoundFont)
{
    const std::string general = FindGeneralMidiSoundFont();
    ASSERT_FALSE(general.empty()) << "a SoundFont is installed with the program's dependencies";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tikarem-warmup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string chosen = (folder / "Chosen.sf2").string();
    std::filesystem::copy_file(general, chosen, std::filesystem::copy_options::overwrite_existing);
    const struct {
        std::string Choice, Loaded;
    } cases[] = {{chosen, chosen}, {"", general}, {chosen, chosen}, {chosen, chosen}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(WarmUpBuiltInSynth(c.Choice, error)) << c.Choice << ": " << error;
        EXPECT_EQ(BuiltInSynthSoundFont(), c.Loaded) << "asked for '" << c.Choice << "'";
        EXPECT_EQ(BuiltInSynthSoundFontError(), "");
    }
    std::filesystem::remove_all(folder);
}

// FluidSynth loads SoundFonts on OpenMP threads, which ThreadSanitizer cannot
// see into; so this test stays out of the sanitizer's set.
// The built-in synthesizer and an unknown port take sends from two threads,
// whether or not they opened.
TEST(Devices, TwoThreadsSendingToTheRealOutputs)
{
    for (int32_t device : {BuiltInSynthDevice, 1000}) {
        std::unique_ptr<TMidiOutput> out = CreateMidiOutput(device);
        ASSERT_NE(out, nullptr);
        const bool opened = out->Open();
        auto sender = [&out](uint32_t channel) {
            for (uint32_t i = 0; i < 500; ++i) {
                out->SendShort(0x90u | channel | 60u << 8 | 100u << 16);
                out->SendShort(0x80u | channel | 60u << 8);
            }
        };
        std::thread timing(sender, 0u);
        std::thread window(sender, 1u);
        timing.join();
        window.join();
        EXPECT_EQ(out->Reset(), opened);
        EXPECT_TRUE(out->Close());
        EXPECT_FALSE(out->IsOpen());
    }
}

// What the program's player is made with: the system's outputs by device
// number, and one shared timing thread that runs the callbacks.
TEST(Devices, TheSystemWiringGivesTheSystemOutputsAndOneTimingThread)
{
    const TOutputFactory factory = SystemOutputFactory();
    const std::unique_ptr<TMidiOutput> synth = factory(BuiltInSynthDevice);
    EXPECT_NE(dynamic_cast<TFluidOutput*>(synth.get()), nullptr);
    const std::unique_ptr<TMidiOutput> port = factory(1 << 30);
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(port->Open());

    TTimerService& timers = SystemTimers();
    EXPECT_EQ(&timers, &SystemTimers());
    std::atomic<bool> fired{false};
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> onCaller{false};
    struct TCtx {
        std::atomic<bool>* Fired;
        std::atomic<bool>* OnCaller;
        std::thread::id Caller;
    } ctx{&fired, &onCaller, caller};
    auto callback = [](uint32_t, void* user) {
        auto* c = static_cast<TCtx*>(user);
        c->OnCaller->store(std::this_thread::get_id() == c->Caller);
        c->Fired->store(true);
    };
    const uint32_t id = timers.SetEvent(1, callback, &ctx);
    ASSERT_NE(id, 0u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fired.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timers.KillEvent(id); // the context lives on this stack
    EXPECT_TRUE(fired.load());
    EXPECT_FALSE(onCaller.load());
}

} // namespace
