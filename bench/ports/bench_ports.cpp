// How evenly clicks arrive at a JACK MIDI port.
//
// A click (one note every quarter note) plays on repeat through the player on
// the real timing thread to a recording JACK client in this process, which
// notes the frame at which each note-on arrives. A straight line fitted to
// the onsets against their click numbers is the grid they should lie on; the
// distances from it are the jitter. The same runs first through the program's
// JACK output (each message at its frame) and then through RtMidi's JACK
// client (each message at the start of the next cycle), for comparison.
//
// With --clock the player sends the MIDI clock through the program's JACK
// output, and the ticks (24 a quarter note) are measured the same way: their
// jitter against a fitted grid, and the tempo that grid plays against the set
// one, on the server's frame clock. With --only clock-port the notes go to
// an output on the monotonic clock (as the built-in synthesizer's) and the
// clock alone to the program's port Tikarem:clock, on that port's own frames.
//
// It needs a JACK server; scripts/with-jackd.sh starts a private one:
//
//   scripts/with-jackd.sh --realtime build/bin/bench_ports [--distances] [--clicks N] [--tempo N]
//                                              [--attempts N] [--only jack|rtmidi|clock|clock-port]
//
// (defaults: 100 clicks at 240 BPM; the clock runs as long, 24 ticks a click). The server overruns when it is
// kept waiting for longer than about a period (jackd1 skips that cycle), which a busy machine does now and
// then; the frames after it no longer keep time with the clock, for any output. So a run with overruns is
// measured again, up to --attempts times, and the one that counts gets a grid of its own for each stretch
// between overruns (stretches of fewer than three clicks are left out). At least 80 % of the clicks must be
// measured. --distances prints each click's distance from the grid. The last line is "port onsets us: p99 <a>
// peak-to-peak <b>" for the program's JACK output; with --only clock (or clock-port) it is "clock ticks us:
// p99 <a> peak-to-peak <b> tempo error ppm <c>".
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/system_player.h"
#include "engine/midi_message.h"
#include "engine/play_setup.h"
#include "engine/vop_player.h"
#include "ports/jack_midi_port.h"
#include "ports/jack_output.h"
#include "ports/rtmidi_output.h"
#include "tests/support/jack_recorder.h"

namespace {

constexpr int ClickKey = 76;
constexpr int TicksPerClick = 96; // a quarter note
constexpr int StatusEndMark = 20; // passed over by the player; gives the pass its length
constexpr uint8_t StatusClock = 0xF8;
constexpr int ClocksPerQuarter = 24;

// What is measured at the port: the clicks' note-ons, or the clock's ticks
// (sent with the notes, or alone on the clock port beside notes that go
// elsewhere).
enum class TMeasured { Clicks, Clock, ClockPort };

bool Counts(const TJackRecorder::TEvent& e, TMeasured measured)
{
    if (measured != TMeasured::Clicks)
        return e.Size == 1 && e.Bytes[0] == StatusClock;
    return e.Size == 3 && StatusKind(e.Bytes[0]) == StatusNoteOn && e.Bytes[1] == ClickKey && e.Bytes[2] > 0;
}

int PerQuarter(TMeasured measured) { return measured == TMeasured::Clicks ? 1 : ClocksPerQuarter; }

// The notes' output beside the clock port: it takes the monotonic clock (no
// Clock() of its own) and sounds nothing.
class TSilentOutput final : public TMidiOutput {
public:
    bool Open() override { return open_ = true; }
    void SendShort(uint32_t) override {}
    bool Reset() override { return true; }
    bool Close() override { return !(open_ = false); }
    bool IsOpen() const override { return open_; }

private:
    bool open_ = false;
};

void BuildClick(TVop_Player& player)
{
    auto example = std::make_unique<TExample>();
    example->Add(std::make_unique<TMIDIObject>(0, StatusNoteOn | DrumChannel, ClickKey, 100));
    example->Add(std::make_unique<TMIDIObject>(TicksPerClick / 2, StatusNoteOff | DrumChannel, ClickKey, 0));
    example->Add(std::make_unique<TMIDIObject>(TicksPerClick, StatusEndMark, 0, 0));
    player.Examples.DeleteAll();
    player.Examples.Add(std::move(example));
}

struct TResult {
    std::size_t Clicks = 0;    // measured: in stretches of three or more
    std::size_t Stretches = 0; // between the server's overruns
    double P99Us = 0;
    double PeakToPeakUs = 0;
    double MaxUs = 0;
    double SpacingUs = 0;            // of the fitted grid
    double TempoErrorPpm = 0;        // the grid's tempo against the set one
    std::vector<double> DistancesUs; // of each measured click from the grid
};

struct TOnset {
    double Us = 0;         // from the first click
    uint32_t Overruns = 0; // the server's, before it arrived
};

// Fits onset = a + b * click number by least squares and measures the
// distances from that line. An overrun of the server moves all later frames
// against the clock, for any output; so each stretch between overruns gets a
// grid of its own (one spacing for all, each its own offset), and stretches
// of fewer than three clicks are left out.
TResult Fit(const std::vector<TOnset>& onsets, double nominalSpacingUs)
{
    TResult r;
    struct TStretch {
        std::vector<double> X, Y;
    };
    std::vector<TStretch> stretches;
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        if (i == 0 || onsets[i].Overruns != onsets[i - 1].Overruns)
            stretches.emplace_back();
        stretches.back().X.push_back(std::round((onsets[i].Us - onsets.front().Us) / nominalSpacingUs));
        stretches.back().Y.push_back(onsets[i].Us);
    }
    std::erase_if(stretches, [](const TStretch& s) { return s.X.size() < 3; });
    double sxx = 0, sxy = 0;
    std::vector<double> meanX, meanY;
    for (const TStretch& s : stretches) {
        const auto n = static_cast<double>(s.X.size());
        double mx = 0, my = 0;
        for (std::size_t i = 0; i < s.X.size(); ++i) {
            mx += s.X[i] / n;
            my += s.Y[i] / n;
        }
        for (std::size_t i = 0; i < s.X.size(); ++i) {
            sxx += (s.X[i] - mx) * (s.X[i] - mx);
            sxy += (s.X[i] - mx) * (s.Y[i] - my);
        }
        meanX.push_back(mx);
        meanY.push_back(my);
    }
    if (stretches.empty() || sxx <= 0)
        return r;
    const double b = sxy / sxx;
    for (std::size_t k = 0; k < stretches.size(); ++k)
        for (std::size_t i = 0; i < stretches[k].X.size(); ++i)
            r.DistancesUs.push_back(stretches[k].Y[i] - (meanY[k] + b * (stretches[k].X[i] - meanX[k])));
    r.Clicks = r.DistancesUs.size();
    r.Stretches = stretches.size();
    const auto [lowest, highest] = std::minmax_element(r.DistancesUs.begin(), r.DistancesUs.end());
    r.PeakToPeakUs = *highest - *lowest;
    std::vector<double> magnitudes;
    for (double d : r.DistancesUs)
        magnitudes.push_back(std::fabs(d));
    std::sort(magnitudes.begin(), magnitudes.end());
    const auto at = static_cast<std::size_t>(0.99 * static_cast<double>(magnitudes.size() - 1) + 0.5);
    r.P99Us = magnitudes[std::min(at, magnitudes.size() - 1)];
    r.MaxUs = magnitudes.back();
    r.SpacingUs = b;
    return r;
}

struct TRecording {
    std::vector<TOnset> Onsets; // from the first counted one
    uint64_t Late = 0;          // the JACK output's counters
    uint64_t Lost = 0;
    uint64_t Overruns = 0; // the server's, meanwhile
    int64_t ClockRestarts = 0;
};

// Plays the click through the output until `count` note-ons (or clock
// ticks) have arrived after the first one (left out: it comes while the
// chain starts), and returns their onsets.
TRecording Record(TJackRecorder& recorder, std::unique_ptr<TMidiOutput> output, int count, int tempo,
                  TMeasured measured)
{
    TRecording result;
    auto* jackOutput = dynamic_cast<TJackOutput*>(output.get());
    TVop_Player player(SystemTimers(), [&output](int32_t) { return std::move(output); });
    BuildClick(player);
    if (measured == TMeasured::Clock) {
        // A port, not the built-in synthesizer: the clock goes out.
        player.DeviceID = 0;
        player.SendClock = true;
    }
    if (measured == TMeasured::ClockPort) {
        player.ClockPort = true;
        player.SetClockOutputFactory(SystemClockOutputFactory());
    }
    player.OpenOutput();
    if (!player.OutputOpen) {
        std::fprintf(stderr, "bench_ports: the output does not open\n");
        return result;
    }
    std::vector<TJackRecorder::TEvent> events;
    recorder.Take(events); // whatever came before
    events.clear();
    const uint64_t overrunsBefore = recorder.Overruns();
    StartPlay(player, TPlaySetup{.Tempo = tempo, .Endless = true});

    std::vector<TJackRecorder::TEvent> clicksIn;
    const int quarters = count / PerQuarter(measured);
    const auto limit =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(static_cast<int64_t>(quarters + 10) * 60'000 / tempo + 5'000);
    while (static_cast<int>(clicksIn.size()) < count + 1 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        recorder.Take(events);
        for (const TJackRecorder::TEvent& e : events)
            if (Counts(e, measured))
                clicksIn.push_back(e);
        events.clear();
    }
    player.Stop();
    result.Overruns = recorder.Overruns() - overrunsBefore;
    if (jackOutput != nullptr) {
        result.Late = jackOutput->LateMessages();
        result.Lost = jackOutput->LostMessages();
        result.ClockRestarts = jackOutput->ClockRestarts();
    }
    const double usPerFrame = 1e6 / recorder.SampleRate();
    for (std::size_t i = 1; i < clicksIn.size() && static_cast<int>(result.Onsets.size()) < count; ++i)
        result.Onsets.push_back(
            {static_cast<double>(static_cast<int32_t>(clicksIn[i].Frame - clicksIn[1].Frame)) * usPerFrame,
             clicksIn[i].Overruns});
    return result;
}

// Measures until a run has no server overrun, at most `attempts` times; the
// last run counts either way.
TResult Measure(const char* name, TJackRecorder& recorder,
                const std::function<std::unique_ptr<TMidiOutput>()>& make, int count, int tempo, int attempts,
                bool printDistances, TMeasured measured = TMeasured::Clicks)
{
    TRecording recording;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        recording = Record(recorder, make(), count, tempo, measured);
        if (recording.Overruns == 0 || attempt == attempts)
            break;
        std::printf("%-14s run %d left out: %llu server overruns during it\n", name, attempt,
                    static_cast<unsigned long long>(recording.Overruns));
    }
    const int perQuarter = PerQuarter(measured);
    const TResult result = Fit(recording.Onsets, 60e6 / tempo / perQuarter);
    std::printf(
        "%-14s %s %zu in %zu stretches  grid %.1f us apart  |distance| p99 %.1f us  max %.1f us  "
        "peak-to-peak %.1f us  (late %llu, lost %llu, clock restarts %lld, server overruns %llu)\n",
        name, measured != TMeasured::Clicks ? "ticks" : "clicks", result.Clicks, result.Stretches,
        result.SpacingUs, result.P99Us, result.MaxUs, result.PeakToPeakUs,
        static_cast<unsigned long long>(recording.Late), static_cast<unsigned long long>(recording.Lost),
        static_cast<long long>(recording.ClockRestarts), static_cast<unsigned long long>(recording.Overruns));
    // The tempo heard at the port: the fitted grid's spacing, on the
    // server's frame clock, against the quarter note the tempo sets.
    TResult counted = result;
    if (result.SpacingUs > 0) {
        const double played = 60e6 / (result.SpacingUs * perQuarter);
        counted.TempoErrorPpm = (played / tempo - 1.0) * 1e6;
        std::printf("%-14s tempo: set %d, played %.6f (%+.2f ppm)\n", name, tempo, played,
                    counted.TempoErrorPpm);
    }
    if (printDistances)
        for (std::size_t i = 0; i < result.DistancesUs.size(); ++i)
            std::printf("  %s %zu: %+.1f us\n", measured != TMeasured::Clicks ? "tick" : "click", i + 1,
                        result.DistancesUs[i]);
    std::fflush(stdout);
    return counted;
}

} // namespace

int main(int argc, char** argv)
{
    int clicks = 100;
    int tempo = 240;
    int attempts = 3;
    bool printDistances = false;
    std::string only;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--distances") == 0; ++i)
        printDistances = true;
    for (int i = printDistances ? 2 : 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--clicks") == 0)
            clicks = std::max(3, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--tempo") == 0)
            tempo = std::clamp(std::atoi(argv[i + 1]), 20, 600);
        else if (std::strcmp(argv[i], "--attempts") == 0)
            attempts = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--only") == 0)
            only = argv[i + 1];
    }

    TJackRecorder recorder;
    std::string error;
    if (!recorder.Open("bench-recorder", error)) {
        std::fprintf(stderr, "bench_ports: %s; run it through scripts/with-jackd.sh\n", error.c_str());
        return 1;
    }
    const std::string port = recorder.PortName();
    const double periodMs = 1e3 * recorder.PeriodFrames() / recorder.SampleRate();
    std::printf(
        "server: %u Hz, period %u frames (%.2f ms); the timing thread hands the JACK output each message "
        "%.2f ms before its frame; %d clicks at %d BPM\n",
        recorder.SampleRate(), recorder.PeriodFrames(), periodMs,
        static_cast<double>(JackLeadNs(recorder.PeriodFrames(), recorder.SampleRate())) / 1e6, clicks, tempo);

    if (only == "clock" || only == "clock-port") {
        const int ticks = clicks * ClocksPerQuarter;
        const bool ownPort = only == "clock-port";
        if (ownPort) {
            TJackMidiPort& own = TJackMidiPort::Shared();
            own.SetKeptConnections({port}, TJackOwnPort::Clock);
            own.WantClockPort(true);
            if (!own.Ensure() || own.PortName(TJackOwnPort::Clock).empty()) {
                std::fprintf(stderr, "bench_ports: %s does not register\n", JackClockPortName);
                return 1;
            }
        }
        const TResult clock =
            ownPort ? Measure(
                          "JACK clock port", recorder, [] { return std::make_unique<TSilentOutput>(); },
                          ticks, tempo, attempts, printDistances, TMeasured::ClockPort)
                    : Measure(
                          "JACK clock", recorder, [&port] { return std::make_unique<TJackOutput>(port); },
                          ticks, tempo, attempts, printDistances, TMeasured::Clock);
        const auto enoughTicks = static_cast<std::size_t>((ticks * 4 + 4) / 5);
        if (clock.Clicks < enoughTicks) {
            std::fprintf(stderr, "bench_ports: fewer than %zu clock ticks measured\n", enoughTicks);
            return 1;
        }
        std::printf("clock ticks us: p99 %.1f peak-to-peak %.1f tempo error ppm %.2f\n", clock.P99Us,
                    clock.PeakToPeakUs, clock.TempoErrorPpm);
        return 0;
    }
    TResult jack, rtmidi;
    const bool wantJack = only.empty() || only == "jack";
    const bool wantRtMidi = only.empty() || only == "rtmidi";
    if (wantJack)
        jack = Measure(
            "JACK output", recorder, [&port] { return std::make_unique<TJackOutput>(port); }, clicks, tempo,
            attempts, printDistances);
    if (wantRtMidi)
        rtmidi = Measure(
            "RtMidi direct", recorder,
            [&port] { return std::make_unique<TRtMidiOutput>(TRtMidiApi::Jack, port); }, clicks, tempo,
            attempts, printDistances);
    const auto enough = static_cast<std::size_t>((clicks * 4 + 4) / 5);
    const bool haveJack = jack.Clicks >= enough;
    const bool haveRtMidi = rtmidi.Clicks >= enough;
    if (haveRtMidi)
        std::printf("RtMidi direct onsets us: p99 %.1f peak-to-peak %.1f\n", rtmidi.P99Us,
                    rtmidi.PeakToPeakUs);
    if (haveJack)
        std::printf("port onsets us: p99 %.1f peak-to-peak %.1f\n", jack.P99Us, jack.PeakToPeakUs);
    // Too few clicks measured: no figure to trust.
    const bool complete = (haveJack || !wantJack) && (haveRtMidi || !wantRtMidi);
    if (!complete)
        std::fprintf(stderr, "bench_ports: fewer than %zu clicks measured\n", enough);
    return complete ? 0 : 1;
}
