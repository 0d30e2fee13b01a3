// The built-in synthesizer's stream to a PulseAudio server (PipeWire's
// too, through its PulseAudio server), on a real-time thread of its own.
//
// FluidSynth's own PulseAudio driver asks for a buffer of one period, and
// the server then keeps only a quarter of it (2.7 ms at a 512-frame period)
// in its own buffer: any hold-up of a few milliseconds, routine on a busy or
// virtual machine, underruns it. Its writes also wait for libpulse's
// mainloop thread, which runs at normal priority. This stream keeps
// `Periods` periods of latency, is asked for one period at a time, and runs
// its mainloop on its own real-time thread; the renderer learns the
// stream's clock from when the requests come, as from any driver's
// callbacks.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

struct pa_mainloop;
struct pa_stream;

class TPulseStream {
public:
    struct TConfig {
        int SampleRate = 48000;
        int PeriodFrames = 512;
        int Periods = 4;          // the stream's latency, in periods
        int RealtimePriority = 0; // SCHED_FIFO priority of the thread; 0 for none
    };
    // Renders one period, asked for at `nowNs` (the monotonic clock).
    using TRender = void (*)(void* user, int64_t nowNs, int frames, float* left, float* right);

    TPulseStream() = default;
    TPulseStream(const TPulseStream&) = delete;
    TPulseStream& operator=(const TPulseStream&) = delete;
    ~TPulseStream() { Stop(); }

    // Connects to the default server and starts playing; false, with the
    // reason, when no server answers or the stream is refused.
    bool Start(const TConfig& config, TRender render, void* user, std::string& error);
    // Ends the stream and its thread. Safe to call twice.
    void Stop();

    // False once the server has gone away (the context or the stream
    // failed: the thread has ended), or before Start.
    bool Running() const { return running_.load(std::memory_order_acquire); }
    // How often the server ran out of what the stream had given it.
    int64_t Underruns() const { return underruns_.load(std::memory_order_relaxed); }

private:
    void Run(std::promise<std::string>& ready);
    static void OnWrite(pa_stream* stream, std::size_t bytes, void* self);
    void WritePeriods(pa_stream* stream, std::size_t bytes);

    TConfig config_;
    TRender render_ = nullptr;
    void* user_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<int64_t> underruns_{0};
    std::atomic<pa_mainloop*> loop_{nullptr};
    // The audio thread's buffers, sized before it starts.
    std::vector<float> left_, right_, interleaved_;
};
