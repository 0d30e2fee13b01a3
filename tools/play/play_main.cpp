// tikarem-play FILE [--port NAME | --device N] [--connect PORT]... [--clock]
//               [--clock-port] [--clock-connect PORT]... [--tempo N] [--follow-tempo]
//               [--loops N] [--transpose N] [--endless] [--duration MS]
//               [--count-in BARS] [--trainer START:STEP:EVERY:TARGET] [--mute PLAY:SILENT]
// tikarem-play --list-ports
//
// Plays example 0 of an example file through the player in real time, as the
// main window sets it up, to the built-in synthesizer or a MIDI port: a
// metronome without a window, and a way to try each output. The play ends by
// itself, after --duration, or on Ctrl+C; either way the player stops, which
// resets the output, so that no note is left sounding.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "devices/midi_devices.h"
#include "devices/system_player.h"
#include "engine/play_setup.h"
#include "engine/player_notify.h"
#include "engine/practice_mixer.h"
#include "ports/jack_midi_port.h"
#include "ports/jack_output.h"
#include "ports/sound_server.h"
#include "synth/fluid_output.h"
#include "timing/real_timer_service.h"
#include "tools/practice_options.h"
#include "util/Vop_tool.h"
#include "util/command_line_args.h"

namespace {

constexpr const char* Usage =
    "usage: tikarem-play FILE [--port NAME | --device N] [--connect PORT]... [--clock]\n"
    "                    [--clock-port] [--clock-connect PORT]...\n"
    "                    [--tempo N] [--follow-tempo]\n"
    "                    [--loops N] [--transpose N] [--endless] [--duration MS]\n"
    "                    [--count-in BARS] [--trainer START:STEP:EVERY:TARGET]\n"
    "                    [--mute PLAY:SILENT]\n"
    "                    [--part-volume PART=N] [--mute-part PART] [--click SOUND]\n"
    "       tikarem-play --list-ports\n"
    "       tikarem-play --help | --version\n"
    "Plays example 0 of FILE in real time until it ends, --duration has passed or Ctrl+C.\n"
    "  --list-ports       print the outputs, one a line: device number, two spaces, name;\n"
    "                     -1, the built-in synthesizer, says which sound server it uses\n"
    "  --port NAME        play to the MIDI port of that name\n"
    "  --device N         play to device N: -1 is the built-in synthesizer (the default),\n"
    "                     0, 1, ... the ports that --list-ports prints\n"
    "  --connect PORT     connect the own JACK port Tikarem:out to PORT too, and play to\n"
    "                     it (with --port or --device, that has to be a JACK port);\n"
    "                     again for more ports\n"
    "  --clock            send MIDI clock to the port: 24 a quarter note at the tempo,\n"
    "                     Start at the first downbeat, Stop at the end\n"
    "  --clock-port       send MIDI clock on a JACK port of its own, Tikarem:clock, too,\n"
    "                     whatever the notes play through (the built-in synthesizer too)\n"
    "  --clock-connect PORT\n"
    "                     connect Tikarem:clock to PORT (and turn it on); again for more\n"
    "  --tempo N          quarter notes per minute (default: the example's own tempo)\n"
    "  --follow-tempo     follow the tempo changes written in the example\n"
    "  --loops N          extra passes through the loop section (default 0)\n"
    "  --transpose N      semitones, -127 to 127 (default 0)\n"
    "  --endless          repeat the example (until --duration or Ctrl+C)\n"
    "  --duration MS      stop after MS milliseconds at the latest\n"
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
    "  -h, --help         show this text and quit\n"
    "      --version      show the version and quit\n"
    "Options take their values as --tempo 140 or --tempo=140.\n";

struct TOptions {
    bool ListPorts = false;
    std::string File;
    std::optional<std::string> Port;
    std::optional<int32_t> Device;
    std::vector<std::string> Connect; // JACK ports the own port connects to
    bool Clock = false;
    bool ClockPort = false;
    std::vector<std::string> ClockConnect; // JACK ports the clock port connects to
    TPlaySetup Play;                       // example 0
    TPracticeOptions Practice;             // count-in, trainer, muted bars, the click laid over
    std::optional<int64_t> DurationMs;
    TMixerLevels Mixer;
};

std::string NonEmptyName(std::string_view text, const char* option)
{
    if (text.empty())
        throw TUsageError{std::string(option) + " needs a port name (see --list-ports)"};
    return std::string(text);
}

TOptions ParseOptions(int argc, char** argv)
{
    TOptions options;
    bool playOptions = false;
    // Every option but --list-ports belongs to a play.
    auto play = [&playOptions](auto apply) {
        return [&playOptions, apply](std::string_view v) {
            playOptions = true;
            apply(v);
        };
    };
    const std::vector<TOptionRule> rules = {
        {"--list-ports", false, [&](auto) { options.ListPorts = true; }},
        {"--port", true, play([&](auto v) { options.Port = NonEmptyName(v, "--port"); })},
        {"--connect", true, play([&](auto v) { options.Connect.push_back(NonEmptyName(v, "--connect")); })},
        {"--clock", false, play([&](auto) { options.Clock = true; })},
        {"--clock-port", false, play([&](auto) { options.ClockPort = true; })},
        {"--clock-connect", true, play([&](auto v) {
             options.ClockPort = true;
             options.ClockConnect.push_back(NonEmptyName(v, "--clock-connect"));
         })},
        {"--device", true, play([&](auto v) {
             options.Device = ParseNumber<int32_t>("--device", v, BuiltInSynthDevice, 1'000'000);
         })},
        {"--tempo", true,
         play([&](auto v) { options.Play.Tempo = ParseNumber<int32_t>("--tempo", v, 1, 100000); })},
        {"--follow-tempo", false, play([&](auto) { options.Play.FollowTempo = true; })},
        {"--loops", true,
         play([&](auto v) { options.Play.LoopCount = ParseNumber<int32_t>("--loops", v, 0, 1000000); })},
        {"--transpose", true,
         play([&](auto v) { options.Play.Transpose = ParseNumber<int32_t>("--transpose", v, -127, 127); })},
        {"--endless", false, play([&](auto) { options.Play.Endless = true; })},
        {"--duration", true, play([&](auto v) {
             options.DurationMs = ParseNumber<int64_t>("--duration", v, 0, int64_t{1} << 40);
         })},
        {"--count-in", true,
         play([&](auto v) { options.Practice.CountIn.Bars = ParseNumber<int32_t>("--count-in", v, 0, 2); })},
        {"--trainer", true, play([&](auto v) { options.Practice.Trainer = ParseTrainerOption(v); })},
        {"--mute", true, play([&](auto v) { options.Practice.Mute = ParseMuteOption(v); })},
        {"--part-volume", true, play([&](auto v) { ApplyMixer("--part-volume", v, options.Mixer); })},
        {"--mute-part", true, play([&](auto v) { ApplyMixer("--mute-part", v, options.Mixer); })},
        {"--click", true, play([&](auto v) {
             options.Practice.Click = {true, ParseClick(v)};
         })},
    };
    ApplyOptions(argc, argv, rules, [&](std::string_view operand) {
        playOptions = true;
        if (!options.File.empty())
            throw TUsageError{"only one example file, please"};
        options.File = operand;
    });
    if (options.ListPorts) {
        if (playOptions)
            throw TUsageError{"--list-ports goes alone"};
        return options;
    }
    if (options.File.empty())
        throw TUsageError{"no example file given"};
    if (options.Port && options.Device)
        throw TUsageError{"--port or --device, not both"};
    return options;
}

int Fail(const std::string& text)
{
    std::cerr << "tikarem-play: " << text << '\n';
    return 1;
}

// The signal handler and the timing thread tell the main thread through
// this pipe; writing to a pipe is safe in both places.
int wakePipe[2] = {-1, -1};
constexpr char WakeSignal = 's';
constexpr char WakeEnd = 'e';
constexpr char WakeServerGone = 'j';

void Wake(char why)
{
    const ssize_t ignored = write(wakePipe[1], &why, 1);
    (void)ignored; // a full pipe has a wake-up in it already
}

void OnSignal(int) { Wake(WakeSignal); }

// The JACK server's reason for shutting down, copied on the library's thread.
char serverGoneReason[256] = {};
void OnJackShutdown(const char* reason)
{
    std::snprintf(serverGoneReason, sizeof serverGoneReason, "%s", reason);
    Wake(WakeServerGone);
}

// The first Ctrl+C stops the play and resets the output; a second one, with
// the handler gone, ends the program at once. Being ended (SIGTERM) and the
// terminal going away (SIGHUP) stop the play the same way.
bool InstallSignals()
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        if (sigaction(signal, &action, nullptr) != 0)
            return false;
    return true;
}

bool OpenWakePipe()
{
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    return true;
}

// Passes the end of the play on to the main thread; the other notifications
// (beats, tempo, loop passes) have nothing to show here.
class TEndNotify final : public TPlayerNotify {
public:
    void PostMessage(uint32_t message, int32_t code, int32_t) override
    {
        if (message == PM_PLAYER && code == PN_END)
            Wake(WakeEnd);
    }
};

// The player beeps when an output fails to open, reset or close.
std::atomic<int> beeps{0};
void CountBeep() { beeps.fetch_add(1); }

int ListPorts()
{
    const std::vector<std::string> names = MidiOutputNames();
    std::printf("-1  built-in synthesizer (through %s)\n", BuiltInSynthSoundServer().c_str());
    for (std::size_t i = 0; i < names.size(); ++i)
        std::printf("%zu  %s\n", i, names[i].c_str());
    if (names.empty())
        std::cerr << "tikarem-play: no MIDI ports (no ALSA sequencer ports, no JACK server answering)\n";
    if (PipeWireRunning() && !JackServerRunning())
        std::cerr << "tikarem-play: PipeWire runs here; start this program through pw-jack to see its "
                     "JACK ports\n";
    return 0;
}

// The device that the options choose, or a message saying why there is none.
std::optional<int32_t> ChooseDevice(const TOptions& options, const std::vector<std::string>& names,
                                    std::string& error)
{
    if (!options.Connect.empty() && !options.Port && !options.Device) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == JackOwnPortChoice)
                return static_cast<int32_t>(i);
        error = "--connect needs a JACK server, and none answers";
        return std::nullopt;
    }
    if (options.Port) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == *options.Port)
                return static_cast<int32_t>(i);
        error = "no MIDI port named '" + *options.Port + "' (see --list-ports)";
        return std::nullopt;
    }
    const int32_t device = options.Device.value_or(BuiltInSynthDevice);
    if (device != BuiltInSynthDevice && static_cast<std::size_t>(device) >= names.size()) {
        error = "no device " + std::to_string(device) + " (see --list-ports)";
        return std::nullopt;
    }
    return device;
}

// Says once when the built-in synthesizer's sound is lost, and once when it
// is back.
void TellSound(bool& sounding)
{
    const bool now = BuiltInSynthSounding();
    if (now == sounding)
        return;
    sounding = now;
    std::cerr
        << (now ? "tikarem-play: sound is back: the sound server answers again\n"
                : "tikarem-play: sound lost: the sound server went away; trying again every few seconds\n");
}

// Waits for the end of the play, a signal or the end of the duration; says
// what ended it. With `watchSound`, tells of the built-in synthesizer's
// sound meanwhile.
char WaitForEnd(std::optional<int64_t> durationMs, bool watchSound)
{
    constexpr int WatchMs = 250;
    bool sounding = true;
    const int64_t endNs = durationMs ? MonotonicNowNs() + *durationMs * 1'000'000 : 0;
    for (;;) {
        if (watchSound)
            TellSound(sounding);
        int timeoutMs = watchSound ? WatchMs : -1;
        if (durationMs) {
            const int64_t leftNs = endNs - MonotonicNowNs();
            if (leftNs <= 0)
                return WakeEnd;
            const int leftMs = static_cast<int>(std::min<int64_t>((leftNs + 999'999) / 1'000'000, 1'000'000));
            timeoutMs = timeoutMs < 0 ? leftMs : std::min(timeoutMs, leftMs);
        }
        pollfd wait{wakePipe[0], POLLIN, 0};
        const int ready = poll(&wait, 1, timeoutMs);
        if (ready < 0 && errno != EINTR)
            return WakeEnd;
        char why = 0;
        if (ready > 0 && read(wakePipe[0], &why, 1) == 1 &&
            (why == WakeSignal || why == WakeEnd || why == WakeServerGone))
            return why;
    }
}

int Play(const TOptions& options)
{
    std::error_code fsError;
    if (!std::filesystem::is_regular_file(options.File, fsError))
        return Fail(options.File + ": no such file");
    const std::vector<std::string> names = MidiOutputNames();
    std::string error;
    const std::optional<int32_t> device = ChooseDevice(options, names, error);
    if (!device)
        return Fail(error);
    const std::string outputName = *device == BuiltInSynthDevice ? std::string("the built-in synthesizer")
                                                                 : names[static_cast<std::size_t>(*device)];
    // The own JACK port lives as long as the program, wherever a server
    // answers, with the connections asked for.
    TJackMidiPort& jackPort = TJackMidiPort::Shared();
    if (!options.Connect.empty()) {
        const std::vector<TMidiPort> ports = ListMidiPorts();
        if (*device == BuiltInSynthDevice ||
            ports[static_cast<std::size_t>(*device)].Kind != TMidiPortKind::Jack)
            return Fail("--connect goes with a JACK port as the output, not " + outputName);
        jackPort.SetKeptConnections(options.Connect);
    }
    // The clock port's connections are kept too, and made when it registers.
    if (options.ClockPort) {
        jackPort.SetKeptConnections(options.ClockConnect, TJackOwnPort::Clock);
        jackPort.WantClockPort(true);
    }
    jackPort.Ensure();
    if (options.ClockPort && jackPort.PortName(TJackOwnPort::Clock).empty())
        return Fail("--clock-port needs a JACK server, and none answers");
    for (const TJackOwnPort which : {TJackOwnPort::Out, TJackOwnPort::Clock}) {
        const std::vector<std::string>& wanted =
            which == TJackOwnPort::Out ? options.Connect : options.ClockConnect;
        const std::vector<std::string> connected = jackPort.Connections(which);
        for (const std::string& port : wanted)
            if (std::find(connected.begin(), connected.end(), port) == connected.end())
                return Fail("cannot connect " + jackPort.PortName(which) + " to '" + port + "'");
    }
    if (options.Clock && *device == BuiltInSynthDevice)
        return Fail("--clock goes with a MIDI port (--port, --device or --connect)");
    if (!OpenWakePipe() || !InstallSignals())
        return Fail("cannot set up the Ctrl+C handling");
    SetErrorBeepHook(&CountBeep);
    SetJackShutdownHook(&OnJackShutdown);

    TEndNotify notify;
    TVop_Player player(SystemTimers(), SystemOutputFactory());
    player.SetNotifyWindow(&notify);
    player.DeviceID = *device;
    player.Practice = options.Practice;
    player.SendClock = options.Clock;
    player.ClockPort = options.ClockPort;
    player.SetClockOutputFactory(SystemClockOutputFactory());
    try {
        player.LoadExampleFile(options.File);
    } catch (const EConvertError& e) {
        return Fail(options.File + ": " + e.what());
    }
    if (!player.OutputOpen) {
        std::string why;
        if (*device == BuiltInSynthDevice && !BuiltInSynthError().empty()) {
            why = ": " + BuiltInSynthError();
            // Every way tried, so that the one to mend can be found.
            for (const std::string& tried : BuiltInSynthDriversTried())
                why += "\n  tried " + tried;
        }
        return Fail(outputName + " does not open" + why);
    }
    player.SetMixer(ResolvedClickPart(options.Mixer, options.Practice.Click.On));
    const TPlayStart start = StartPlay(player, options.Play);
    if (start == TPlayStart::NoExample)
        return Fail(options.File + ": no example in the file");
    if (start == TPlayStart::NoEvents)
        return Fail(options.File + ": the first example has no events");
    if (options.ClockPort && !player.ClockOutputOpen) {
        player.Stop();
        return Fail(std::string(JackClockPortName) + " does not open: the JACK server went away");
    }
    std::cerr << "tikarem-play: playing " << options.File << " through " << outputName
              << (options.ClockPort ? ", the MIDI clock on " + jackPort.PortName(TJackOwnPort::Clock) : "")
              << (options.Play.Endless && !options.DurationMs ? "; Ctrl+C stops\n" : "\n");

    beeps = 0;
    const char why = WaitForEnd(options.DurationMs, *device == BuiltInSynthDevice);
    player.Stop();
    if (why == WakeServerGone)
        return Fail("the JACK server shut down (" +
                    std::string(serverGoneReason[0] ? serverGoneReason : "no reason given") +
                    "); the play stopped");
    if (beeps.load() > 0)
        return Fail(outputName + " did not reset or close cleanly; notes may still sound");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    IgnoreBrokenPipeSignal();
    return RunCommandLine(
        argc, argv, "tikarem-play", TIKAREM_VERSION, Usage, ParseOptions,
        [](const TOptions& options) { return options.ListPorts ? ListPorts() : Play(options); });
}
