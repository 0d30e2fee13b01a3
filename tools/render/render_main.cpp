// tikarem-render FILE [--tempo N] [--follow-tempo] [--loops N] [--transpose N]
//                [--endless --duration MS] [--count-in BARS] [--trainer START:STEP:EVERY:TARGET]
//                [--mute PLAY:SILENT] [--part-volume PART=N] [--mute-part PART] [--click SOUND]
//                [--events OUT] [--wav OUT] [--midi OUT [--practice]]
//
// Plays example 0 of an example file through the player, as the main window
// sets it up, on virtual time: as fast as the machine goes, with every event
// at the time it would have on the timing thread. Writes what was sent and
// posted (--events) and what the built-in synthesizer makes of it (--wav),
// or the example as a Standard MIDI File (--midi; with --practice, the play
// as it was heard, the practice tools applied).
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

#include "engine/example_file.h"
#include "engine/play_events.h"
#include "engine/play_setup.h"
#include "engine/practice_mixer.h"
#include "engine/practice_text.h"
#include "engine/recording_output.h"
#include "engine/virtual_timer_service.h"
#include "midifile/smf_conversion.h"
#include "midifile/smf_file.h"
#include "render/offline_render.h"
#include "tools/practice_options.h"
#include "util/Vop_tool.h"
#include "util/command_line_args.h"
#include "util/file_replace.h"

namespace {

constexpr const char* Usage =
    "usage: tikarem-render FILE [--tempo N] [--follow-tempo] [--loops N] [--transpose N]\n"
    "                      [--endless --duration MS] [--count-in BARS]\n"
    "                      [--trainer START:STEP:EVERY:TARGET] [--mute PLAY:SILENT]\n"
    "                      [--part-volume PART=N] [--mute-part PART] [--click SOUND]\n"
    "                      [--events OUT] [--wav OUT] [--midi OUT [--practice]]\n"
    "       tikarem-render --help | --version\n"
    "Plays example 0 of FILE on virtual time.\n"
    "  --tempo N          quarter notes per minute (default: the example's own tempo)\n"
    "  --follow-tempo     follow the tempo changes written in the example\n"
    "  --loops N          extra passes through the loop section (default 0)\n"
    "  --transpose N      semitones, -127 to 127 (default 0)\n"
    "  --endless          repeat until --duration milliseconds have passed\n"
    "  --duration MS      how long an endless play lasts, in milliseconds\n"
    "  --count-in BARS    one or two bars of clicks before the example (0: none)\n"
    "  --trainer START:STEP:EVERY:TARGET\n"
    "                     speed trainer: from START, STEP beats per minute more every\n"
    "                     EVERY passes, up to TARGET (a negative STEP slows down)\n"
    "  --mute PLAY:SILENT play PLAY bars, then SILENT bars without notes, repeating\n"
    "  --part-volume PART=N\n"
    "                     play a part at N percent of its own level (0 to 100); PART is\n"
    "                     click, drums, bass, chords, second-chords or a channel 1 to 16\n"
    "  --mute-part PART   leave a part out, for a minus-one track (again for more parts)\n"
    "  --click SOUND      lay a click over the example, on the beats its lamps show: metronome,\n"
    "                     side-stick, woodblock, claves or cowbell (its part is 'click')\n"
    "  --events OUT       write '<ms> MIDI <status> <key> <value>' and\n"
    "                     '<ms> NOTIFY <code> <value>' lines (ms with three decimals)\n"
    "  --wav OUT          write the built-in synthesizer's sound (44.1 kHz, 16-bit stereo)\n"
    "  --midi OUT         write the example as a Standard MIDI File (format 1, 96 ticks\n"
    "                     per quarter), the loop played out --loops times; a file only\n"
    "  --practice         write into --midi what is played: the tempo, transposition,\n"
    "                     count-in, trainer, muted bars, click and part mixer applied\n"
    "  -h, --help         show this text and quit\n"
    "      --version      show the version and quit\n"
    "OUT may be - for standard output; a device such as /dev/null or a named pipe is\n"
    "written into, a file is replaced only when the render is complete.\n"
    "Options take their values as --tempo 140 or --tempo=140.\n";

struct TOptions {
    TRenderRequest Render; // example 0 of Render.File
    std::string EventsPath;
    std::string WavPath;
    std::string MidiPath;
    bool Practice = false; // --midi holds the play as heard
};

TOptions ParseOptions(int argc, char** argv)
{
    TOptions options;
    TRenderRequest& render = options.Render;
    const std::vector<TOptionRule> rules = {
        {"--tempo", true, [&](auto v) { render.Play.Tempo = ParseNumber<int32_t>("--tempo", v, 1, 100000); }},
        {"--follow-tempo", false, [&](auto) { render.Play.FollowTempo = true; }},
        {"--loops", true,
         [&](auto v) { render.Play.LoopCount = ParseNumber<int32_t>("--loops", v, 0, 1000000); }},
        {"--transpose", true,
         [&](auto v) { render.Play.Transpose = ParseNumber<int32_t>("--transpose", v, -127, 127); }},
        {"--endless", false, [&](auto) { render.Play.Endless = true; }},
        {"--duration", true,
         [&](auto v) { render.DurationMs = ParseNumber<int64_t>("--duration", v, 0, int64_t{1} << 40); }},
        {"--count-in", true,
         [&](auto v) { render.Practice.CountIn.Bars = ParseNumber<int32_t>("--count-in", v, 0, 2); }},
        {"--trainer", true, [&](auto v) { render.Practice.Trainer = ParseTrainerOption(v); }},
        {"--mute", true, [&](auto v) { render.Practice.Mute = ParseMuteOption(v); }},
        {"--part-volume", true, [&](auto v) { ApplyMixer("--part-volume", v, render.Mixer); }},
        {"--mute-part", true, [&](auto v) { ApplyMixer("--mute-part", v, render.Mixer); }},
        {"--click", true,
         [&](auto v) {
             render.Practice.Click = {true, ParseClick(v)};
         }},
        {"--events", true, [&](auto v) { options.EventsPath = NonEmptyPath("--events", v); }},
        {"--wav", true, [&](auto v) { options.WavPath = NonEmptyPath("--wav", v); }},
        {"--midi", true, [&](auto v) { options.MidiPath = NonEmptyPath("--midi", v); }},
        {"--practice", false, [&](auto) { options.Practice = true; }},
    };
    ApplyOptions(argc, argv, rules, [&](std::string_view operand) {
        if (!render.File.empty())
            throw TUsageError{"only one example file, please"};
        render.File = operand;
    });
    if (render.File.empty())
        throw TUsageError{"no example file given"};
    render.Mixer = ResolvedClickPart(render.Mixer, render.Practice.Click.On);
    if (render.Play.Endless && !render.DurationMs)
        throw TUsageError{"--endless needs --duration"};
    if (!render.Play.Endless && render.DurationMs)
        throw TUsageError{"--duration goes with --endless"};
    if (IsStandardOutput(options.EventsPath) && IsStandardOutput(options.WavPath))
        throw TUsageError{"--events and --wav cannot both go to standard output"};
    if (IsStandardOutput(options.MidiPath))
        throw TUsageError{"--midi needs a file, not standard output"};
    if (options.Practice && options.MidiPath.empty())
        throw TUsageError{"--practice goes with --midi"};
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
    const std::string name = std::filesystem::path(options.Render.File).stem().string();
    TSmfSong song;
    if (options.Practice) {
        const TPlaySetup& play = options.Render.Play;
        const int32_t tempo = play.Tempo ? *play.Tempo : ExampleTempo(examples, 0);
        std::vector<TPlayEvent> played;
        PlayOnVirtualTime(options.Render, [&played](const TPlayEvent& event) { played.push_back(event); });
        song = ExportPlayedSong(played, {name, tempo, PlayFirstTickNs});
    } else {
        std::vector<TMIDIObject> events;
        for (const auto& event : *examples[0])
            events.push_back(*event);
        song = ExportSong(events, {name, options.Render.Play.LoopCount});
    }
    if (!WriteSmfFile(options.MidiPath, song, reason)) {
        reason = options.MidiPath + ": " + reason;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    return RunCommandLine(
        argc, argv, "tikarem-render", TIKAREM_VERSION, Usage, ParseOptions, [](const TOptions& options) {
            if (const std::string problem = ExampleFileProblem(options.Render.File); !problem.empty())
                return Fail(options.Render.File + ": " + problem);

            // The files are written beside their names and take their places
            // only when the render is complete; a stream ("-", /dev/null, a
            // pipe) is written into as the render goes. Names that are neither
            // are refused before anything is played.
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
