// Playing an example on virtual time, as fast as the machine goes, and
// turning it into sound: what tikarem-render does from the command line and
// the window's "Bounce to WAV" does with the window's settings. The player
// is set up as the window sets it up; every event comes at the time it would
// have on the timing thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/play_events.h"
#include "engine/play_setup.h"
#include "engine/practice.h"

struct TRenderRequest {
    std::string File; // example 0 of it is played
    TPlaySetup Play;
    TPracticeOptions Practice;
    TMixerLevels Mixer;                // the parts' volumes and mutes (the master is not rendered)
    std::optional<int64_t> DurationMs; // how long an endless play lasts
    std::string SoundFont;             // empty: the machine's General MIDI SoundFont
};

// A render that cannot be done; the text says why. Nothing is left behind.
class ERenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The progress callback asked to stop.
class ERenderCancelled : public std::runtime_error {
public:
    ERenderCancelled() : std::runtime_error("cancelled") {}
};

// Called now and then with how much of the sound is done, 0 to 1; false
// cancels the render.
using TRenderProgress = std::function<bool(double done)>;

// Milliseconds of sound kept after the play ends, for the last notes to ring.
inline constexpr int64_t RenderTailMs = 2000;

// When the play's first tick comes after its start: with the player's first
// timer callback, a millisecond on.
inline constexpr int64_t PlayFirstTickNs = 1'000'000;

// Plays the example once, handing each event to the sink as it is made, and
// returns the time at which the play ended, in milliseconds rounded up (the
// duration, for an endless play). With `expectedEndMs` above 0, `progress` hears how far it has come.
int64_t PlayOnVirtualTime(const TRenderRequest& request, const TPlayEventLog::TSink& sink,
                          int64_t expectedEndMs = 0, const TRenderProgress& progress = {});

// Writes the built-in synthesizer's sound of the play, and its last notes
// ringing, to a WAV file (44.1 kHz, 16-bit stereo; each event on the frame
// nearest its exact time) that takes the place of
// any earlier one only when complete. A render that fails or is cancelled
// leaves no file, and an earlier one as it was.
void RenderWav(const TRenderRequest& request, const std::string& wavPath,
               const TRenderProgress& progress = {});
