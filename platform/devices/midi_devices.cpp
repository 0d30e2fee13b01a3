#include "midi_devices.h"

#include "ports/jack_midi_port.h"
#include "ports/jack_output.h"
#include "ports/rtmidi_output.h"
#include "synth/fluid_output.h"

namespace {

// The program's own footswitch input (midi_input.h) takes MIDI too, but
// music played into it would start, stop and tap the program itself. RtMidi
// names an ALSA port "client:port client-id:port-id", and the sequencer
// cannot tell this program's client from another's of the same name.
bool OwnAlsaInput(const std::string& name)
{
    const std::string own = std::string(JackClientName) + ":in ";
    return name.compare(0, own.size(), own) == 0;
}

} // namespace

std::vector<TMidiPort> ListMidiPorts()
{
    std::vector<TMidiPort> ports;
    for (std::string& name : ListRtMidiOutputs(TRtMidiApi::AlsaSequencer))
        if (!OwnAlsaInput(name))
            ports.push_back({std::move(name), TMidiPortKind::AlsaSequencer});
    // The own port, played to as it is patched, wherever a JACK server answers.
    if (TJackMidiPort::Shared().Alive() || JackServerRunning())
        ports.push_back({JackOwnPortChoice, TMidiPortKind::Jack});
    const std::string ownInput = TJackMidiPort::Shared().InputPortName();
    for (std::string& name : ListJackMidiPorts())
        if (name != ownInput)
            ports.push_back({std::move(name), TMidiPortKind::Jack});
    return ports;
}

std::vector<std::string> MidiOutputNames()
{
    std::vector<std::string> names;
    for (TMidiPort& port : ListMidiPorts())
        names.push_back(std::move(port.Name));
    return names;
}

std::unique_ptr<TMidiOutput> CreateMidiOutput(const TMidiPort& port)
{
    if (port.Kind == TMidiPortKind::Jack)
        return std::make_unique<TJackOutput>(port.Name);
    return std::make_unique<TRtMidiOutput>(TRtMidiApi::AlsaSequencer, port.Name);
}

std::unique_ptr<TMidiOutput> CreateMidiOutput(int32_t deviceId)
{
    if (deviceId == BuiltInSynthDevice)
        return std::make_unique<TFluidOutput>();
    if (deviceId >= 0) {
        std::vector<TMidiPort> ports = ListMidiPorts();
        if (static_cast<std::size_t>(deviceId) < ports.size())
            return CreateMidiOutput(ports[static_cast<std::size_t>(deviceId)]);
    }
    // No port has that number: an output without a name never opens.
    return std::make_unique<TRtMidiOutput>(TRtMidiApi::AlsaSequencer, std::string());
}
