/*
 * Turns incoming short messages into presses and releases of a note or controller trigger,
 * converts triggers to and from their settings and menu text, and decides what a press does. Feed
 * first decodes the message with PressOf; while a role is being learned, the next press becomes
 * that role's trigger. Otherwise every role whose trigger matches updates its held flag, and the
 * first role that fires picks the action. SetTrigger clears a role's held flag, so a new or
 * removed trigger starts out released.
 */
#include "footswitch.h"

#include <sstream>
#include <utility>

#include "midi_message.h"

namespace {

// A controller value of 64 or more counts as down and 63 or less as up.
constexpr uint8_t PressedValue = 64;

struct TPress {
    TMidiTrigger Trigger;
    bool Down = false; // a note-on, or a controller at 64 or more
};

// The trigger a message presses or releases; nothing for other messages.
std::optional<TPress> PressOf(uint32_t message)
{
    // The status is in the lowest byte, and each data byte keeps only its lower 7 bits; for
    // example, 0x7F2499 reads as a note-on on channel 10 (byte 9), key 36, velocity 127, and so as
    // a press of note 36.
    const auto status = static_cast<uint8_t>(message & 0xF0);
    const auto channel = static_cast<uint8_t>(message & 0x0F);
    const auto data1 = static_cast<uint8_t>((message >> 8) & 0x7F);
    const auto data2 = static_cast<uint8_t>((message >> 16) & 0x7F);
    switch (status) {
    case StatusNoteOn:
        // A note-on of velocity 0 reads as a release, the same as a note-off.
        return TPress{{TMidiTrigger::TKind::Note, channel, data1}, data2 > 0};
    case StatusNoteOff:
        return TPress{{TMidiTrigger::TKind::Note, channel, data1}, false};
    case StatusControlChange:
        return TPress{{TMidiTrigger::TKind::Controller, channel, data1}, data2 >= PressedValue};
    default:
        return std::nullopt;
    }
}

} // namespace

std::string MidiTriggerText(const std::optional<TMidiTrigger>& trigger)
{
    if (!trigger)
        return {};
    // For example, channel byte 9 and key 36 give "note 10 36".
    return std::string(trigger->Kind == TMidiTrigger::TKind::Note ? "note " : "cc ") +
           std::to_string(trigger->Channel + 1) + ' ' + std::to_string(trigger->Number);
}

std::optional<TMidiTrigger> MidiTriggerFromText(const std::string& text)
{
    std::istringstream in(text);
    std::string kind;
    int channel = 0;
    int number = 0;
    std::string rest;
    // Any word after the number makes the text invalid, so "note 10 36 x" gives nothing.
    if (!(in >> kind >> channel >> number) || (in >> rest))
        return std::nullopt;
    // The text counts channels 1 to 16, while the trigger stores 0 to 15.
    if ((kind != "note" && kind != "cc") || channel < 1 || channel > MidiChannels || number < 0 ||
        number > MaxDataByte)
        return std::nullopt;
    return TMidiTrigger{kind == "note" ? TMidiTrigger::TKind::Note : TMidiTrigger::TKind::Controller,
                        static_cast<uint8_t>(channel - 1), static_cast<uint8_t>(number)};
}

std::string MidiTriggerDisplay(const TMidiTrigger& trigger)
{
    return std::string(trigger.Kind == TMidiTrigger::TKind::Note ? "note " : "controller ") +
           std::to_string(trigger.Number) + ", channel " + std::to_string(trigger.Channel + 1);
}

bool IsTriggerMessage(uint32_t message) { return PressOf(message).has_value(); }

void TFootswitch::SetTrigger(TRole role, std::optional<TMidiTrigger> trigger)
{
    triggers_[role] = trigger;
    // Resetting held keeps a role from carrying over the held state of its previous trigger.
    held_[role] = false;
}

TFootswitchAction TFootswitch::Feed(uint32_t message)
{
    const std::optional<TPress> press = PressOf(message);
    if (!press)
        return TFootswitchAction::None;
    if (learning_) {
        // Releases are skipped while learning, so only a press is taken as the new trigger.
        if (!press->Down)
            return TFootswitchAction::None;
        const TRole role = *learning_;
        learning_.reset();
        SetTrigger(role, press->Trigger);
        // One pedal does one thing: the other role lets it go.
        for (int other = 0; other < RoleCount; ++other)
            if (other != role && triggers_[other] == press->Trigger)
                triggers_[other].reset();
        // The pedal is down now: its release and a repeat do not fire.
        held_[role] = true;
        lastLearned_ = role;
        return TFootswitchAction::Learned;
    }
    TFootswitchAction action = TFootswitchAction::None;
    for (int role = 0; role < RoleCount; ++role) {
        if (triggers_[role] != press->Trigger)
            continue;
        // Returns the previous held state and stores the new one. This runs for every matching
        // role, even after an action is chosen, so each held flag stays current.
        const bool wasHeld = std::exchange(held_[role], press->Down);
        // A note fires at every note-on; a controller only as it goes down.
        const bool fires = press->Down && (press->Trigger.Kind == TMidiTrigger::TKind::Note || !wasHeld);
        // When both roles share a trigger, the start-stop role is checked first and decides the
        // action.
        if (fires && action == TFootswitchAction::None)
            action = role == StartStopRole ? TFootswitchAction::StartStop : TFootswitchAction::TapTempo;
    }
    return action;
}
