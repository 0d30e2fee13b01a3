/*
 * Stamps the player's notifications and the outputs' short messages with the clock given at
 * construction and turns them into TPlayEvents. PostMessage and AddMidi both go through Add, which
 * hands each event to the sink when there is one and otherwise appends it under the lock. Events
 * copies the kept list under that lock, and Lines formats that copy, so formatting never holds the
 * lock.
 */
#include "play_events.h"

#include <cstdio>
#include <utility>

std::string FormatPlayEvent(const TPlayEvent& event)
{
    // Times are never negative; the microseconds are rounded halves up.
    const int64_t us = event.Ns / 1000 + (event.Ns % 1000 >= 500 ? 1 : 0);
    char time[32];
    std::snprintf(time, sizeof time, "%lld.%03lld", static_cast<long long>(us / 1000),
                  static_cast<long long>(us % 1000));
    std::string line = time;
    if (event.Kind == TPlayEvent::TKind::Midi) {
        // Status, key and value are the lowest three bytes, laid out as TMIDIObject::ShortMessage
        // packs them.
        line += " MIDI " + std::to_string(event.Message & 0xFF) + ' ' +
                std::to_string(event.Message >> 8 & 0xFF) + ' ' + std::to_string(event.Message >> 16 & 0xFF);
    } else if (event.Message != PM_PLAYER) {
        line += " NOTIFY wrong message " + std::to_string(event.Message);
    } else {
        line += " NOTIFY " + std::to_string(event.Code) + ' ' + std::to_string(event.Value);
    }
    return line;
}

TPlayEventLog::TPlayEventLog(TClockNs clockNs, TSink sink)
    : clockNs_(std::move(clockNs)), sink_(std::move(sink))
{
}

void TPlayEventLog::Add(const TPlayEvent& event)
{
    // With a sink, the event is not kept and the log's lock is not taken, so Events and Lines stay
    // empty.
    if (sink_) {
        sink_(event);
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event);
}

void TPlayEventLog::PostMessage(uint32_t message, int32_t code, int32_t value)
{
    Add(TPlayEvent{clockNs_(), TPlayEvent::TKind::Notify, message, code, value});
}

void TPlayEventLog::AddMidi(uint32_t message)
{
    Add(TPlayEvent{clockNs_(), TPlayEvent::TKind::Midi, message, 0, 0});
}

TRecordingOutput::TListener TPlayEventLog::Listener()
{
    return [this](const TRecordingOutput::TRecord& record) {
        if (record.Kind == TRecordingOutput::TKind::Message)
            AddMidi(record.Message);
    };
}

std::vector<TPlayEvent> TPlayEventLog::Events() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

std::vector<std::string> TPlayEventLog::Lines() const
{
    std::vector<std::string> lines;
    for (const TPlayEvent& event : Events())
        lines.push_back(FormatPlayEvent(event));
    return lines;
}

void TPlayEventLog::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    events_.clear();
}
