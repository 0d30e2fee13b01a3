// The built-in synthesizer's stream to a JACK server: a client of its own
// ("Tikarem synth") with two audio output ports, connected to the server's
// playback ports, rendering one period per process callback. The renderer
// learns the stream's clock from when the callbacks come, as from any
// driver's. Used in place of the PulseAudio stream (pulse_stream.h) when a
// JACK server answers, PipeWire's included when the program runs with its
// JACK library.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

// The sample rate of the JACK server that answers, or 0 when none does.
// Never starts a server.
int JackServerSampleRate();

class TJackAudioStream {
public:
    // Renders `frames` frames heard from `nowNs` on (the monotonic clock).
    using TRender = void (*)(void* user, int64_t nowNs, int frames, float* left, float* right);

    TJackAudioStream() = default;
    TJackAudioStream(const TJackAudioStream&) = delete;
    TJackAudioStream& operator=(const TJackAudioStream&) = delete;
    ~TJackAudioStream() { Stop(); }

    // Opens the client at the server's rate, which has to be `sampleRate`
    // (the synthesizer's), connects its ports "left" and "right" to the
    // first two playback ports, and starts rendering; false, with the reason,
    // when no server answers, its rate differs or the client is refused.
    bool Start(int sampleRate, TRender render, void* user, std::string& error);
    // Ends the client. Safe to call twice.
    void Stop();

    // False once the server has shut down, or before Start.
    bool Running() const { return running_.load(std::memory_order_acquire); }
    // The server's period (frames per callback; 0 before Start).
    int PeriodFrames() const { return periodFrames_; }
    // How long a callback's first frame waits before it is heard, by what
    // the server says of the playback ports' latency (at least a period).
    int AheadFrames() const { return aheadFrames_; }
    // The server's overruns since Start.
    int64_t Overruns() const { return overruns_.load(std::memory_order_relaxed); }
    // The full names of the ports it plays into (empty before Start).
    std::string LeftPortName() const;
    std::string RightPortName() const;

private:
    static int Process(uint32_t frames, void* self);

    TRender render_ = nullptr;
    void* user_ = nullptr;
    jack_client_t* client_ = nullptr;
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    int periodFrames_ = 0;
    int aheadFrames_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<int64_t> overruns_{0};
};
