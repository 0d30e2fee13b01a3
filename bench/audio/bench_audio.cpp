// How exactly the built-in synthesizer's clicks are heard, through a real
// sound server.
//
// Starts a private PulseAudio server (or PipeWire with its PulseAudio
// server) with a null sink, keeps a silent stream playing into it, warms the
// synthesizer's stream up, then plays clicks 125 ms apart through the real
// player on the real timing thread into the real built-in synthesizer
// output, while recording the sink's monitor. The onsets found in the
// recording are fitted to a grid: the jitter is their distance from it, the
// drift the grid's spacing against 125 ms of the monotonic clock, and the
// latency the time from Start to the first onset.
//
// With --server jack the synthesizer plays through a JACK server that must
// already run (a private one with the dummy backend:
// scripts/with-jackd.sh --realtime build/bin/bench_audio --server jack); no PulseAudio
// is started and none is reachable, so the synthesizer takes JACK, and the
// benchmark records the synthesizer's own ports "Tikarem synth:left/right"
// through a JACK client of its own, in the server's frames.
//
//   bench_audio [--clicks N] [--key K] [--server pulseaudio|pipewire|jack]
//               [--reload-soundfont N]
//
// Drum clicks (channel 10) first, then the same on a melodic instrument.
// --reload-soundfont N loads the SoundFont again N times while the drum
// clicks play (each load into a second synthesizer, swapped in between two
// periods, as a SoundFont change does). The last line is "audio onsets us:
// p99 <x> peak-to-peak <y> latency-ms <z> late <l> underruns <u>": the drum
// clicks' onsets, then the events applied after their block and the times
// the server ran dry, over both rounds. Needs bench/audio/setup.sh; PipeWire's session
// manager also needs a D-Bus session (dbus-run-session bench_audio ...).
#include <fcntl.h>
#include <jack/jack.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/midi_message.h"
#include "engine/midi_output.h"
#include "engine/play_setup.h"
#include "engine/vop_player.h"
#include "synth/fluid_output.h"
#include "timing/real_timer_service.h"

extern char** environ;

namespace {

constexpr int Rate = 48000;
constexpr int Tempo = 120;
constexpr int ClickTicks = 24; // a sixteenth: 125 ms at 120 BPM

std::string Folder;
// The server's processes, ended on the way out, also after a failure.
std::vector<pid_t> ServerPids;

void StopServer()
{
    for (auto it = ServerPids.rbegin(); it != ServerPids.rend(); ++it) {
        kill(*it, SIGTERM);
        waitpid(*it, nullptr, 0);
    }
    ServerPids.clear();
}

void Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_audio: %s\n", what.c_str());
    StopServer();
    std::_Exit(1);
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        Fail("cannot start " + args[0] + " (run bench/audio/setup.sh)");
    return pid;
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

bool WaitFor(const std::string& path, int ms)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Puts every thread of a server process on the real-time scheduler, as a
// desktop's rtkit does for its audio threads. Without it the server's own
// threads stall for 10 to 40 ms at times on a busy or virtual machine, and
// the stream underruns whatever the client does.
void MakeRealTime(pid_t pid)
{
    const sched_param param{.sched_priority = 40};
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const pid_t tid = std::atoi(task.path().filename().c_str());
        if (sched_setscheduler(tid, SCHED_RR, &param) != 0)
            std::fprintf(stderr, "bench_audio: thread %d of the server stays unprivileged: %s\n", tid,
                         std::strerror(errno));
    }
}

// The private server; its processes end with the benchmark.
struct TServer {
    std::vector<pid_t>& Pids = ServerPids;
    ~TServer() { StopServer(); }
};

void StartPulseAudio(TServer& server)
{
    Write(Folder + "/bench.pa",
          "load-module module-null-sink sink_name=bench rate=48000 channels=2 norewinds=1\n"
          "load-module module-native-protocol-unix socket=" +
              Folder +
              "/native auth-anonymous=1\n"
              "set-default-sink bench\n");
    server.Pids.push_back(
        Spawn({"pulseaudio", "-n", "-F", Folder + "/bench.pa", "--daemonize=no", "--exit-idle-time=-1",
               "--use-pid-file=no", "--disallow-exit", "--realtime=yes", "--log-target=stderr"},
              Folder + "/server.log"));
    if (!WaitFor(Folder + "/native", 10000))
        Fail("PulseAudio did not start; see " + Folder + "/server.log");
}

void StartPipeWire(TServer& server)
{
    // One null sink that every stream plays into, linked by the session
    // manager; the PulseAudio server on our socket.
    const std::string conf = Folder + "/pipewire.conf.d";
    std::filesystem::create_directories(conf);
    Write(conf + "/bench.conf",
          "context.properties = { default.clock.rate = 48000 default.clock.quantum = 512 "
          "default.clock.min-quantum = 512 default.clock.max-quantum = 512 }\n"
          "context.objects = [ { factory = adapter args = { factory.name = support.null-audio-sink "
          "node.name = bench media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = 48000 "
          "monitor.channel-volumes = true object.linger = true } } ]\n");
    const std::string pulseConf = Folder + "/pipewire-pulse.conf.d";
    std::filesystem::create_directories(pulseConf);
    Write(pulseConf + "/bench.conf", "pulse.properties = { server.address = [ \"unix:" + Folder +
                                         "/native\" ] pulse.min.quantum = 512/48000 pulse.default.tlength = "
                                         "1024/48000 }\n");
    setenv("PIPEWIRE_CONFIG_DIR", "/usr/share/pipewire", 1);
    setenv("XDG_CONFIG_HOME", Folder.c_str(), 1);
    std::filesystem::create_directories(Folder + "/pipewire");
    std::filesystem::rename(conf, Folder + "/pipewire/pipewire.conf.d");
    std::filesystem::rename(pulseConf, Folder + "/pipewire/pipewire-pulse.conf.d");
    server.Pids.push_back(Spawn({"pipewire"}, Folder + "/server.log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    server.Pids.push_back(Spawn({"wireplumber"}, Folder + "/session.log"));
    server.Pids.push_back(Spawn({"pipewire-pulse"}, Folder + "/pulse.log"));
    if (!WaitFor(Folder + "/native", 10000))
        Fail("pipewire-pulse did not start; see " + Folder + "/*.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
}

// Records the sink's monitor, and for each read when its last frame was
// made (the monotonic clock less the stream's latency).
struct TRecorder {
    struct TRead {
        double Frame = 0;  // frames recorded with this read
        double TimeNs = 0; // when the last of them was made
    };
    std::vector<float> Mono;
    std::vector<TRead> Reads;
    std::atomic<bool> Running{true};
    std::thread Thread;
    // With JACK: a client of the benchmark's own whose process callback
    // appends each cycle (within the room reserved, so that it allocates
    // nothing) and notes when the cycle came.
    jack_client_t* Client = nullptr;
    jack_port_t* Left = nullptr;
    jack_port_t* Right = nullptr;
    std::atomic<bool> Full{false};

    void Start(const std::string& device)
    {
        Mono.reserve(static_cast<std::size_t>(Rate) * 120);
        Reads.reserve(static_cast<std::size_t>(Rate) * 120 / 256);
        Thread = std::thread([this, device] {
            pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, Rate, 2};
            pa_buffer_attr attr{};
            attr.maxlength = static_cast<uint32_t>(-1);
            attr.fragsize = 256 * 8;
            int error = 0;
            pa_simple* in = pa_simple_new(nullptr, "bench_audio", PA_STREAM_RECORD, device.c_str(), "monitor",
                                          &spec, nullptr, &attr, &error);
            if (!in)
                Fail(std::string("cannot record the monitor: ") + pa_strerror(error));
            std::vector<float> chunk(256 * 2);
            while (Running.load()) {
                if (pa_simple_read(in, chunk.data(), chunk.size() * sizeof(float), &error) < 0)
                    break;
                const int64_t now = MonotonicNowNs();
                const pa_usec_t latency = pa_simple_get_latency(in, &error);
                for (std::size_t i = 0; i < chunk.size(); i += 2)
                    Mono.push_back(chunk[i] + chunk[i + 1]);
                Reads.push_back({static_cast<double>(Mono.size()),
                                 static_cast<double>(now) - static_cast<double>(latency) * 1000.0});
            }
            pa_simple_free(in);
        });
    }
    // Records the built-in synthesizer's two ports (its client "Tikarem synth").
    void StartJack()
    {
        Mono.reserve(static_cast<std::size_t>(Rate) * 120);
        Reads.reserve(static_cast<std::size_t>(Rate) * 120 / 16);
        jack_status_t status{};
        Client = jack_client_open("bench_audio", JackNoStartServer, &status);
        if (Client == nullptr)
            Fail("no JACK server answers to record from");
        Left = jack_port_register(Client, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        Right = jack_port_register(Client, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(Client, &TRecorder::Process, this);
        if (Left == nullptr || Right == nullptr || jack_activate(Client) != 0)
            Fail("the recording JACK client does not start");
        const char** sources =
            jack_get_ports(Client, "^Tikarem synth", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        const bool two = sources != nullptr && sources[0] != nullptr && sources[1] != nullptr;
        const bool connected = two && jack_connect(Client, sources[0], jack_port_name(Left)) == 0 &&
                               jack_connect(Client, sources[1], jack_port_name(Right)) == 0;
        if (sources != nullptr)
            jack_free(sources);
        if (!connected)
            Fail("cannot connect the synthesizer's JACK ports to the recorder");
    }
    static int Process(jack_nframes_t frames, void* self)
    {
        auto* me = static_cast<TRecorder*>(self);
        const int64_t now = MonotonicNowNs();
        if (!me->Running.load() || me->Mono.size() + frames > me->Mono.capacity() ||
            me->Reads.size() == me->Reads.capacity()) {
            me->Full.store(me->Running.load());
            return 0;
        }
        const auto* left = static_cast<const float*>(jack_port_get_buffer(me->Left, frames));
        const auto* right = static_cast<const float*>(jack_port_get_buffer(me->Right, frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
            me->Mono.push_back(left[i] + right[i]);
        // This cycle's frames are made as it comes: its last one a cycle on.
        me->Reads.push_back({static_cast<double>(me->Mono.size()),
                             static_cast<double>(now) + static_cast<double>(frames) * 1e9 / Rate});
        return 0;
    }
    void Stop()
    {
        Running.store(false);
        if (Client != nullptr) {
            jack_client_close(Client);
            Client = nullptr;
            if (Full.load())
                Fail("the recording ran out of room");
            return;
        }
        Thread.join();
    }
};

// The sink's frames on the monotonic clock: a line through the reads from
// `fromFrame` on. The latency each read reports is noisy and now and then
// far off (PipeWire's), the sink's clock steady: the slope is the median of
// the slopes between reads half the recording apart, the line goes through
// the median offset.
struct TSinkClock {
    double Frame0 = 0, Time0Ns = 0, NsPerFrame = 1e9 / Rate;

    TSinkClock(const TRecorder& recorder, std::size_t fromFrame)
    {
        std::vector<TRecorder::TRead> reads;
        for (const TRecorder::TRead& read : recorder.Reads)
            if (read.Frame > static_cast<double>(fromFrame))
                reads.push_back(read);
        if (reads.size() < 10)
            return;
        const std::size_t half = reads.size() / 2;
        std::vector<double> slopes;
        for (std::size_t i = 0; i + half < reads.size(); ++i)
            slopes.push_back((reads[i + half].TimeNs - reads[i].TimeNs) /
                             (reads[i + half].Frame - reads[i].Frame));
        NsPerFrame = Median(slopes);
        Frame0 = reads.front().Frame;
        std::vector<double> offsets;
        for (const TRecorder::TRead& read : reads)
            offsets.push_back(read.TimeNs - reads.front().TimeNs - (read.Frame - Frame0) * NsPerFrame);
        Time0Ns = reads.front().TimeNs + Median(offsets);
    }
    static double Median(std::vector<double> values)
    {
        std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
        return values[values.size() / 2];
    }
    double TimeOf(double frame) const { return Time0Ns + (frame - Frame0) * NsPerFrame; }
    // Frames the sink makes per second of the monotonic clock, against its rate.
    double DriftPpm() const { return (1e9 / NsPerFrame / Rate - 1.0) * 1e6; }
};

// A silent stream into the sink for the whole run.
struct TKeepAlive {
    std::atomic<bool> Running{true};
    std::thread Thread;
    void Start()
    {
        Thread = std::thread([this] {
            pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, Rate, 2};
            int error = 0;
            pa_simple* out = pa_simple_new(nullptr, "bench_audio", PA_STREAM_PLAYBACK, nullptr, "keep-alive",
                                           &spec, nullptr, nullptr, &error);
            if (!out)
                Fail(std::string("cannot play the keep-alive stream: ") + pa_strerror(error));
            std::vector<float> silence(1024 * 2, 0.0f);
            while (Running.load())
                if (pa_simple_write(out, silence.data(), silence.size() * sizeof(float), &error) < 0)
                    break;
            pa_simple_free(out);
        });
    }
    void Stop()
    {
        Running.store(false);
        Thread.join();
    }
};

struct TResult {
    std::size_t Onsets = 0;
    double P99Us = 0, PeakToPeakUs = 0, DriftPpm = 0, LatencyMs = 0, SinkDriftPpm = 0;
};

TResult Analyse(const TRecorder& recorder, std::size_t from, int64_t startNs, std::size_t clicks)
{
    const std::vector<float>& x = recorder.Mono;
    float peak = 0;
    for (std::size_t i = from; i < x.size(); ++i)
        peak = std::max(peak, std::fabs(x[i]));
    std::vector<double> onsets;
    const auto gap = static_cast<std::size_t>(Rate / 16); // 62.5 ms, half the click spacing
    for (std::size_t i = from; i < x.size(); ++i) {
        if (peak > 0 && std::fabs(x[i]) >= 0.2f * peak) {
            onsets.push_back(static_cast<double>(i));
            i += gap;
        }
    }
    TResult r;
    r.Onsets = onsets.size();
    if (onsets.size() < 3)
        return r;
    // Least squares: onset = a + b * index.
    const double n = static_cast<double>(onsets.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        const double xi = static_cast<double>(i);
        sx += xi, sy += onsets[i], sxx += xi * xi, sxy += xi * onsets[i];
    }
    const double b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double a = (sy - b * sx) / n;
    std::vector<double> residualUs;
    for (std::size_t i = 0; i < onsets.size(); ++i)
        residualUs.push_back((onsets[i] - a - b * static_cast<double>(i)) * 1e6 / Rate);
    if (std::getenv("BENCH_AUDIO_RESIDUALS"))
        for (double v : residualUs)
            std::printf("%.0f ", v);
    const auto [low, high] = std::minmax_element(residualUs.begin(), residualUs.end());
    r.PeakToPeakUs = *high - *low;
    std::vector<double> magnitude;
    for (double v : residualUs)
        magnitude.push_back(std::fabs(v));
    std::sort(magnitude.begin(), magnitude.end());
    r.P99Us = magnitude[std::min(magnitude.size() - 1, static_cast<std::size_t>(0.99 * (n - 1) + 0.5))];
    // The clicks' spacing on the monotonic clock against the tempo's 125 ms.
    const TSinkClock sink(recorder, from);
    r.DriftPpm = (b * sink.NsPerFrame / 125e6 - 1.0) * 1e6;
    r.SinkDriftPpm = sink.DriftPpm();
    r.LatencyMs = (sink.TimeOf(onsets.front()) - static_cast<double>(startNs)) / 1e6;
    if (onsets.size() != clicks)
        std::printf("  (found %zu onsets for %zu clicks)\n", onsets.size(), clicks);
    return r;
}

void BuildClicks(TVop_Player& player, int clicks, int status, int key, int program)
{
    auto example = std::make_unique<TExample>();
    if (program >= 0)
        example->Add(std::make_unique<TMIDIObject>(0, StatusProgramChange | (status & 0x0F), program, 0));
    for (int i = 0; i < clicks; ++i) {
        example->Add(std::make_unique<TMIDIObject>(i * ClickTicks, status, key, 110));
        // The note ends a quarter of the way to the next: gaps of 31 and 94 ms, 125 ms in all.
        example->Add(std::make_unique<TMIDIObject>(i * ClickTicks + ClickTicks / 4, status, key, 0));
    }
    player.Examples.DeleteAll();
    player.Examples.Add(std::move(example));
}

TResult PlayRound(TRecorder& recorder, int clicks, int status, int key, int program, const char* name)
{
    TVop_Player player(TRealTimerService::Shared(), [](int32_t) {
        return std::unique_ptr<TMidiOutput>(std::make_unique<TFluidOutput>());
    });
    BuildClicks(player, clicks, status, key, program);
    player.OpenOutput();
    if (!player.OutputOpen)
        Fail("the built-in synthesizer did not open: " + BuiltInSynthError());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const TBuiltInSynthTiming before = BuiltInSynthTiming();
    const std::size_t from = recorder.Mono.size();
    const int64_t start = MonotonicNowNs();
    StartPlay(player, TPlaySetup{.Tempo = Tempo});
    std::this_thread::sleep_for(std::chrono::milliseconds(clicks * 125 + 800));
    player.Stop();
    const TBuiltInSynthTiming after = BuiltInSynthTiming();
    const TResult r = Analyse(recorder, from, start, static_cast<std::size_t>(clicks));
    std::printf(
        "  sink clock %+.1f ppm against the monotonic clock as recorded, %+.1f ppm as the synthesizer "
        "tracks it\n",
        r.SinkDriftPpm, after.DriftPpm);
    std::printf("%-7s onsets %zu  jitter us: p99 %.1f peak-to-peak %.1f  drift %.1f ppm  late events %lld  "
                "latency %.2f ms (lead %.2f ms)  anchor jumps %lld\n",
                name, r.Onsets, r.P99Us, r.PeakToPeakUs, r.DriftPpm,
                static_cast<long long>(after.LateEvents - before.LateEvents), r.LatencyMs,
                static_cast<double>(after.LeadNs) / 1e6,
                static_cast<long long>(after.AnchorJumps - before.AnchorJumps));
    // The tempo heard: the fitted grid's spacing on the monotonic clock (the
    // sink's own clock taken out) against the spacing the tempo sets.
    const double playedTempo = Tempo / (1.0 + r.DriftPpm * 1e-6);
    std::printf("%-7s tempo: set %d, played %.6f (%+.2f ppm)\n", name, Tempo, playedTempo,
                (playedTempo / Tempo - 1.0) * 1e6);
    std::fflush(stdout);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    int clicks = 80;
    int key = 37; // side stick
    std::string kind = "pulseaudio";
    int reloads = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--clicks") == 0)
            clicks = std::max(3, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--key") == 0)
            key = std::atoi(argv[i + 1]) & 0x7F;
        else if (std::strcmp(argv[i], "--server") == 0)
            kind = argv[i + 1];
        else if (std::strcmp(argv[i], "--reload-soundfont") == 0)
            reloads = std::max(0, std::atoi(argv[i + 1]));
        else
            Fail(std::string("unknown option ") + argv[i]);
    }
    char folder[] = "/tmp/tikarem-bench-audio-XXXXXX";
    if (!mkdtemp(folder))
        Fail("cannot make a temporary folder");
    Folder = folder;
    setenv("HOME", folder, 1);
    setenv("XDG_RUNTIME_DIR", folder, 1);
    setenv("PULSE_RUNTIME_PATH", folder, 1);
    setenv("PULSE_SERVER", ("unix:" + Folder + "/native").c_str(), 1);
    setenv("PULSE_SINK", "bench", 1);

    const bool jack = kind == "jack";
    if (!jack && kind != "pulseaudio" && kind != "pipewire")
        Fail("--server takes pulseaudio, pipewire or jack, not " + kind);
    if (jack && std::getenv("JACK_DEFAULT_SERVER") == nullptr)
        Fail("--server jack plays through a JACK server that runs already: "
             "scripts/with-jackd.sh --realtime build/bin/bench_audio --server jack");
    {
        // With JACK, PulseAudio and PipeWire are pointed at the empty
        // temporary folder: nothing answers there.
        TServer server;
        if (kind == "pipewire")
            StartPipeWire(server);
        else if (!jack)
            StartPulseAudio(server);
        for (const pid_t pid : server.Pids)
            MakeRealTime(pid);
        TKeepAlive keepAlive;
        if (!jack)
            keepAlive.Start();
        TRecorder recorder;
        if (!jack)
            recorder.Start("bench.monitor");

        std::string error;
        if (!WarmUpBuiltInSynth({}, error))
            Fail(error);
        {
            // The program starts the stream with the synthesizer, long before
            // the first Start: ten seconds of play let its clock learn the
            // card's drift.
            TFluidOutput warm;
            if (!warm.Open())
                Fail("the built-in synthesizer did not open: " + BuiltInSynthError());
            if (jack) {
                // Its JACK client is there once it opened: record its ports.
                if (BuiltInSynthDriverName() != "jack")
                    Fail("the built-in synthesizer plays through " + BuiltInSynthDriverName() + ", not JACK");
                recorder.StartJack();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10000));
            warm.Close();
        }
        const TBuiltInSynthTiming timing = BuiltInSynthTiming();
        std::printf("server %s, driver %s, %d Hz, period %d frames, lead %.2f ms, drum notes %s\n",
                    kind.c_str(), BuiltInSynthDriverName().c_str(), timing.SampleRate, timing.PeriodFrames,
                    static_cast<double>(timing.LeadNs) / 1e6,
                    timing.SampleAccurate ? "to the frame" : "to the block (SoundFont not padded)");
        std::atomic<int> reloaded{0};
        std::thread reloader([&] {
            // Spread over the drum clicks.
            for (int i = 0; i < reloads; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(clicks * 125 / (reloads + 1)));
                std::string why;
                if (!ReloadBuiltInSynthSoundFont(why))
                    Fail("the SoundFont did not load again: " + why);
                reloaded.fetch_add(1);
            }
        });
        const TResult drums = PlayRound(recorder, clicks, StatusNoteOn | DrumChannel, key, -1, "drums");
        reloader.join();
        if (reloads > 0)
            std::printf("SoundFont loaded again %d times during the drum clicks\n", reloaded.load());
        PlayRound(recorder, clicks, StatusNoteOn, 72, 115, "melodic"); // woodblock
        const TBuiltInSynthTiming end = BuiltInSynthTiming();
        std::printf("stream: %lld callbacks, %lld frames, %lld events lost to a full queue\n",
                    static_cast<long long>(end.Callbacks), static_cast<long long>(end.Frames),
                    static_cast<long long>(end.DroppedEvents));
        recorder.Stop();
        if (!jack)
            keepAlive.Stop();
        std::printf("audio onsets us: p99 %.1f peak-to-peak %.1f latency-ms %.2f late %lld underruns %lld\n",
                    drums.P99Us, drums.PeakToPeakUs, drums.LatencyMs,
                    static_cast<long long>(end.LateEvents - timing.LateEvents),
                    static_cast<long long>(end.Underruns - timing.Underruns));
        std::fflush(stdout);
        // The synthesizer's stream still plays into the server: end without
        // tearing down what static destructors would wait for.
        StopServer();
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
        _exit(0);
    }
}
