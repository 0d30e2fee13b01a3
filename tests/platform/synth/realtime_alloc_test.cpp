// Nothing the audio callback or the timing thread does while the built-in
// synthesizer plays allocates: every allocation of the process goes through
// this test's malloc, which counts the ones made on a thread that the
// platform's real-time hook has named (the audio thread at its callbacks,
// the timing thread at its timed messages). Clicks, notes and program
// changes play through the real player on the real timing thread into a
// private PulseAudio server (scripts/with-pulseaudio.sh), the notifications
// go to the window's ring, and meanwhile the window thread transposes and
// the SoundFont is loaded again and swapped in. Built without sanitizers
// only: they bring their own malloc.
#include <QCoreApplication>
#include <QObject>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "engine/midi_message.h"
#include "engine/play_setup.h"
#include "engine/vop_player.h"
#include "qt/player_events.h"
#include "synth/fluid_output.h"
#include "synth/synth_scheduler.h"
#include "timing/real_timer_service.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long> audioAllocations{0}, timingAllocations{0};
std::atomic<long> audioCalls{0}, timingCalls{0};
// 0: a thread of no interest; 1: the audio thread; 2: the timing thread.
thread_local int threadKind = 0;

void Count()
{
    if (threadKind == 0 || !counting.load(std::memory_order_relaxed))
        return;
    (threadKind == 1 ? audioAllocations : timingAllocations).fetch_add(1, std::memory_order_relaxed);
    if (std::getenv("TRAP_ALLOC"))
        __builtin_trap();
}

void NameThread(TRealTimeThread thread)
{
    threadKind = thread == TRealTimeThread::kAudio ? 1 : 2;
    (thread == TRealTimeThread::kAudio ? audioCalls : timingCalls).fetch_add(1, std::memory_order_relaxed);
}

} // namespace

extern "C" {
void* malloc(std::size_t size)
{
    Count();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    Count();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size)
{
    Count();
    return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    Count();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : 12; // ENOMEM
}
void free(void* pointer) { __libc_free(pointer); }
}

namespace {

constexpr int ClickTicks = 24; // a sixteenth

void BuildExample(TVop_Player& player, int bars)
{
    auto example = std::make_unique<TExample>();
    example->Add(std::make_unique<TMIDIObject>(0, StatusProgramChange, 19, 0)); // organ
    for (int i = 0; i < bars * 16; ++i) {
        const int32_t at = i * ClickTicks;
        example->Add(std::make_unique<TMIDIObject>(at, StatusNoteOn | DrumChannel, i % 4 ? 42 : 36, 100));
        example->Add(std::make_unique<TMIDIObject>(at + ClickTicks / 2, StatusNoteOn | DrumChannel,
                                                   i % 4 ? 42 : 36, 0));
        if (i % 4 == 0) {
            example->Add(std::make_unique<TMIDIObject>(at, StatusNoteOn, 60 + i % 12, 90));
            example->Add(std::make_unique<TMIDIObject>(at + 3 * ClickTicks, StatusNoteOn, 60 + i % 12, 0));
        }
        if (i % 32 == 16)
            example->Add(std::make_unique<TMIDIObject>(at, StatusProgramChange, i % 64 ? 0 : 19, 0));
    }
    player.Examples.DeleteAll();
    player.Examples.Add(std::move(example));
}

int Fail(const std::string& what)
{
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("PULSE_SERVER"))
        return Fail("run under scripts/with-pulseaudio.sh");
    QCoreApplication app(argc, argv);
    QObject window;
    TQtPlayerNotify notify(&window);
    SetRealTimeHook(&NameThread);
    std::string error;
    if (!WarmUpBuiltInSynth({}, error))
        return Fail(error);
    TVop_Player player(TRealTimerService::Shared(), [](int32_t) {
        return std::unique_ptr<TMidiOutput>(std::make_unique<TFluidOutput>());
    });
    player.SetNotifyWindow(&notify);
    BuildExample(player, 8);
    player.OpenOutput();
    if (!player.OutputOpen)
        return Fail("the built-in synthesizer did not open: " + BuiltInSynthError());
    StartPlay(player, TPlaySetup{.Tempo = 120, .Endless = true});
    // The first beats may set up what lasts (thread-locals, the first log
    // line): counted from the second second on.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    QCoreApplication::processEvents();
    counting.store(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int transposes = 0, reloads = 0;
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(); // the window drains the notifications
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (++transposes % 10 == 0)
            player.SetTranspose(transposes % 20 ? 2 : -2);
        if (transposes == 40 && ReloadBuiltInSynthSoundFont(error))
            ++reloads;
    }
    counting.store(false);
    player.Stop();
    std::printf(
        "audio thread: %ld callbacks, %ld allocations; timing thread: %ld timed messages, %ld allocations; "
        "%d transpositions, %d SoundFont reloads, %lld notifications lost\n",
        audioCalls.load(), audioAllocations.load(), timingCalls.load(), timingAllocations.load(),
        transposes / 10, reloads, static_cast<long long>(notify.Lost()));
    if (audioCalls.load() < 100 || timingCalls.load() < 50)
        return Fail("the threads did not run as they should");
    if (reloads != 1)
        return Fail("the SoundFont did not load again: " + error);
    if (audioAllocations.load() != 0 || timingAllocations.load() != 0)
        return Fail("the real-time threads allocated");
    std::printf("no allocation on the audio thread or the timing thread\n");
    std::fflush(stdout);
    std::_Exit(0); // the synthesizer's stream plays on into static destructors otherwise
}
