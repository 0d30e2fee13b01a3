#include "pulse_stream.h"

#include <pthread.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <sched.h>

#include <future>
#include <mutex>

#include "timing/real_timer_service.h"

namespace {

constexpr int64_t ConnectTimeoutNs = 5'000'000'000;
constexpr std::size_t FrameBytes = 2 * sizeof(float);

std::mutex WakeLock; // guards waking a loop against its being freed

std::string PulseError(pa_context* context) { return pa_strerror(pa_context_errno(context)); }

// Runs the loop until `done` or a deadline; false at the deadline or when
// the loop fails.
template <class TDone>
bool IterateUntil(pa_mainloop* loop, TDone done)
{
    const int64_t deadline = MonotonicNowNs() + ConnectTimeoutNs;
    while (!done()) {
        if (MonotonicNowNs() > deadline)
            return false;
        if (pa_mainloop_prepare(loop, 100'000) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

} // namespace

bool TPulseStream::Start(const TConfig& config, TRender render, void* user, std::string& error)
{
    Stop();
    config_ = config;
    render_ = render;
    user_ = user;
    const auto frames = static_cast<std::size_t>(config.PeriodFrames);
    left_.assign(frames, 0.0f);
    right_.assign(frames, 0.0f);
    interleaved_.assign(2 * frames, 0.0f);
    stop_.store(false);

    std::promise<std::string> ready;
    std::future<std::string> answer = ready.get_future();
    thread_ = std::thread([this, &ready] { Run(ready); });
    error = answer.get();
    if (error.empty())
        return true;
    thread_.join();
    return false;
}

void TPulseStream::Stop()
{
    if (!thread_.joinable())
        return;
    stop_.store(true);
    {
        std::lock_guard<std::mutex> guard(WakeLock);
        if (pa_mainloop* loop = loop_.load())
            pa_mainloop_wakeup(loop);
    }
    thread_.join();
}

void TPulseStream::Run(std::promise<std::string>& ready)
{
    if (config_.RealtimePriority > 0) {
        // Where the system allows it; a normal thread plays too, only less surely.
        const sched_param param{.sched_priority = config_.RealtimePriority};
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
    pa_mainloop* loop = pa_mainloop_new();
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tikarem");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "tikarem");
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    pa_context* context = pa_context_new_with_proplist(pa_mainloop_get_api(loop), "Tikarem", properties);
    pa_stream* stream = nullptr;
    std::string error;

    const auto contextSettled = [&] {
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    };
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        !IterateUntil(loop, contextSettled) || pa_context_get_state(context) != PA_CONTEXT_READY) {
        error = "no sound server answered (" + PulseError(context) + ")";
    } else {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(config_.SampleRate), 2};
        stream = pa_stream_new_with_proplist(context, "Tikarem synthesizer", &spec, nullptr, properties);
        const auto periodBytes =
            static_cast<uint32_t>(static_cast<std::size_t>(config_.PeriodFrames) * FrameBytes);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = periodBytes * static_cast<uint32_t>(config_.Periods);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = periodBytes;
        attr.fragsize = static_cast<uint32_t>(-1);
        // The server splits the latency between its own buffer and the
        // queue, and asks for a period whenever one has been played.
        const auto flags = PA_STREAM_ADJUST_LATENCY;
        const auto streamSettled = [&] {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        };
        if (!stream) {
            error = "the sound server refused the stream (" + PulseError(context) + ")";
        } else {
            pa_stream_set_write_callback(stream, &TPulseStream::OnWrite, this);
            pa_stream_set_underflow_callback(
                stream,
                [](pa_stream*, void* self) {
                    static_cast<TPulseStream*>(self)->underruns_.fetch_add(1, std::memory_order_relaxed);
                },
                this);
            if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0 ||
                !IterateUntil(loop, streamSettled) || pa_stream_get_state(stream) != PA_STREAM_READY)
                error = "the sound server refused the stream (" + PulseError(context) + ")";
        }
    }
    pa_proplist_free(properties);

    if (error.empty()) {
        // A server that goes away (killed, restarted) fails the context or
        // the stream; the loop itself would go on waiting for good, and the
        // stream would count as running.
        pa_context_set_state_callback(
            context,
            [](pa_context* c, void* user) {
                const pa_context_state_t state = pa_context_get_state(c);
                if (!PA_CONTEXT_IS_GOOD(state))
                    pa_mainloop_quit(static_cast<pa_mainloop*>(user), 1);
            },
            loop);
        pa_stream_set_state_callback(
            stream,
            [](pa_stream* st, void* user) {
                const pa_stream_state_t state = pa_stream_get_state(st);
                if (!PA_STREAM_IS_GOOD(state))
                    pa_mainloop_quit(static_cast<pa_mainloop*>(user), 1);
            },
            loop);
        loop_.store(loop);
        running_.store(true, std::memory_order_release);
        ready.set_value({});
        while (!stop_.load(std::memory_order_acquire))
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0)
                break; // the server went away: the stream ends
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        running_.store(false, std::memory_order_release);
        std::lock_guard<std::mutex> guard(WakeLock);
        loop_.store(nullptr);
    } else {
        ready.set_value(error);
    }
    if (stream) {
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
}

void TPulseStream::OnWrite(pa_stream* stream, std::size_t bytes, void* self)
{
    static_cast<TPulseStream*>(self)->WritePeriods(stream, bytes);
}

// Writes whole periods; a remainder waits for the next request, which
// counts it again. Every period of a request is rendered at its time:
// when a request is for several periods (the thread was held up), the
// later ones are less late than the first, never early.
void TPulseStream::WritePeriods(pa_stream* stream, std::size_t bytes)
{
    const int frames = config_.PeriodFrames;
    const std::size_t periodBytes = static_cast<std::size_t>(frames) * FrameBytes;
    const int64_t now = MonotonicNowNs();
    for (; bytes >= periodBytes; bytes -= periodBytes) {
        render_(user_, now, frames, left_.data(), right_.data());
        for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i) {
            interleaved_[2 * i] = left_[i];
            interleaved_[2 * i + 1] = right_[i];
        }
        if (pa_stream_write(stream, interleaved_.data(), periodBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
    }
}
