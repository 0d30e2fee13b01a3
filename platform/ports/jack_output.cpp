#include "jack_output.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/midi_message.h"
#include "sound_server.h"
#include "timing/real_timer_service.h"

namespace {

// The lead's margin (callback_clock.h): the timing thread's lateness that a
// message may have and still reach its cycle.
constexpr int64_t LeadMarginNs = 3'000'000;
// How many cycles a newly opened output waits for when nothing is known about
// the server's frames yet, and how long at most.
constexpr uint64_t WarmUpCycles = 8;
constexpr int64_t WarmUpLimitNs = 100'000'000;
// How long Close waits for the queued messages beyond the lead and a few
// periods, when the server stalls.
constexpr int64_t CloseSlackNs = 250'000'000;

std::atomic<TJackShutdownHook> shutdownHook{nullptr};

// Marks a queued message as the clock lane's, for Tikarem:clock: short
// messages use the lower three bytes only.
constexpr uint32_t ClockLaneFlag = 0x8000'0000u;

// For a look at the server only: a name apart, so that it never takes the
// name of the own port's client.
jack_client_t* OpenClient() { return OpenJackClient("Tikarem-query"); }

// What the last output learnt about the server's frames, for the next one:
// the program opens its output at every Start, and a line fitted over
// seconds is better than one fitted over the first few cycles. A server
// started anew in between is noticed at the first cycle (callback_clock.h).
std::mutex clockLock;
TCallbackClock lastClock;

TCallbackClock StartingClock(uint32_t sampleRate)
{
    std::lock_guard<std::mutex> guard(clockLock);
    const auto rate = static_cast<int>(sampleRate);
    return lastClock.Valid() && lastClock.SampleRate() == rate ? lastClock : TCallbackClock(rate);
}

void KeepClock(const TCallbackClock& clock)
{
    if (!clock.Valid())
        return;
    std::lock_guard<std::mutex> guard(clockLock);
    lastClock = clock;
}

} // namespace

bool JackServerRunning()
{
    jack_client_t* client = OpenClient();
    if (client == nullptr)
        return false;
    CloseJackClient(client);
    return true;
}

std::vector<std::string> ListJackMidiPorts()
{
    std::vector<std::string> names;
    jack_client_t* client = OpenClient();
    if (client == nullptr)
        return names;
    if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
        for (const char** p = ports; *p != nullptr; ++p)
            names.emplace_back(*p);
        jack_free(ports);
    }
    CloseJackClient(client);
    return names;
}

std::string PipeWireSocketPath(const std::function<const char*(const char*)>& environment, unsigned int uid)
{
    for (const char* variable : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR"}) {
        const char* dir = environment(variable);
        if (dir != nullptr && *dir != '\0')
            return std::string(dir) + "/pipewire-0";
    }
    return "/run/user/" + std::to_string(uid) + "/pipewire-0";
}

bool PipeWireRunning()
{
    std::error_code ec;
    return std::filesystem::exists(
        PipeWireSocketPath([](const char* name) { return std::getenv(name); }, getuid()), ec);
}

void SetJackShutdownHook(TJackShutdownHook hook) { shutdownHook.store(hook); }

int64_t JackLeadNs(uint32_t periodFrames, uint32_t sampleRate)
{
    return CallbackLeadNs(static_cast<int>(periodFrames), 0, static_cast<int>(sampleRate), LeadMarginNs);
}

TJackOutput::TJackOutput(std::string portName, TJackOwnPort attachTo)
    : portName_(std::move(portName)), attachTo_(attachTo), queue_(QueueCapacity)
{
}

class TJackOutput::TClockLane final : public TMidiOutput {
public:
    explicit TClockLane(TJackOutput& owner) : owner_(owner) {}
    bool Open() override
    {
        open_ = owner_.IsOpen() && !TJackMidiPort::Shared().PortName(TJackOwnPort::Clock).empty();
        return open_;
    }
    void SendShort(uint32_t message) override
    {
        if (open_)
            owner_.Enqueue(message | ClockLaneFlag, std::nullopt);
    }
    void SendShortAt(uint32_t message, int64_t dueNs) override
    {
        if (open_)
            owner_.SendAt(message | ClockLaneFlag, dueNs);
    }
    bool Reset() override { return true; } // the clock sounds no note
    bool Close() override
    {
        open_ = false;
        return true;
    }
    bool IsOpen() const override { return open_; }
    const TOutputClock* Clock() const override { return owner_.Clock(); }

private:
    TJackOutput& owner_;
    std::atomic<bool> open_{false};
};

std::unique_ptr<TMidiOutput> TJackOutput::ClockLane() { return std::make_unique<TClockLane>(*this); }

TJackOutput::~TJackOutput() { Close(); }

bool TJackOutput::Open()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (attached_)
        return true;
    if (portName_.empty())
        return false;
    TJackMidiPort& port = TJackMidiPort::Shared();
    if (!port.Ensure())
        return false;
    if (attachTo_ == TJackOwnPort::Clock && port.PortName(TJackOwnPort::Clock).empty())
        return false;
    ring_.Clear();
    queue_.Clear();
    queued_ = 0;
    latestDueNs_ = INT64_MIN;
    settled_ = 0;
    cycles_ = 0;
    late_ = 0;
    lost_ = 0;
    serverGone_ = false;
    overran_ = false;
    sampleRate_ = port.SampleRate();
    periodFrames_ = port.PeriodFrames();
    clock_ = StartingClock(sampleRate_);
    timeline_.Publish(clock_, JackLeadNs(periodFrames_, sampleRate_));
    restartsBefore_ = clock_.Jumps();
    clockRestarts_ = 0;
    const bool knownClock = clock_.Current(MonotonicNowNs()); // read before the callback runs
    if (attachTo_ == TJackOwnPort::Out && !port.Choose(portName_)) {
        sampleRate_ = 0;
        periodFrames_ = 0;
        return false;
    }
    attached_ = true;
    port.Attach(this, attachTo_);
    // A clock that starts from nothing (or from long ago) places the first
    // messages by the earliest of a few cycles rather than by the first alone.
    if (!knownClock) {
        const int64_t deadline = MonotonicNowNs() + WarmUpLimitNs;
        while (cycles_.load() < WarmUpCycles && !serverGone_.load() && MonotonicNowNs() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool TJackOutput::Enqueue(uint32_t message, std::optional<int64_t> dueNs)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!attached_ || serverGone_.load())
        return false;
    int64_t due = dueNs.value_or(0);
    if (!dueNs) {
        // The first frame it still makes, yet never before a message queued
        // already: the frames' line may have moved a little since that one's
        // wake, and a reset must not come before the notes it silences.
        due = std::max(timeline_.EarliestAt(MonotonicNowNs()), latestDueNs_);
    }
    if (!ring_.Push({due, message})) {
        lost_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    latestDueNs_ = std::max(latestDueNs_, due);
    ++queued_;
    return true;
}

void TJackOutput::SendShort(uint32_t message) { Enqueue(message, std::nullopt); }

void TJackOutput::SendShortAt(uint32_t message, int64_t dueNs) { SendAt(message, dueNs); }

void TJackOutput::SendAt(uint32_t message, int64_t dueNs)
{
    const bool far = FarFromNow(dueNs, timeline_.EarliestAt(MonotonicNowNs()));
    Enqueue(message, far ? std::nullopt : std::optional<int64_t>(dueNs));
}

bool TJackOutput::Reset()
{
    if (!IsOpen())
        return false;
    // A follower of the clock port has no notes to silence.
    if (serverGone_.load() || attachTo_ == TJackOwnPort::Clock)
        return true;
    bool ok = true;
    for (const TChannelControl& control : ResetSequence())
        ok = Enqueue(control.Message(), std::nullopt) && ok;
    return ok;
}

bool TJackOutput::Close()
{
    uint64_t target = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!attached_)
            return true;
        target = queued_;
    }
    // Sends that come meanwhile are still queued; only those queued so far
    // are waited for.
    const uint32_t rate = sampleRate_.load();
    const int64_t periodNs = rate > 0 ? int64_t{periodFrames_.load()} * 1'000'000'000 / rate : 0;
    const int64_t deadline =
        MonotonicNowNs() + JackLeadNs(periodFrames_.load(), rate) + 4 * periodNs + CloseSlackNs;
    uint64_t settledInCycle = 0; // cycles_ when the last one was written
    bool settled = false;
    while (!serverGone_.load() && MonotonicNowNs() < deadline) {
        const uint64_t cycles = cycles_.load();
        if (!settled && settled_.load() >= target) {
            settled = true;
            settledInCycle = cycles;
        }
        // One more cycle has begun: the one that wrote the last message has
        // passed its buffer on.
        if (settled && cycles > settledInCycle)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::lock_guard<std::mutex> guard(lock_);
    return CloseClient();
}

bool TJackOutput::CloseClient()
{
    if (!attached_)
        return true;
    TJackMidiPort::Shared().Detach(this, attachTo_);
    if (!serverGone_.load())
        KeepClock(clock_);
    attached_ = false;
    ring_.Clear();
    queue_.Clear();
    sampleRate_ = 0;
    periodFrames_ = 0;
    return true;
}

bool TJackOutput::IsOpen() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return attached_;
}

const TOutputClock* TJackOutput::Clock() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return attached_ ? &timeline_ : nullptr;
}

void TJackOutput::ServerShutdown(const char* reason)
{
    // Once per output, however often the library tells.
    if (serverGone_.exchange(true))
        return;
    if (TJackShutdownHook hook = shutdownHook.load())
        hook(reason);
}

void TJackOutput::ServerOverran()
{
    // Told on a thread of the library's, which may not be the process
    // callback's: passed on through a flag.
    overran_.store(true);
}

void TJackOutput::RunCycle(jack_client_t* client, const TJackCycleBuffers& buffers, uint32_t frames)
{
    // First of all, so that it is as close to the cycle's start as can be.
    const int64_t nowNs = MonotonicNowNs();
    if (overran_.exchange(false))
        clock_.Overran();
    auto write = [&buffers](uint32_t frame, uint32_t queued) {
        void* buffer = (queued & ClockLaneFlag) != 0 ? buffers.Clock : buffers.Main;
        if (buffer == nullptr)
            return true; // its port is not registered (the clock port unwanted meanwhile): dropped
        uint8_t bytes[3];
        const int size = PackShortMessage(queued & ~ClockLaneFlag, bytes);
        if (size == 0)
            return true; // nothing to send: passed over
        return jack_midi_event_write(buffer, frame, bytes, static_cast<std::size_t>(size)) == 0;
    };
    const TFrameCycle cycle =
        RunFrameCycle(clock_, timeline_, queue_, ring_, jack_last_frame_time(client), nowNs, frames,
                      JackLeadNs(frames, static_cast<uint32_t>(clock_.SampleRate())), write);
    clockRestarts_.store(clock_.Jumps() - restartsBefore_, std::memory_order_relaxed);
    if (cycle.Lost > 0)
        lost_.fetch_add(cycle.Lost, std::memory_order_relaxed);
    if (cycle.Late > 0)
        late_.fetch_add(cycle.Late, std::memory_order_relaxed);
    settled_.fetch_add(cycle.Written + cycle.Lost, std::memory_order_release);
    cycles_.fetch_add(1, std::memory_order_release);
}
