/*
 * Lists and opens MIDI output ports through RtMidi, for the ALSA sequencer or JACK, and sends
 * short messages to them. Every RtMidi call sits in a try block that turns an exception into false
 * or an empty list. No RtMidiOut is built before the API is known to be compiled in and reachable.
 * TRtMidiOutput keeps only the port's name: Open builds a fresh RtMidiOut, finds the port's number
 * by that name, and keeps the object only once the port is open. Sends, Reset, Close and IsOpen
 * all take the same mutex and send nothing while no port is open.
 */
#include "rtmidi_output.h"

#include <algorithm>
#include <memory>

#include <unistd.h>

#include <RtMidi.h>

#include "engine/midi_message.h"
#include "jack_output.h"

namespace {

constexpr const char* ClientName = "Tikarem";

// RtMidi reports warnings through this callback instead of printing them.
void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

bool AlsaSequencerPresent()
{
    // Without it RtMidi's constructor prints ALSA's complaint and throws.
    return access("/dev/snd/seq", R_OK | W_OK) == 0;
}

RtMidi::Api ToRtMidi(TRtMidiApi api)
{
    return api == TRtMidiApi::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

// An exception from getCompiledApi counts as the API not being compiled in.
bool Compiled(RtMidi::Api api)
{
    std::vector<RtMidi::Api> apis;
    try {
        RtMidi::getCompiledApi(apis);
    } catch (...) {
        return false;
    }
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

// RtMidi's JACK client prints a warning and leaks its buffers at every attempt
// to reach a server that is not there, so the JACK library is asked first.
bool Reachable(TRtMidiApi api)
{
    if (!Compiled(ToRtMidi(api)))
        return false;
    return api == TRtMidiApi::Jack ? JackServerRunning() : AlsaSequencerPresent();
}

std::unique_ptr<RtMidiOut> NewRtMidiOut(RtMidi::Api api)
{
    try {
        auto out = std::make_unique<RtMidiOut>(api, ClientName);
        out->setErrorCallback(IgnoreRtMidiError, nullptr);
        return out;
    } catch (...) {
        // A constructor that throws gives null, and PortNames then returns an empty list, so a
        // listing comes out empty and Open fails.
        return nullptr;
    }
}

std::vector<std::string> PortNames(RtMidiOut* out)
{
    std::vector<std::string> names;
    if (!out)
        return names;
    try {
        const unsigned int count = out->getPortCount();
        for (unsigned int i = 0; i < count; ++i)
            names.push_back(out->getPortName(i));
    } catch (...) {
        // A failure partway through discards the names already read, so callers get every port or
        // none.
        names.clear();
    }
    return names;
}

} // namespace

std::vector<std::string> ListRtMidiOutputs(TRtMidiApi api)
{
    std::vector<std::string> names;
    if (!Reachable(api))
        return names;
    for (std::string& name : PortNames(NewRtMidiOut(ToRtMidi(api)).get()))
        if (!name.empty())
            names.push_back(std::move(name));
    return names;
}

TRtMidiOutput::TRtMidiOutput(TRtMidiApi api, std::string portName) : api_(api), portName_(std::move(portName))
{
}

TRtMidiOutput::~TRtMidiOutput() { Close(); }

bool TRtMidiOutput::Open()
{
    std::lock_guard<std::mutex> guard(lock_);
    // An output that is already open reports success without looking the port up again.
    if (out_)
        return true;
    if (portName_.empty())
        return false;
    if (!Reachable(api_))
        return false;
    std::unique_ptr<RtMidiOut> out = NewRtMidiOut(ToRtMidi(api_));
    const std::vector<std::string> names = PortNames(out.get());
    const auto found = std::find(names.begin(), names.end(), portName_);
    if (found == names.end())
        return false;
    try {
        // The port's number is its position among the names just listed by the same RtMidiOut. For
        // example, names {"Midi Through", "Synth"} and portName_ "Synth" give port 1. When two
        // ports share a name, the first one is taken.
        out->openPort(static_cast<unsigned int>(found - names.begin()), "Tikarem Output");
        if (!out->isPortOpen())
            return false;
    } catch (...) {
        return false;
    }
    // out_ is set only after the port has opened. On any earlier return, the local unique_ptr
    // destroys the half-made RtMidiOut.
    out_ = std::move(out);
    return true;
}

// Callers must hold lock_. A message that packs to 0 bytes is refused, as is any message while no
// port is open.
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
        out_->closePort();
    } catch (...) {
        ok = false;
    }
    // The RtMidiOut is dropped even when closePort throws, so IsOpen reports false and the next
    // Open starts from scratch.
    out_.reset();
    return ok;
}

bool TRtMidiOutput::IsOpen() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return out_ != nullptr;
}
