// The command-line options that tikarem-render and tikarem-play share: the
// practice tools as the window's context menu sets them, and the names of
// files to write.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/practice.h"
#include "engine/practice_mixer.h"
#include "engine/practice_text.h"
#include "util/command_line_args.h"

inline TSpeedTrainer ParseTrainerOption(std::string_view text)
{
    if (const std::optional<TSpeedTrainer> trainer = ParseTrainer(std::string(text)))
        return *trainer;
    throw TUsageError{"--trainer needs START:STEP:EVERY:TARGET (tempos 20 to 240, a step of -20 to 20 but "
                      "not 0, every 1 to 99 passes), not '" +
                      std::string(text) + "'"};
}

inline TMutedBars ParseMuteOption(std::string_view text)
{
    if (const std::optional<TMutedBars> mute = ParseMutedBars(std::string(text)))
        return *mute;
    throw TUsageError{"--mute needs PLAY:SILENT (bars, 1 to 99 each), not '" + std::string(text) + "'"};
}

// --part-volume PART=N and --mute-part PART, into the mixer's levels.
inline void ApplyMixer(std::string_view option, std::string_view text, TMixerLevels& levels)
{
    if (const std::string problem = ApplyMixerOption(std::string(option), std::string(text), levels);
        !problem.empty())
        throw TUsageError{problem};
}

// --click SOUND: the sound of the click laid over the example.
inline TClickSound ParseClick(std::string_view text)
{
    if (const std::optional<TClickSound> sound = ParseClickSound(std::string(text)))
        return *sound;
    throw TUsageError{"--click needs metronome, side-stick, woodblock, claves or cowbell, not '" +
                      std::string(text) + "'"};
}

// A path to write to: "-" is standard output; an empty one is refused.
inline std::string NonEmptyPath(std::string_view option, std::string_view text)
{
    if (text.empty())
        throw TUsageError{std::string(option) + " needs a file name, or - for standard output"};
    return std::string(text);
}

inline bool IsStandardOutput(const std::string& path) { return path == "-" || path == "/dev/stdout"; }
