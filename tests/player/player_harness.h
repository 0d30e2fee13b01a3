// A player on virtual time whose outputs and notifications write into one
// event log, in the renderer's line format:
// "<ms> MIDI <status> <key> <value>" and "<ms> NOTIFY <code> <value>", the
// milliseconds with three decimals.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/play_events.h"
#include "engine/play_setup.h"
#include "engine/recording_output.h"
#include "engine/virtual_timer_service.h"
#include "engine/vop_player.h"

struct TPlayerHarness {
    TVirtualTimerService Timers;
    TPlayEventLog Log{[this] { return Timers.NowNs(); }};
    bool FailOpen = false;
    TRecordingOutput* Output = nullptr; // the output made by the last open
    int OutputsMade = 0;
    int ClosesOfAll = 0; // the player frees an output when it opens the next
    // Sees each record of the outputs before the log does; may throw, as a
    // failing output would.
    std::function<void(const TRecordingOutput::TRecord&)> BeforeRecord;
    TVop_Player Player{Timers, [this](int32_t) {
                           auto output = std::make_unique<TRecordingOutput>(
                               TRecordingOutput::TClock{},
                               [this, toLog = Log.Listener()](const TRecordingOutput::TRecord& record) {
                                   if (BeforeRecord)
                                       BeforeRecord(record);
                                   if (record.Kind == TRecordingOutput::TKind::Close)
                                       ++ClosesOfAll;
                                   toLog(record);
                               });
                           output->SetFailures(FailOpen, false, false);
                           Output = output.get();
                           ++OutputsMade;
                           return output;
                       }};

    TPlayerHarness() { Player.SetNotifyWindow(&Log); }

    // Replaces the examples by one example with these events (tick, status,
    // key, value), at the given tempo, and opens the output as a load does.
    void LoadEvents(const std::vector<TMIDIObject>& events, int tempo = 120)
    {
        Player.Stop();
        Player.Examples.DeleteAll();
        auto example = std::make_unique<TExample>();
        for (const auto& event : events)
            example->Add(std::make_unique<TMIDIObject>(event));
        Player.Examples.Add(std::move(example));
        Player.SetTempo(tempo);
        Player.OpenOutput();
    }

    // What the main window does: start the whole first example at neutral key.
    void StartAll() { StartWholeExample(Player); }

    // The log without the all-notes-off that Start sends at time 0.
    std::vector<std::string> PlayedLines() const
    {
        std::vector<std::string> lines;
        for (const auto& line : Log.Lines())
            if (line != "0.000 MIDI 176 123 0")
                lines.push_back(line);
        return lines;
    }
};

inline TMIDIObject Ev(int tick, int status, int key = 0, int value = 0)
{
    return TMIDIObject(tick, status, key, value);
}
