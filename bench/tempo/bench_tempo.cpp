// How exactly the player keeps the tempo set, on virtual time (no server, no
// waiting): every bundled click and groove is played on repeat for ten
// minutes at each of a range of tempos and at its own. Each beat lamp and
// each note-on is matched with its tick in the example; the tempo error is
// how far the time from the first of them to each later one (a beat or more
// on) is from that many ticks at the set tempo, in parts per million.
//
//   bench_tempo [--minutes N] [--data FOLDER]   (defaults: 10, the bundled examples)
//
// The last line is "tempo error ppm: worst <x>".
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/midi_message.h"
#include "engine/play_events.h"
#include "engine/play_setup.h"
#include "engine/recording_output.h"
#include "engine/virtual_timer_service.h"
#include "engine/vop_player.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t Tempos[] = {20, 37, 60, 97, 120, 132, 177, 199, 240};
constexpr int64_t NsPerTickAtTempoOne = 625'000'000; // 60 s / 96 ticks a quarter
constexpr int64_t TicksPerBeat = 96;

bool IsNoteOn(uint32_t message) { return (message & 0xF0) == StatusNoteOn && (message >> 16 & 0x7F) > 0; }

// What one play showed: the times of the lamps and the note-ons, in order.
struct TTimes {
    std::vector<int64_t> Lamps;
    std::vector<int64_t> Notes;
};

// The ticks of the lamps and note-ons of an example repeated for as long as
// `passes` passes, counted from its first event.
struct TTicks {
    std::vector<int64_t> Lamps;
    std::vector<int64_t> Notes;
};

TTicks ExpectedTicks(const TExample& example, int64_t passes)
{
    TTicks ticks;
    const int64_t first = example[0]->Ticker;
    const int64_t pass = example[example.Count() - 1]->Ticker - first;
    for (int64_t p = 0; p < passes; ++p)
        for (int i = 0; i < example.Count(); ++i) {
            const TMIDIObject& e = *example[i];
            const int64_t tick = p * pass + e.Ticker - first;
            if (e.Status == StatusBlink)
                ticks.Lamps.push_back(tick);
            else if (e.Status >= StatusNoteOff && IsNoteOn(e.ShortMessage()))
                ticks.Notes.push_back(tick);
        }
    return ticks;
}

// The worst tempo error, in ppm, of the times against their ticks: from the
// first to every one a beat or more later. -1 when the counts do not match
// (a lost or extra event).
double WorstPpm(const std::vector<int64_t>& times, const std::vector<int64_t>& ticks, int32_t tempo,
                int64_t* compared)
{
    if (times.empty())
        return 0;
    if (times.size() > ticks.size())
        return -1;
    double worst = 0;
    for (std::size_t n = 1; n < times.size(); ++n) {
        const int64_t span = ticks[n] - ticks[0];
        if (span < TicksPerBeat)
            continue;
        const long double exactNs = static_cast<long double>(span) * NsPerTickAtTempoOne / tempo;
        const long double playedNs = static_cast<long double>(times[n] - times[0]);
        worst = std::max(worst, static_cast<double>(std::fabs(playedNs / exactNs - 1) * 1e6));
        ++*compared;
    }
    return worst;
}

TTimes Play(const std::string& file, std::optional<int32_t> tempo, int64_t durationNs, TVop_Player*& used,
            TVirtualTimerService& timers)
{
    TTimes times;
    TPlayEventLog log([&timers] { return timers.NowNs(); },
                      [&times](const TPlayEvent& event) {
                          if (event.Kind == TPlayEvent::TKind::Notify && event.Code == PN_BLINK)
                              times.Lamps.push_back(event.Ns);
                          else if (event.Kind == TPlayEvent::TKind::Midi && IsNoteOn(event.Message))
                              times.Notes.push_back(event.Ns);
                      });
    TVop_Player player(timers, [&log](int32_t) {
        return std::make_unique<TRecordingOutput>(TRecordingOutput::TClock{}, log.Listener());
    });
    player.SetNotifyWindow(&log);
    TPlaySetup setup;
    setup.Tempo = tempo;
    setup.Endless = true;
    if (LoadAndStartPlay(player, file, setup) != TPlayStart::Started)
        return times;
    used = &player;
    timers.RunUntil(durationNs);
    used = nullptr;
    player.Stop();
    return times;
}

struct TResult {
    double LampsPpm = 0;
    double NotesPpm = 0;
    int64_t Compared = 0;
    bool Faulty = false;
};

TResult Measure(const std::string& file, std::optional<int32_t> tempo, int64_t durationNs)
{
    TResult result;
    TVirtualTimerService timers;
    TVop_Player* player = nullptr;
    // A second player reads the example (the one that played is gone).
    TVop_Player reader(timers, {});
    reader.LoadExampleFile(file);
    const TExample* example = reader.Examples.Count() > 0 ? reader.Examples[0] : nullptr;
    if (example == nullptr || example->Count() < 2) {
        result.Faulty = true;
        return result;
    }
    const int32_t setTempo = tempo.value_or(reader.ExampleTempo(0));
    const TTimes times = Play(file, tempo, durationNs, player, timers);
    const int64_t pass = (*example)[example->Count() - 1]->Ticker - (*example)[0]->Ticker;
    const int64_t passNs = pass * NsPerTickAtTempoOne / setTempo;
    const TTicks ticks = ExpectedTicks(*example, durationNs / std::max<int64_t>(passNs, 1) + 2);
    result.LampsPpm = WorstPpm(times.Lamps, ticks.Lamps, setTempo, &result.Compared);
    result.NotesPpm = WorstPpm(times.Notes, ticks.Notes, setTempo, &result.Compared);
    result.Faulty = result.LampsPpm < 0 || result.NotesPpm < 0 || times.Lamps.empty() || times.Notes.empty();
    return result;
}

std::vector<fs::path> Examples(const fs::path& data)
{
    std::vector<fs::path> files;
    for (const char* folder : {"Clicks", "Drums"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(data / folder, error))
            if (entry.path().extension() == ".MDI")
                files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool ParseCount(const char* text, int64_t& value)
{
    const char* end = text + std::strlen(text);
    const auto [ptr, error] = std::from_chars(text, end, value);
    return error == std::errc() && ptr == end && value > 0 && value <= 24 * 60;
}

} // namespace

int main(int argc, char** argv)
{
    int64_t minutes = 10;
    fs::path data = TIKAREM_BENCH_DATA;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--minutes" && i + 1 < argc && ParseCount(argv[i + 1], minutes)) {
            ++i;
        } else if (arg == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_tempo [--minutes N] [--data FOLDER]\n");
            return 2;
        }
    }
    const std::vector<fs::path> files = Examples(data);
    if (files.empty()) {
        std::fprintf(stderr, "bench_tempo: no clicks or grooves in %s\n", data.string().c_str());
        return 1;
    }
    const int64_t durationNs = minutes * 60'000'000'000;
    std::printf("%zu clicks and grooves, %lld minutes on repeat each\n", files.size(),
                static_cast<long long>(minutes));

    std::vector<std::optional<int32_t>> tempos(std::begin(Tempos), std::end(Tempos));
    tempos.push_back(std::nullopt); // each at its own
    double worst = 0;
    int faults = 0;
    for (const std::optional<int32_t>& tempo : tempos) {
        double lamps = 0;
        double notes = 0;
        int64_t compared = 0;
        std::string worstFile;
        for (const fs::path& file : files) {
            const TResult r = Measure(file.string(), tempo, durationNs);
            if (r.Faulty) {
                ++faults;
                std::printf("  %s: events lost or missing\n", file.filename().string().c_str());
                continue;
            }
            if (std::max(r.LampsPpm, r.NotesPpm) > std::max(lamps, notes))
                worstFile = file.filename().string();
            lamps = std::max(lamps, r.LampsPpm);
            notes = std::max(notes, r.NotesPpm);
            compared += r.Compared;
        }
        const std::string label = tempo ? std::to_string(*tempo) : std::string("own");
        std::printf("tempo %-4s lamps %.4f ppm  notes %.4f ppm  (%lld spans; worst %s)\n", label.c_str(),
                    lamps, notes, static_cast<long long>(compared),
                    worstFile.empty() ? "-" : worstFile.c_str());
        std::fflush(stdout);
        worst = std::max({worst, lamps, notes});
    }
    if (faults > 0)
        std::printf("%d plays lost or added events\n", faults);
    std::printf("tempo error ppm: worst %.4f\n", worst);
    return faults > 0 ? 1 : 0;
}
