// tikarem-render FILE [--tempo N] [--follow-tempo] [--loops N] [--transpose N]
//                [--endless --duration MS] [--count-in BARS] [--trainer START:STEP:EVERY:TARGET]
//                [--mute PLAY:SILENT] [--events OUT] [--wav OUT] [--midi OUT]
//
// Plays example 0 of an example file through the player, as the main window
// sets it up, on virtual time: as fast as the machine goes, with every event
// at the time it would have on the timing thread. Writes what was sent and
// posted (--events) and what the built-in synthesizer makes of it (--wav),
// or the example as a Standard MIDI File (--midi).
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Vop_tool.h"
#include "command_line_args.h"
#include "example_file.h"
#include "file_replace.h"
#include "offline_render.h"
#include "play_events.h"
#include "play_setup.h"
#include "practice_text.h"
#include "recording_output.h"
#include "smf_conversion.h"
#include "smf_file.h"
#include "virtual_timer_service.h"

namespace {

constexpr const char* Usage =
    "usage: tikarem-render FILE [--tempo N] [--follow-tempo] [--loops N] [--transpose N]\n"
    "                      [--endless --duration MS] [--count-in BARS]\n"
    "                      [--trainer START:STEP:EVERY:TARGET] [--mute PLAY:SILENT]\n"
    "                      [--events OUT] [--wav OUT] [--midi OUT]\n"
    "Plays example 0 of FILE on virtual time.\n"
    "  --tempo N          quarter notes per minute (default: the example's own tempo)\n"
    "  --follow-tempo     follow the tempo changes written in the example\n"
    "  --loops N          extra passes through the loop section (default 0)\n"
    "  --transpose N      semitones, -127 to 127 (default 0)\n"
    "  --endless          repeat until --duration milliseconds have passed\n"
    "  --count-in BARS    one or two bars of clicks before the example (0: none)\n"
    "  --trainer START:STEP:EVERY:TARGET\n"
    "                     speed trainer: from START, STEP beats per minute more every\n"
    "                     EVERY passes, up to TARGET (a negative STEP slows down)\n"
    "  --mute PLAY:SILENT play PLAY bars, then SILENT bars without notes, repeating\n"
    "  --events OUT       write '<ms> MIDI <status> <key> <value>' and\n"
    "                     '<ms> NOTIFY <code> <value>' lines (ms with three decimals)\n"
    "  --wav OUT          write the built-in synthesizer's sound (44.1 kHz, 16-bit stereo)\n"
    "  --midi OUT         write the example as a Standard MIDI File (format 1, 96 ticks\n"
    "                     per quarter), the loop played out --loops times\n";

struct TOptions {
    TRenderRequest Render; // example 0 of Render.File
    std::string EventsPath;
    std::string WavPath;
    std::string MidiPath;
};

template <class T>
T ParsePractice(std::string_view option, std::string_view text, std::optional<T> (*parse)(const std::string&),
                const char* form)
{
    if (const std::optional<T> value = parse(std::string(text)))
        return *value;
    throw TUsageError{std::string(option) + " needs " + form + ", not '" + std::string(text) + "'"};
}

TOptions ParseOptions(int argc, char** argv)
{
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc)
                throw TUsageError{std::string(arg) + " needs a value"};
            return argv[++i];
        };
        if (arg == "--tempo")
            options.Render.Play.Tempo = ParseNumber<int32_t>(arg, value(), 1, 100000);
        else if (arg == "--follow-tempo")
            options.Render.Play.FollowTempo = true;
        else if (arg == "--loops")
            options.Render.Play.LoopCount = ParseNumber<int32_t>(arg, value(), 0, 1000000);
        else if (arg == "--transpose")
            options.Render.Play.Transpose = ParseNumber<int32_t>(arg, value(), -127, 127);
        else if (arg == "--endless")
            options.Render.Play.Endless = true;
        else if (arg == "--duration")
            options.Render.DurationMs = ParseNumber<int64_t>(arg, value(), 0, int64_t{1} << 40);
        else if (arg == "--count-in")
            options.Render.Practice.CountIn.Bars = ParseNumber<int32_t>(arg, value(), 0, 2);
        else if (arg == "--trainer")
            options.Render.Practice.Trainer =
                ParsePractice(arg, value(), ParseTrainer,
                              "START:STEP:EVERY:TARGET (tempos 20 to 240, a step of "
                              "-20 to 20 but not 0, every 1 to 99 passes)");
        else if (arg == "--mute")
            options.Render.Practice.Mute =
                ParsePractice(arg, value(), ParseMutedBars, "PLAY:SILENT (bars, 1 to 99 each)");
        else if (arg == "--events")
            options.EventsPath = value();
        else if (arg == "--wav")
            options.WavPath = value();
        else if (arg == "--midi")
            options.MidiPath = value();
        else if (arg.size() > 1 && arg[0] == '-')
            throw TUsageError{"unknown option " + std::string(arg)};
        else if (options.Render.File.empty())
            options.Render.File = arg;
        else
            throw TUsageError{"only one example file, please"};
    }
    if (options.Render.File.empty())
        throw TUsageError{"no example file given"};
    if (options.Render.Play.Endless && !options.Render.DurationMs)
        throw TUsageError{"--endless needs --duration"};
    if (!options.Render.Play.Endless && options.Render.DurationMs)
        throw TUsageError{"--duration goes with --endless"};
    return options;
}

int Fail(const std::string& text)
{
    std::cerr << "tikarem-render: " << text << '\n';
    return 1;
}

// Example 0 of the file as a Standard MIDI File, named after the file.
bool WriteMidi(const TOptions& options, std::string& reason)
{
    TExampleSet examples;
    ReadExampleFile(options.Render.File, examples);
    if (examples.Count() == 0 || !examples[0]) {
        reason = options.Render.File + ": no example in it";
        return false;
    }
    std::vector<TMIDIObject> events;
    for (const auto& event : *examples[0])
        events.push_back(*event);
    const std::string name = std::filesystem::path(options.Render.File).stem().string();
    if (!WriteSmfFile(options.MidiPath, ExportSong(events, {name, options.Render.Play.LoopCount}), reason)) {
        reason = options.MidiPath + ": " + reason;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    return RunCommandLine(argc, argv, "tikarem-render", Usage, ParseOptions, [](const TOptions& options) {
        if (const std::string problem = ExampleFileProblem(options.Render.File); !problem.empty())
            return Fail(options.Render.File + ": " + problem);

        // The files are written beside their names and take their places
        // only when the render is complete; names that are no files are
        // refused before anything is played.
        std::optional<TFileWriter> events;
        if (!options.EventsPath.empty())
            events.emplace(options.EventsPath);
        // Without a file to write, the play still shows whether the example
        // plays.
        PlayOnVirtualTime(options.Render, [&events](const TPlayEvent& event) {
            if (events) {
                events->Write(FormatPlayEvent(event));
                events->Write("\n");
            }
        });
        if (!options.WavPath.empty())
            RenderWav(options.Render, options.WavPath);
        if (std::string reason; !options.MidiPath.empty() && !WriteMidi(options, reason))
            return Fail(reason);
        if (events)
            events->Commit();
        return 0;
    });
}
