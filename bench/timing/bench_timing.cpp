// How well the player keeps time on the real timing thread.
//
// A dense example (sixteenth notes at 240 BPM, then a run of 2-tick gaps) is
// played on repeat into an output that timestamps every message against the
// due time of the timer that sent it. In the same run, a bare loop of
// clock_nanosleep at absolute times, on a thread with the same settings as
// the timing thread, waits for the same due times: the best this machine can
// do. The two take turns, so that both see the same noise.
//
//   bench_timing [--seconds N] [--rounds N]    (defaults: 20 s each, 4 rounds)
//
// The last line is "p99 lateness us: player <a> bare <b>".
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/midi_message.h"
#include "engine/midi_output.h"
#include "engine/play_setup.h"
#include "engine/player_notify.h"
#include "engine/recording_output.h"
#include "engine/virtual_timer_service.h"
#include "engine/vop_player.h"
#include "synth/fluid_output.h"
#include "timing/real_timer_service.h"

namespace {

constexpr int Tempo = 240;
// The example on repeat at that tempo.
const TPlaySetup Repeating{.Tempo = Tempo, .Endless = true};

int64_t CpuNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// One bar of sixteenth notes (24 ticks apart), then half a bar of notes 2
// ticks apart; a blink at tick 0 marks each pass.
void BuildExample(TVop_Player& player)
{
    auto example = std::make_unique<TExample>();
    auto add = [&](int tick, int status, int key, int value) {
        example->Add(std::make_unique<TMIDIObject>(tick, status, key, value));
    };
    add(0, StatusBlink, 1, 1);
    int key = 60;
    for (int step = 0; step < 16; ++step) {
        add(step * 24, StatusNoteOn, key, 100);
        add(step * 24 + 24, StatusNoteOff, key, 0);
        key = 60 + (step + 1) % 12;
    }
    for (int step = 0; step < 48; ++step) {
        add(384 + step * 2, StatusNoteOn | DrumChannel, 42, 80);
        add(384 + step * 2 + 2, StatusNoteOff | DrumChannel, 42, 0);
    }
    player.Examples.DeleteAll();
    player.Examples.Add(std::move(example));
}

struct TSample {
    int64_t SendNs;
    int64_t DueNs;
};

// An output that timestamps each message against the due time of the
// running timer. Allocation-free: room for every message is reserved
// beforehand, and the recording output keeps nothing of its own.
std::unique_ptr<TMidiOutput> StampOutput(const TTimerService& timers, std::vector<TSample>& samples,
                                         std::atomic<std::size_t>& count)
{
    return std::make_unique<TRecordingOutput>(&MonotonicNowNs, [&](const TRecordingOutput::TRecord& record) {
        const int64_t due = timers.CurrentDueNs();
        if (record.Kind != TRecordingOutput::TKind::Message || due == 0)
            return; // not a message, or sent by the window thread (Start's all-notes-off)
        const std::size_t i = count.load(std::memory_order_relaxed);
        if (i < samples.size()) {
            samples[i] = TSample{record.Time, due};
            count.store(i + 1, std::memory_order_release);
        }
    });
}

struct TStats {
    double P50 = 0, P99 = 0, Max = 0;
    std::size_t Count = 0;
};

TStats Percentiles(std::vector<double> values)
{
    TStats s;
    s.Count = values.size();
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        const auto index = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
        return values[std::min(index, values.size() - 1)];
    };
    s.P50 = at(0.50);
    s.P99 = at(0.99);
    s.Max = values.back();
    return s;
}

// The due-time offsets (ns from the first) of the chain's callbacks, taken
// from the same player on virtual time.
std::vector<int64_t> VirtualSchedule(int64_t seconds)
{
    TVirtualTimerService timers;
    std::vector<int64_t> offsets;
    offsets.reserve(static_cast<std::size_t>(seconds) * 400);
    // The due time of each callback that sends, once.
    TVop_Player player(timers, [&](int32_t) {
        return std::make_unique<TRecordingOutput>(
            TRecordingOutput::TClock{}, [&](const TRecordingOutput::TRecord& record) {
                const int64_t due = timers.CurrentDueNs();
                if (record.Kind == TRecordingOutput::TKind::Message && due != 0 &&
                    (offsets.empty() || offsets.back() != due))
                    offsets.push_back(due);
            });
    });
    BuildExample(player);
    player.OpenOutput();
    StartPlay(player, Repeating);
    timers.RunUntil(seconds * 1'000'000'000 + 2'000'000);
    player.Stop();
    const int64_t first = offsets.empty() ? 0 : offsets.front();
    for (auto& o : offsets)
        o -= first;
    return offsets;
}

struct TRoundResult {
    std::vector<double> LatenessUs;
    double DriftUs = 0; // last due time against the virtual schedule
    double SendDriftUs = 0;
    int64_t CpuNs = 0;
    int64_t WallNs = 0;
};

TRoundResult PlayerRound(TRealTimerService& timers, double seconds, const std::vector<int64_t>& schedule)
{
    std::vector<TSample> samples(static_cast<std::size_t>(seconds * 1000) + 1000);
    std::atomic<std::size_t> count{0};
    TVop_Player player(timers, [&](int32_t) { return StampOutput(timers, samples, count); });
    BuildExample(player);
    player.OpenOutput();

    const int64_t cpuBefore = CpuNs(CLOCK_PROCESS_CPUTIME_ID);
    const int64_t wallBefore = MonotonicNowNs();
    StartPlay(player, Repeating);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    player.Stop();
    TRoundResult r;
    r.WallNs = MonotonicNowNs() - wallBefore;
    r.CpuNs = CpuNs(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;

    const std::size_t n = count.load(std::memory_order_acquire);
    r.LatenessUs.reserve(n);
    std::size_t callbacks = 0;
    int64_t lastDue = 0;
    for (std::size_t i = 0; i < n; ++i) {
        r.LatenessUs.push_back(static_cast<double>(samples[i].SendNs - samples[i].DueNs) / 1000.0);
        if (samples[i].DueNs != lastDue) {
            lastDue = samples[i].DueNs;
            ++callbacks;
        }
    }
    if (n > 0 && callbacks > 0 && callbacks <= schedule.size()) {
        const int64_t expected = schedule[callbacks - 1];
        r.DriftUs = static_cast<double>(lastDue - samples[0].DueNs - expected) / 1000.0;
        r.SendDriftUs = static_cast<double>(samples[n - 1].SendNs - samples[0].DueNs - expected) / 1000.0;
    }
    return r;
}

TRoundResult BareRound(double seconds, const std::vector<int64_t>& schedule)
{
    TRoundResult r;
    std::thread thread([&] {
        ApplyTimingThreadSettings();
        std::vector<double> lateness(schedule.size());
        std::size_t n = 0;
        const int64_t cpuBefore = CpuNs(CLOCK_THREAD_CPUTIME_ID);
        const int64_t start = MonotonicNowNs() + 1'000'000;
        const int64_t end = start + static_cast<int64_t>(seconds * 1e9);
        int64_t lastDue = start;
        int64_t lastWake = start;
        for (std::size_t i = 0; i < schedule.size(); ++i) {
            const int64_t due = start + schedule[i];
            if (due > end)
                break;
            timespec ts{};
            ts.tv_sec = static_cast<time_t>(due / 1'000'000'000);
            ts.tv_nsec = static_cast<long>(due % 1'000'000'000);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
            }
            const int64_t now = MonotonicNowNs();
            lateness[n++] = static_cast<double>(now - due) / 1000.0;
            lastDue = due;
            lastWake = now;
        }
        r.CpuNs = CpuNs(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
        r.WallNs = lastWake - start;
        r.DriftUs = 0; // the bare loop sleeps to the schedule itself
        r.SendDriftUs = static_cast<double>(lastWake - lastDue) / 1000.0;
        lateness.resize(n);
        r.LatenessUs = std::move(lateness);
    });
    thread.join();
    return r;
}

void Print(const char* name, const TStats& s, double driftUs, double sendDriftUs, double cpuMsPerSecond)
{
    std::printf("%-6s events %zu  lateness us: p50 %.1f  p99 %.1f  max %.1f  drift at end: due %.1f us, "
                "sent %.1f us  CPU %.3f ms per s of play (%.3f %% of a core)\n",
                name, s.Count, s.P50, s.P99, s.Max, driftUs, sendDriftUs, cpuMsPerSecond,
                cpuMsPerSecond / 10.0);
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 20;
    int rounds = 4;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    const double roundSeconds = seconds / rounds;

    TRealTimerService timers;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const TTimingThreadSettings settings = timers.ThreadSettings();
    std::printf("timing thread: timer slack 1 ns %s, SCHED_FIFO %s (priority %d)\n",
                settings.TimerSlackSet ? "set" : "refused", settings.RealTime ? "granted" : "refused",
                settings.Priority);

    const std::vector<int64_t> schedule = VirtualSchedule(static_cast<int64_t>(roundSeconds) + 2);
    // One pass of the example: 480 ticks, 1250 ms at exactly 240 BPM.
    int64_t passNs = 0;
    {
        TVirtualTimerService probe;
        std::vector<int64_t> blinks;
        struct TBlinks final : TPlayerNotify {
            TVirtualTimerService* Timers = nullptr;
            std::vector<int64_t>* Times = nullptr;
            void PostMessage(uint32_t, int32_t code, int32_t) override
            {
                if (code == PN_BLINK)
                    Times->push_back(Timers->NowNs());
            }
        } notify;
        notify.Timers = &probe;
        notify.Times = &blinks;
        TVop_Player player(probe, [](int32_t) { return std::unique_ptr<TMidiOutput>(); });
        player.SetNotifyWindow(&notify);
        BuildExample(player);
        StartPlay(player, Repeating);
        probe.RunUntilMs(3000);
        player.Stop();
        if (blinks.size() >= 2)
            passNs = blinks[1] - blinks[0];
    }
    std::printf(
        "example: 16 sixteenths (24 ticks, 62.5 ms -> 62) and 48 gaps of 2 ticks (5.21 ms -> 5) at "
        "%d BPM; one pass lasts %.1f ms against 1250.0 ms at the exact tempo (the gaps' own rounding)\n",
        Tempo, static_cast<double>(passNs) / 1e6);

    std::vector<double> playerLate, bareLate;
    TRoundResult lastPlayer, lastBare;
    int64_t playerCpu = 0, playerWall = 0, bareCpu = 0, bareWall = 0;
    for (int round = 0; round < rounds; ++round) {
        TRoundResult p = PlayerRound(timers, roundSeconds, schedule);
        TRoundResult b = BareRound(roundSeconds, schedule);
        playerLate.insert(playerLate.end(), p.LatenessUs.begin(), p.LatenessUs.end());
        bareLate.insert(bareLate.end(), b.LatenessUs.begin(), b.LatenessUs.end());
        playerCpu += p.CpuNs;
        playerWall += p.WallNs;
        bareCpu += b.CpuNs;
        bareWall += b.WallNs;
        std::printf("round %d: player p99 %.1f us, bare p99 %.1f us, player drift at end %.1f us\n",
                    round + 1, Percentiles(p.LatenessUs).P99, Percentiles(b.LatenessUs).P99, p.DriftUs);
        lastPlayer = std::move(p);
        lastBare = std::move(b);
        std::fflush(stdout);
    }
    const TStats ps = Percentiles(playerLate);
    const TStats bs = Percentiles(bareLate);
    auto perSecond = [](int64_t cpu, int64_t wall) {
        return wall > 0 ? static_cast<double>(cpu) / 1e6 / (static_cast<double>(wall) / 1e9) : 0.0;
    };
    Print("player", ps, lastPlayer.DriftUs, lastPlayer.SendDriftUs, perSecond(playerCpu, playerWall));
    Print("bare", bs, lastBare.DriftUs, lastBare.SendDriftUs, perSecond(bareCpu, bareWall));
    std::printf("ratio p99 player/bare: %.2f\n", bs.P99 > 0 ? ps.P99 / bs.P99 : 0.0);
    std::printf(
        "built-in synthesizer: audio period %d frames at %d Hz = %.2f ms (events wait up to one period), "
        "%d periods = %.2f ms of output latency\n",
        BuiltInSynthPeriodFrames, BuiltInSynthSampleRate,
        1000.0 * BuiltInSynthPeriodFrames / BuiltInSynthSampleRate, BuiltInSynthPeriods,
        1000.0 * BuiltInSynthPeriodFrames * BuiltInSynthPeriods / BuiltInSynthSampleRate);
    std::printf("p99 lateness us: player %.1f bare %.1f\n", ps.P99, bs.P99);
    return 0;
}
