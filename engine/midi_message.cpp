#include "midi_message.h"

int ShortMessageSize(uint32_t message)
{
    const auto status = static_cast<uint8_t>(message);
    if (status < StatusNoteOff)
        return 0;
    switch (StatusKind(status)) {
    case StatusProgramChange:
    case StatusChannelPressure:
        return 2;
    case StatusSystem:
        break;
    default: // note off/on, key pressure, controller, pitch bend
        return 3;
    }
    switch (status) {
    case StatusSysExStart: // system exclusive: not a short message
    case StatusSysExEnd:
        return 0;
    case StatusTimeCode:
    case StatusSongSelect:
        return 2;
    case StatusSongPosition:
        return 3;
    default: // tune request, undefined system common, system real-time
        return 1;
    }
}

int PackShortMessage(uint32_t message, uint8_t (&bytes)[3])
{
    const int size = ShortMessageSize(message);
    for (int i = 0; i < 3; ++i)
        bytes[i] = static_cast<uint8_t>(message >> (8 * i));
    for (int i = 1; i < size; ++i)
        if (bytes[i] > MaxDataByte)
            return 0;
    for (int i = size; i < 3; ++i)
        bytes[i] = 0;
    return size;
}
