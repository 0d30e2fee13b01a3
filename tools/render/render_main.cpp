// tikarem-render FILE [--tempo N] [--follow-tempo] [--loops N] [--transpose N]
//                [--endless --duration MS] [--events OUT] [--wav OUT]
//
// Plays example 0 of an example file through the player, as the main window
// sets it up, on virtual time: as fast as the machine goes, with every event
// at the time it would have on the timing thread. Writes what was sent and
// posted (--events) and what the built-in synthesizer makes of it (--wav).
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Vop_tool.h"
#include "example_file.h"
#include "file_replace.h"
#include "offline_synth.h"
#include "play_events.h"
#include "play_setup.h"
#include "recording_output.h"
#include "virtual_timer_service.h"

namespace {

constexpr const char* Usage =
    "usage: tikarem-render FILE [--tempo N] [--follow-tempo] [--loops N] [--transpose N]\n"
    "                      [--endless --duration MS] [--events OUT] [--wav OUT]\n"
    "Plays example 0 of FILE on virtual time.\n"
    "  --tempo N          quarter notes per minute (default: the example's own tempo)\n"
    "  --follow-tempo     follow the tempo changes written in the example\n"
    "  --loops N          extra passes through the loop section (default 0)\n"
    "  --transpose N      semitones, -127 to 127 (default 0)\n"
    "  --endless          repeat until --duration milliseconds have passed\n"
    "  --events OUT       write '<ms> MIDI <status> <key> <value>' and\n"
    "                     '<ms> NOTIFY <code> <value>' lines\n"
    "  --wav OUT          write the built-in synthesizer's sound (44.1 kHz, 16-bit stereo)\n";

// Milliseconds of sound kept after the play ends, for the last notes to ring.
constexpr int64_t TailMs = 2000;

struct TOptions {
    std::string File;
    TPlaySetup Play; // example 0
    std::optional<int64_t> DurationMs;
    std::string EventsPath;
    std::string WavPath;
};

struct TUsageError {
    std::string Text;
};

template <class T>
T ParseNumber(std::string_view option, std::string_view text, T lowest, T highest)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
        throw TUsageError{std::string(option) + " needs a whole number from " + std::to_string(lowest) +
                          " to " + std::to_string(highest) + ", not '" + std::string(text) + "'"};
    return value;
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
            options.Play.Tempo = ParseNumber<int32_t>(arg, value(), 1, 100000);
        else if (arg == "--follow-tempo")
            options.Play.FollowTempo = true;
        else if (arg == "--loops")
            options.Play.LoopCount = ParseNumber<int32_t>(arg, value(), 0, 1000000);
        else if (arg == "--transpose")
            options.Play.Transpose = ParseNumber<int32_t>(arg, value(), -127, 127);
        else if (arg == "--endless")
            options.Play.Endless = true;
        else if (arg == "--duration")
            options.DurationMs = ParseNumber<int64_t>(arg, value(), 0, int64_t{1} << 40);
        else if (arg == "--events")
            options.EventsPath = value();
        else if (arg == "--wav")
            options.WavPath = value();
        else if (arg.size() > 1 && arg[0] == '-')
            throw TUsageError{"unknown option " + std::string(arg)};
        else if (options.File.empty())
            options.File = arg;
        else
            throw TUsageError{"only one example file, please"};
    }
    if (options.File.empty())
        throw TUsageError{"no example file given"};
    if (options.Play.Endless && !options.DurationMs)
        throw TUsageError{"--endless needs --duration"};
    if (!options.Play.Endless && options.DurationMs)
        throw TUsageError{"--duration goes with --endless"};
    return options;
}

// A failure that ends the render with exit code 1 and this text.
struct TRenderError {
    std::string Text;
};

int64_t FrameAt(int64_t ms) { return ms * TOfflineSynth::SampleRate / 1000; }

// Plays the example once on virtual time, handing each event to the sink as
// it is made, and returns the time at which the play ended (or the duration
// of an endless play).
int64_t PlayOnce(const TOptions& options, const TPlayEventLog::TSink& sink)
{
    TVirtualTimerService timers;
    bool ended = false;
    int64_t endedMs = 0;
    TPlayEventLog log([&timers] { return timers.NowMs(); },
                      [&](const TPlayEvent& event) {
                          sink(event);
                          if (event.Kind == TPlayEvent::TKind::Notify && event.Code == PN_END && !ended) {
                              ended = true;
                              endedMs = event.Ms;
                          }
                      });
    // The player's output: every short message sent while open, at its
    // virtual time. The reset at Stop is no event.
    TVop_Player player(timers, [&log](int32_t) {
        return std::make_unique<TRecordingOutput>(TRecordingOutput::TClock{}, log.Listener());
    });
    player.NotifyWindow = &log;

    TPlayStart start = TPlayStart::Started;
    try {
        start = LoadAndStartPlay(player, options.File, options.Play);
    } catch (const EConvertError& e) {
        throw TRenderError{options.File + ": " + e.what()};
    }
    if (start == TPlayStart::NoExample)
        throw TRenderError{options.File + ": no example in the file"};
    if (start == TPlayStart::NoEvents)
        throw TRenderError{options.File + ": the first example has no events"};

    if (options.Play.Endless) {
        const int64_t limitNs = *options.DurationMs * 1'000'000;
        while (!ended) {
            const int64_t due = timers.NextDueNs();
            if (due < 0 || due > limitNs)
                break;
            timers.RunNext();
        }
    } else {
        while (!ended && timers.RunNext()) {
        }
    }
    const int64_t endMs = ended ? endedMs : options.Play.Endless ? *options.DurationMs : timers.NowMs();
    player.Stop();
    // An output that failed on the timing thread (a file that could not be
    // written) ended the play early.
    if (const std::string error = player.PlayError(); !error.empty())
        throw TRenderError{"the play stopped: " + error};
    return endMs;
}

// The synthesizer's sound, rendered up to each event's frame before the event
// is sent, straight into the WAV file.
class TSoundStream {
public:
    TSoundStream(TOfflineSynth& synth, TWavFile& wav) : synth_(synth), wav_(wav) {}

    void RenderTo(int64_t frame)
    {
        constexpr int64_t Block = 4096;
        while (rendered_ < frame) {
            const int64_t frames = std::min(frame - rendered_, Block);
            samples_.clear();
            synth_.Render(static_cast<std::size_t>(frames), samples_);
            wav_.Append(samples_.data(), samples_.size());
            rendered_ += frames;
        }
    }

    void Play(const TPlayEvent& event)
    {
        if (event.Kind != TPlayEvent::TKind::Midi)
            return;
        RenderTo(FrameAt(event.Ms));
        synth_.SendShort(event.Message);
    }

private:
    TOfflineSynth& synth_;
    TWavFile& wav_;
    std::vector<int16_t> samples_;
    int64_t rendered_ = 0;
};

int Fail(const std::string& text)
{
    std::cerr << "tikarem-render: " << text << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
    try {
        if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
            std::cout << Usage;
            return 0;
        }
        options = ParseOptions(argc, argv);
    } catch (const TUsageError& e) {
        std::cerr << "tikarem-render: " << e.Text << '\n' << Usage;
        return 2;
    }

    try {
        if (const std::string problem = ExampleFileProblem(options.File); !problem.empty())
            return Fail(options.File + ": " + problem);

        std::unique_ptr<TOfflineSynth> synth;
        if (!options.WavPath.empty()) {
            std::string error;
            synth = TOfflineSynth::Create(error);
            if (!synth)
                return Fail(error.empty() ? "the built-in synthesizer cannot start" : error);
        }
        // The files are written beside their names and take their places
        // only when the render is complete; names that are no files are
        // refused here, before anything is played.
        std::optional<TFileWriter> events;
        if (!options.EventsPath.empty())
            events.emplace(options.EventsPath);
        std::optional<TWavFile> wav;
        if (synth)
            wav.emplace(options.WavPath, TOfflineSynth::SampleRate);

        // The first play writes the events and finds where the play ends;
        // the sound, when asked for, follows from a second, identical play.
        const int64_t endMs = PlayOnce(options, [&events](const TPlayEvent& event) {
            if (events) {
                events->Write(FormatPlayEvent(event));
                events->Write("\n");
            }
        });
        if (wav) {
            const int64_t frames = FrameAt(endMs + TailMs);
            if (static_cast<uint64_t>(frames) > TWavFile::MaxFrames)
                return Fail("the sound is too long for a WAV file (" + std::to_string(endMs + TailMs) +
                            " ms; a WAV file holds at most " +
                            std::to_string(TWavFile::MaxFrames * 1000 / TOfflineSynth::SampleRate) + " ms)");
            TSoundStream sound(*synth, *wav);
            if (PlayOnce(options, [&sound](const TPlayEvent& event) { sound.Play(event); }) != endMs)
                return Fail(options.File + ": the file changed while it was rendered");
            sound.RenderTo(frames);
            wav->Finish();
        }
        if (events)
            events->Commit();
        return 0;
    } catch (const TRenderError& e) {
        return Fail(e.Text);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
