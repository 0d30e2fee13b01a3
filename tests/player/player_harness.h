// A player on virtual time with a fake output and a notification target that
// write into one shared log, in the renderer's line format:
// "<ms> MIDI <status> <key> <value>" and "<ms> NOTIFY <code> <value>".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "midi_output.h"
#include "player_notify.h"
#include "virtual_timer_service.h"
#include "vop_player.h"

struct TPlayLog {
    const TVirtualTimerService* Clock = nullptr;
    std::vector<std::string> Lines;
    void Add(const std::string& what) { Lines.push_back(std::to_string(Clock->NowMs()) + " " + what); }
};

// Records what is sent while open; counts opens, resets and closes.
class TFakeOutput final : public TMidiOutput {
public:
    TFakeOutput(TPlayLog& log, bool failOpen) : log_(log), failOpen_(failOpen) {}
    bool Open() override
    {
        ++Opens;
        open_ = !failOpen_;
        return open_;
    }
    void SendShort(uint32_t message) override
    {
        if (!open_) {
            ++Lost;
            return;
        }
        log_.Add("MIDI " + std::to_string(message & 0xFF) + " " + std::to_string(message >> 8 & 0xFF) + " " +
                 std::to_string(message >> 16 & 0xFF));
    }
    bool Reset() override
    {
        ++Resets;
        return open_;
    }
    bool Close() override
    {
        ++Closes;
        if (ClosesOfAll != nullptr)
            ++*ClosesOfAll;
        open_ = false;
        return true;
    }
    bool IsOpen() const override { return open_; }

    int Opens = 0;
    int Resets = 0;
    int Closes = 0;
    int Lost = 0;
    int* ClosesOfAll = nullptr; // a count that outlives this output

private:
    TPlayLog& log_;
    bool failOpen_;
    bool open_ = false;
};

class TLogNotify final : public TPlayerNotify {
public:
    explicit TLogNotify(TPlayLog& log) : log_(log) {}
    void PostMessage(uint32_t message, int32_t code, int32_t value) override
    {
        if (message == PM_PLAYER)
            log_.Add("NOTIFY " + std::to_string(code) + " " + std::to_string(value));
        else
            log_.Add("NOTIFY wrong message " + std::to_string(message));
    }

private:
    TPlayLog& log_;
};

struct TPlayerHarness {
    TVirtualTimerService Timers;
    TPlayLog Log{&Timers, {}};
    TLogNotify Notify{Log};
    bool FailOpen = false;
    TFakeOutput* Output = nullptr; // the output made by the last open
    int OutputsMade = 0;
    int ClosesOfAll = 0; // the player frees an output when it opens the next
    TVop_Player Player{Timers, [this](int32_t) {
                           auto output = std::make_unique<TFakeOutput>(Log, FailOpen);
                           output->ClosesOfAll = &ClosesOfAll;
                           Output = output.get();
                           ++OutputsMade;
                           return output;
                       }};

    TPlayerHarness() { Player.NotifyWindow = &Notify; }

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
    void StartAll() { Player.Start(0, 0, Player.EventCount(0) - 1, 60); }

    // The log without the all-notes-off that Start sends at time 0.
    std::vector<std::string> PlayedLines() const
    {
        std::vector<std::string> lines;
        for (const auto& line : Log.Lines)
            if (line != "0 MIDI 176 123 0")
                lines.push_back(line);
        return lines;
    }
};

inline TMIDIObject Ev(int tick, int status, int key = 0, int value = 0)
{
    return TMIDIObject(tick, status, key, value);
}
