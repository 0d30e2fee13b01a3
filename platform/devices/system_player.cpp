/*
 * Wires the player to the system: device numbers become outputs through CreateMidiOutput, the MIDI
 * clock goes to a JACK clock port, and timing comes from the shared real timer service.
 */
#include "system_player.h"

#include "midi_devices.h"
#include "ports/jack_output.h"
#include "timing/real_timer_service.h"

TOutputFactory SystemOutputFactory()
{
    return [](int32_t deviceId) { return CreateMidiOutput(deviceId); };
}

TClockOutputFactory SystemClockOutputFactory()
{
    return [](TMidiOutput* notes) -> std::unique_ptr<TMidiOutput> {
        // An open JACK note output lends its clock lane, keeping the clock on its timeline; a
        // closed one or any other output gets a separate clock-port output.
        if (auto* jack = dynamic_cast<TJackOutput*>(notes); jack != nullptr && jack->IsOpen())
            return jack->ClockLane();
        return std::make_unique<TJackOutput>(JackClockPortName, TJackOwnPort::Clock);
    };
}

TTimerService& SystemTimers() { return TRealTimerService::Shared(); }
