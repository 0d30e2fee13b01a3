// What a play sent and posted, in order and on one clock, one line an event:
//
//   <ms> MIDI <status> <key> <value>    a short message sent to the output
//   <ms> NOTIFY <code> <value>          a notification posted to the window
//
// <ms> is the time in milliseconds with three decimals ("1001.562"), to the
// nearest microsecond.
//
// The renderer writes these lines, and the player's tests compare them.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "player_notify.h"
#include "recording_output.h"

struct TPlayEvent {
    enum class TKind : uint8_t { Midi, Notify };
    int64_t Ns = 0; // the time, in nanoseconds
    TKind Kind = TKind::Midi;
    uint32_t Message = 0; // Midi: the short message; Notify: the window message
    int32_t Code = 0;     // Notify only
    int32_t Value = 0;    // Notify only
};

// The event's line, without a line end. A notification posted with another
// window message than PM_PLAYER reads "<ms> NOTIFY wrong message <message>".
std::string FormatPlayEvent(const TPlayEvent& event);

// The player's notification target and the listener of its outputs, in one:
// stamps each notification and each message with the clock and either keeps
// the events or hands them to a sink as they come. Safe to use from the
// timing thread and the window thread at once.
class TPlayEventLog final : public TPlayerNotify {
public:
    using TClockNs = std::function<int64_t()>;
    using TSink = std::function<void(const TPlayEvent&)>;

    // Without a sink the log keeps the events (Events, Lines).
    explicit TPlayEventLog(TClockNs clockNs, TSink sink = {});

    void PostMessage(uint32_t message, int32_t code, int32_t value) override;
    // A short message sent to an output.
    void AddMidi(uint32_t message);
    // For a TRecordingOutput whose messages belong in this log (the other
    // records are no events).
    TRecordingOutput::TListener Listener();

    std::vector<TPlayEvent> Events() const;
    std::vector<std::string> Lines() const;
    void Clear();

private:
    void Add(const TPlayEvent& event);

    TClockNs clockNs_;
    TSink sink_;
    mutable std::mutex lock_;
    std::vector<TPlayEvent> events_;
};
