#include "midi_output.h"

int ShortMessageSize(uint32_t message)
{
    const uint32_t status = message & 0xFF;
    if (status < 0x80)
        return 0;
    switch (status & 0xF0) {
    case 0xC0: // program change
    case 0xD0: // channel pressure
        return 2;
    case 0xF0:
        break;
    default: // note off/on, key pressure, controller, pitch bend
        return 3;
    }
    switch (status) {
    case 0xF0: // system exclusive: not a short message
    case 0xF7:
        return 0;
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 2;
    case 0xF2: // song position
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
        if (bytes[i] & 0x80)
            return 0;
    for (int i = size; i < 3; ++i)
        bytes[i] = 0;
    return size;
}
