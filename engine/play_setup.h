// Setting up a play the way the program does, in one place: the main
// window's Start and Bounce, the renderer, the tests and the benchmarks all
// start their plays through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vop_player.h"

// What a play starts with.
struct TPlaySetup {
    int32_t Example = 0;
    std::optional<int32_t> Tempo; // quarter notes per minute; none: the example's own
    bool FollowTempo = false;
    int32_t LoopCount = 0;
    int32_t Transpose = 0;
    bool Endless = false;
};

enum class TPlayStart {
    Started,
    NoExample, // the loaded set has no example of that number
    NoEvents,  // the example is empty
};

// Starts every event of the example, notes of channel 1 moved by
// baseKey - NeutralBaseKey.
void StartWholeExample(TVop_Player& player, int32_t example = 0, int32_t baseKey = NeutralBaseKey);

// Sets repeat, tempo following, tempo, loop count and transposition (only
// when it differs: SetTranspose silences every channel once a play has run),
// in that order, then starts the whole example. An example that is missing or
// empty is not started, and nothing is set.
TPlayStart StartPlay(TVop_Player& player, const TPlaySetup& setup);

// LoadExampleFile, then StartPlay. A malformed number in the file raises
// EConvertError from the load.
TPlayStart LoadAndStartPlay(TVop_Player& player, const std::string& fileName, const TPlaySetup& setup);
