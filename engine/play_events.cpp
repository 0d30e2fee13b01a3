#include "play_events.h"

#include <utility>

std::string FormatPlayEvent(const TPlayEvent& event)
{
    std::string line = std::to_string(event.Ms);
    if (event.Kind == TPlayEvent::TKind::Midi) {
        line += " MIDI " + std::to_string(event.Message & 0xFF) + ' ' +
                std::to_string(event.Message >> 8 & 0xFF) + ' ' + std::to_string(event.Message >> 16 & 0xFF);
    } else if (event.Message != PM_PLAYER) {
        line += " NOTIFY wrong message " + std::to_string(event.Message);
    } else {
        line += " NOTIFY " + std::to_string(event.Code) + ' ' + std::to_string(event.Value);
    }
    return line;
}

TPlayEventLog::TPlayEventLog(TClockMs clockMs, TSink sink)
    : clockMs_(std::move(clockMs)), sink_(std::move(sink))
{
}

void TPlayEventLog::Add(const TPlayEvent& event)
{
    if (sink_) {
        sink_(event);
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event);
}

void TPlayEventLog::PostMessage(uint32_t message, int32_t code, int32_t value)
{
    Add(TPlayEvent{clockMs_(), TPlayEvent::TKind::Notify, message, code, value});
}

void TPlayEventLog::AddMidi(uint32_t message)
{
    Add(TPlayEvent{clockMs_(), TPlayEvent::TKind::Midi, message, 0, 0});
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
