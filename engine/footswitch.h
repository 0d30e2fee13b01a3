// Hands-free control from a MIDI pedal or pad: a note or a controller,
// learned from the next one that arrives, that starts and stops the play,
// and another that taps the tempo.
//
// A note fires on its note-on (a note-on of velocity 0 is a note-off); a
// controller fires when its value rises to 64 or more from below (a sustain
// pedal sends 127 pressed and 0 released; a pedal that sends 127 again
// while held fires once). Plain C++, on the window's thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct TMidiTrigger {
    enum class TKind : uint8_t { Note, Controller };
    TKind Kind = TKind::Note;
    uint8_t Channel = 0; // 0 is channel 1
    uint8_t Number = 0;  // the key or the controller
    bool operator==(const TMidiTrigger&) const = default;
};

// The settings' text form: "note 10 36", "cc 1 64" (channel 1 ... 16, then
// the number); empty for none.
std::string MidiTriggerText(const std::optional<TMidiTrigger>& trigger);
// Nothing for text that is not a trigger (empty, damaged, out of range).
std::optional<TMidiTrigger> MidiTriggerFromText(const std::string& text);
// As the menu shows it: "note 36, channel 10", "controller 64, channel 1".
std::string MidiTriggerDisplay(const TMidiTrigger& trigger);

// Whether a short message (status in the lowest byte) is one that can press
// or release a trigger: a note-on, a note-off or a control change. The input
// threads pass only these on.
bool IsTriggerMessage(uint32_t message);

enum class TFootswitchAction : uint8_t { None, StartStop, TapTempo, Learned };

class TFootswitch {
public:
    enum TRole : uint8_t { StartStopRole, TapTempoRole, RoleCount };

    std::optional<TMidiTrigger> Trigger(TRole role) const { return triggers_[role]; }
    void SetTrigger(TRole role, std::optional<TMidiTrigger> trigger);

    // The next note-on or controller value of 64 or more is taken for `role`
    // (and acts on nothing else); CancelLearn leaves the one from before.
    void Learn(TRole role) { learning_ = role; }
    void CancelLearn() { learning_.reset(); }
    std::optional<TRole> Learning() const { return learning_; }

    // One message from an input port. Learned: the role that was being
    // learned has its new trigger (see LastLearned).
    TFootswitchAction Feed(uint32_t message);
    TRole LastLearned() const { return lastLearned_; }

private:
    std::array<std::optional<TMidiTrigger>, RoleCount> triggers_{};
    // A controller trigger's last value was 64 or more.
    std::array<bool, RoleCount> held_{};
    std::optional<TRole> learning_;
    TRole lastLearned_ = StartStopRole;
};
