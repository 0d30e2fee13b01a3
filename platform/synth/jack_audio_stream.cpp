/*
 * Opens a JACK client for the built-in synthesizer, checks that the server's rate matches the
 * synthesizer's, registers two output ports, hooks process, xrun and shutdown callbacks, activates
 * the client and connects its ports to the server's physical playback inputs. Each process
 * callback reads the monotonic clock first, then hands both port buffers to the render function
 * given to Start. The xrun and shutdown callbacks update the atomic counter and flag that other
 * threads read.
 */
#include "jack_audio_stream.h"

#include <jack/jack.h>

#include <algorithm>

#include "ports/jack_midi_port.h"
#include "timing/real_timer_service.h"

namespace {

constexpr const char* SynthClientName = "Tikarem synth";

} // namespace

int JackServerSampleRate()
{
    jack_client_t* client = OpenJackClient("Tikarem-query");
    if (client == nullptr)
        return 0;
    const int rate = static_cast<int>(jack_get_sample_rate(client));
    CloseJackClient(client);
    return rate;
}

bool TJackAudioStream::Start(int sampleRate, TRender render, void* user, std::string& error)
{
    // Stop first, so that a second Start closes the previous client instead of leaving it open;
    // Stop does nothing more when no client is open.
    Stop();
    jack_client_t* client = OpenJackClient(SynthClientName);
    if (client == nullptr) {
        error = "no JACK server answered";
        return false;
    }
    const int rate = static_cast<int>(jack_get_sample_rate(client));
    // No resampling happens: a 44100 Hz server with a 48000 Hz synthesizer fails here, and the
    // client is closed again.
    if (rate != sampleRate) {
        CloseJackClient(client);
        error = "the JACK server runs at " + std::to_string(rate) + " Hz and the synthesizer at " +
                std::to_string(sampleRate) + " Hz (it takes the rate when the program starts)";
        return false;
    }
    render_ = render;
    user_ = user;
    // client_ is stored before the port checks, so that the Stop calls below close it.
    client_ = client;
    left_ = jack_port_register(client, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    right_ = jack_port_register(client, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    periodFrames_ = static_cast<int>(jack_get_buffer_size(client));
    overruns_ = 0;
    if (left_ == nullptr || right_ == nullptr) {
        Stop();
        error = "the JACK server refused the synthesizer's ports";
        return false;
    }
    // The callbacks are set before jack_activate, since JACK takes them only on an inactive
    // client.
    jack_set_process_callback(client, &TJackAudioStream::Process, this);
    jack_set_xrun_callback(
        client,
        [](void* self) {
            static_cast<TJackAudioStream*>(self)->overruns_.fetch_add(1, std::memory_order_relaxed);
            return 0;
        },
        this);
    jack_on_shutdown(
        client, [](void* self) { static_cast<TJackAudioStream*>(self)->running_.store(false); }, this);
    // Set before activation, so that a shutdown callback coming right after it is not overwritten.
    running_.store(true, std::memory_order_release);
    if (jack_activate(client) != 0) {
        Stop();
        error = "the JACK server did not start the synthesizer's client";
        return false;
    }
    // Into the first two playback ports (one port takes both sides).
    int ahead = periodFrames_;
    if (const char** playback =
            jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
        const char* leftTarget = playback[0];
        // With a single playback port both sides go to it; with none, nothing is connected and
        // ahead stays one period.
        const char* rightTarget = leftTarget != nullptr && playback[1] != nullptr ? playback[1] : leftTarget;
        if (leftTarget != nullptr) {
            jack_connect(client, jack_port_name(left_), leftTarget);
            jack_connect(client, jack_port_name(right_), rightTarget);
            jack_latency_range_t range{};
            jack_port_get_latency_range(left_, JackPlaybackLatency, &range);
            // The larger of one period and the left port's maximum playback latency: a 256-frame
            // period with 768 frames of latency gives 768.
            ahead = std::max(ahead, static_cast<int>(range.max));
        }
        jack_free(playback);
    }
    aheadFrames_ = ahead;
    return true;
}

void TJackAudioStream::Stop()
{
    running_.store(false, std::memory_order_release);
    if (client_ == nullptr)
        return;
    // Deactivated before the client is closed, so that no process callback runs while it goes.
    jack_deactivate(client_);
    CloseJackClient(client_);
    client_ = nullptr;
    left_ = nullptr;
    right_ = nullptr;
}

std::string TJackAudioStream::LeftPortName() const { return left_ != nullptr ? jack_port_name(left_) : ""; }

std::string TJackAudioStream::RightPortName() const
{
    return right_ != nullptr ? jack_port_name(right_) : "";
}

int TJackAudioStream::Process(uint32_t frames, void* self)
{
    // First of all, so that it is as close to the cycle's start as can be.
    const int64_t nowNs = MonotonicNowNs();
    auto* me = static_cast<TJackAudioStream*>(self);
    auto* left = static_cast<float*>(jack_port_get_buffer(me->left_, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(me->right_, frames));
    // The render function fills both buffers for the whole cycle; returning 0 keeps the client
    // running.
    me->render_(me->user_, nowNs, static_cast<int>(frames), left, right);
    return 0;
}
