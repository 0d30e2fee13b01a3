#include "system_player.h"

#include "midi_devices.h"
#include "timing/real_timer_service.h"

TOutputFactory SystemOutputFactory()
{
    return [](int32_t deviceId) { return CreateMidiOutput(deviceId); };
}

TTimerService& SystemTimers() { return TRealTimerService::Shared(); }
