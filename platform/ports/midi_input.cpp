#include "midi_input.h"

#include <chrono>
#include <vector>

#include <unistd.h>

#include <RtMidi.h>

#include "engine/footswitch.h"
#include "jack_midi_port.h"

namespace {

constexpr const char* AlsaPortName = "in";
// How often the JACK ring is looked at: far below what a foot can tell.
constexpr auto JackPollInterval = std::chrono::milliseconds(2);

void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

void OnAlsaMessage(double, std::vector<unsigned char>* bytes, void* self)
{
    if (bytes == nullptr || bytes->size() < 2 || bytes->size() > 3)
        return;
    uint32_t message = (*bytes)[0] | (static_cast<uint32_t>((*bytes)[1]) << 8);
    if (bytes->size() == 3)
        message |= static_cast<uint32_t>((*bytes)[2]) << 16;
    static_cast<TMidiInput*>(self)->Deliver(message);
}

std::unique_ptr<RtMidiIn> OpenAlsaInput(TMidiInput* input)
{
    // Without a sequencer RtMidi prints ALSA's complaint and throws.
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        return nullptr;
    try {
        auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, JackClientName);
        in->setErrorCallback(IgnoreRtMidiError, nullptr);
        // System exclusive, timing and active sensing are never a pedal.
        in->ignoreTypes(true, true, true);
        in->setCallback(OnAlsaMessage, input);
        in->openVirtualPort(AlsaPortName);
        return in;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

TMidiInput::TMidiInput(THandler handler) : handler_(std::move(handler)) {}

TMidiInput::~TMidiInput() { Stop(); }

bool TMidiInput::Start()
{
    if (alsa_ || jackListening_)
        return true;
    alsa_ = OpenAlsaInput(this);
    jackListening_ = TJackMidiPort::Shared().StartListening();
    if (jackListening_) {
        stopping_ = false;
        jackThread_ = std::thread([this] { DrainJack(); });
    }
    return alsa_ != nullptr || jackListening_;
}

void TMidiInput::Stop()
{
    // RtMidi's destructor ends its reading thread and waits for it.
    alsa_.reset();
    if (!jackListening_)
        return;
    TJackMidiPort::Shared().StopListening();
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    jackThread_.join();
    // Messages left in the ring are stale by the next listener's time.
    uint32_t stale = 0;
    while (TJackMidiPort::Shared().TakeInput(stale)) {
    }
    jackListening_ = false;
}

void TMidiInput::Deliver(uint32_t message)
{
    if (IsTriggerMessage(message))
        handler_(message);
}

void TMidiInput::DrainJack()
{
    TJackMidiPort& port = TJackMidiPort::Shared();
    std::unique_lock<std::mutex> guard(lock_);
    while (!stopping_) {
        guard.unlock();
        for (uint32_t message = 0; port.TakeInput(message);)
            Deliver(message);
        guard.lock();
        wake_.wait_for(guard, JackPollInterval, [this] { return stopping_; });
    }
}
