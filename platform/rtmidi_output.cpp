/*
 * Lists the machine's MIDI output ports through RtMidi, ALSA's first and then JACK's, and opens
 * one of them. An API is probed only when RtMidi was built with it and its system side looks
 * present. Every RtMidi call is wrapped so that its exceptions become false or an empty result.
 * TRtMidiOutput remembers a port by name and looks that name up again in a fresh list at Open. Its
 * mutex orders Open, the sends, Reset and Close against each other.
 */
#include "rtmidi_output.h"

#include <exception>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include <RtMidi.h>

#include "midi_message.h"

namespace {

constexpr const char* ClientName = "Tikarem";

// RtMidi reports warnings through this callback instead of printing them.
void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

bool AlsaSequencerPresent()
{
    // Without it RtMidi's constructor prints ALSA's complaint and throws.
    return access("/dev/snd/seq", R_OK | W_OK) == 0;
}

// RtMidi's JACK client prints a warning and leaks its buffers at every
// attempt to reach a server that is not there, so it is asked only when a
// server's socket is to be seen: JACK's own in /dev/shm, or PipeWire's, which
// serves JACK clients too.
bool JackServerVisible()
{
    std::error_code ec;
    // The error_code overloads make a missing or unreadable /dev/shm end the loop instead of
    // throwing. rfind with position 0 is a prefix test.
    for (std::filesystem::directory_iterator it("/dev/shm", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("jack_", 0) == 0 && it->is_socket(ec))
            return true;
    const std::string pipewire = "/run/user/" + std::to_string(getuid()) + "/pipewire-0";
    // Per-user socket path; a failed check reports false through ec.
    return std::filesystem::exists(pipewire, ec);
}

std::unique_ptr<RtMidiOut> NewRtMidiOut(RtMidi::Api api)
{
    try {
        auto out = std::make_unique<RtMidiOut>(api, ClientName);
        // Set after construction, so the constructor's own failures still throw and land in the
        // catch below.
        out->setErrorCallback(IgnoreRtMidiError, nullptr);
        return out;
    } catch (...) {
        return nullptr;
    }
}

void AddPorts(RtMidiOut* out, RtMidi::Api api, TRtMidiPortList& list)
{
    if (!out)
        return;
    try {
        const unsigned int count = out->getPortCount();
        for (unsigned int i = 0; i < count; ++i) {
            std::string name = out->getPortName(i);
            // Skipping before either push keeps Names and Ports parallel; a throw part way through
            // keeps the ports already added.
            if (name.empty())
                continue;
            list.Names.push_back(std::move(name));
            list.Ports.push_back({static_cast<int>(api), i});
        }
    } catch (...) {
    }
}

} // namespace

TRtMidiPortList ListRtMidiOutputs()
{
    TRtMidiPortList list;
    std::vector<RtMidi::Api> apis;
    try {
        RtMidi::getCompiledApi(apis);
    } catch (...) {
        return list;
    }
    auto compiled = [&apis](RtMidi::Api api) {
        for (RtMidi::Api a : apis)
            if (a == api)
                return true;
        return false;
    };
    if (compiled(RtMidi::LINUX_ALSA) && AlsaSequencerPresent())
        AddPorts(NewRtMidiOut(RtMidi::LINUX_ALSA).get(), RtMidi::LINUX_ALSA, list);
    if (compiled(RtMidi::UNIX_JACK) && JackServerVisible())
        AddPorts(NewRtMidiOut(RtMidi::UNIX_JACK).get(), RtMidi::UNIX_JACK, list);
    return list;
}

TRtMidiOutput::TRtMidiOutput(int32_t deviceId)
{
    if (deviceId < 0)
        return;
    TRtMidiPortList list = ListRtMidiOutputs();
    // A negative or out-of-range id leaves portName_ empty, so every later Open returns false.
    if (static_cast<std::size_t>(deviceId) < list.Names.size())
        portName_ = list.Names[static_cast<std::size_t>(deviceId)];
}

TRtMidiOutput::~TRtMidiOutput() { Close(); }

bool TRtMidiOutput::Open()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (out_)
        return true;
    if (portName_.empty())
        return false;
    TRtMidiPortList list = ListRtMidiOutputs();
    // The first port with a matching name is used; if it fails to open, later ones with the same
    // name are not tried.
    for (std::size_t i = 0; i < list.Names.size(); ++i) {
        if (list.Names[i] != portName_)
            continue;
        std::unique_ptr<RtMidiOut> out = NewRtMidiOut(static_cast<RtMidi::Api>(list.Ports[i].Api));
        if (!out)
            return false;
        try {
            out->openPort(list.Ports[i].Index, "Tikarem Output");
            if (!out->isPortOpen())
                return false;
        } catch (...) {
            return false;
        }
        out_ = std::move(out);
        return true;
    }
    return false;
}

bool TRtMidiOutput::SendLocked(uint32_t message)
{
    uint8_t bytes[3];
    const int size = PackShortMessage(message, bytes);
    if (!out_ || size == 0)
        return false;
    try {
        out_->sendMessage(bytes, static_cast<std::size_t>(size));
        return true;
    } catch (...) {
        return false;
    }
}

void TRtMidiOutput::SendShort(uint32_t message)
{
    std::lock_guard<std::mutex> guard(lock_);
    SendLocked(message);
}

bool TRtMidiOutput::Reset()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!out_)
        return false;
    bool ok = true;
    for (const TChannelControl& control : ResetSequence())
        ok = SendLocked(control.Message()) && ok;
    return ok;
}

bool TRtMidiOutput::Close()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!out_)
        return true;
    bool ok = true;
    try {
        // out_ is dropped even when closePort throws, so the output reads as closed and Close
        // reports false once.
        out_->closePort();
    } catch (...) {
        ok = false;
    }
    out_.reset();
    return ok;
}

bool TRtMidiOutput::IsOpen() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return out_ != nullptr;
}
