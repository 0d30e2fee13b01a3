/*
 * Asks the system's sound server over the PulseAudio protocol for its sample rate. It runs a
 * private mainloop and, once the context is ready, asks for the server's info and then for its
 * default sink's info. The loop keeps stepping until both answers are in, the context goes bad, or
 * the deadline passes. Beside this sit a once-only process-wide ignoring of SIGPIPE and a quiet
 * trial open of ALSA's default playback device.
 */
#include "sound_server.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <alsa/asoundlib.h>
#include <signal.h>

#include <chrono>
#include <mutex>
#include <string>

namespace {

// Filled in by the two callbacks through their user pointer. The Done flags tell the loop that an
// answer has come, and a rate of 0 means no rate was heard.
struct TQuery {
    int ServerRate = 0;
    int SinkRate = 0;
    std::string SinkName;
    bool ServerDone = false;
    bool SinkDone = false;
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* user)
{
    auto* query = static_cast<TQuery*>(user);
    if (info) {
        query->ServerRate = static_cast<int>(info->sample_spec.rate);
        if (info->default_sink_name)
            query->SinkName = info->default_sink_name;
    }
    query->ServerDone = true;
}

void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* user)
{
    auto* query = static_cast<TQuery*>(user);
    // The list ends with a call with eol set, and an error also sets eol. Either way the sink is
    // marked done, and a SinkRate that is still 0 leaves the server rate to be used.
    if (eol != 0 || !info) {
        query->SinkDone = true;
        return;
    }
    query->SinkRate = static_cast<int>(info->sample_spec.rate);
}

} // namespace

int SoundServerSampleRate(int timeoutMs)
{
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return 0;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Tikarem");
    TQuery query;
    bool asked = false, askedSink = false;
    // PA_CONTEXT_NOAUTOSPAWN keeps the connection from starting a server when none is running.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            // The asked flags make each request go out only once, although the loop passes here on
            // every iteration.
            if (state == PA_CONTEXT_READY && !asked) {
                asked = true;
                if (pa_operation* op = pa_context_get_server_info(context, OnServerInfo, &query))
                    pa_operation_unref(op);
            }
            if (query.ServerDone && !askedSink) {
                askedSink = true;
                pa_operation* op = query.SinkName.empty()
                                       ? nullptr
                                       : pa_context_get_sink_info_by_name(context, query.SinkName.c_str(),
                                                                          OnSinkInfo, &query);
                // With no default sink name, or a request that could not be made, no sink answer
                // will ever come, so SinkDone is set here and the loop is not left waiting for it.
                if (op)
                    pa_operation_unref(op);
                else
                    query.SinkDone = true;
            }
            if (query.ServerDone && query.SinkDone)
                break;
            // Wait at most 50 ms at a time, so that the deadline holds.
            if (pa_mainloop_prepare(loop, 50'000) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    // The sink's rate wins over the server's. A sink at 48000 on a server at 44100 gives 48000,
    // and no answer at all gives 0.
    return query.SinkRate > 0 ? query.SinkRate : query.ServerRate;
}

void IgnoreBrokenPipeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPIPE, &action, nullptr);
    });
}

namespace {

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

} // namespace

std::string AlsaDefaultDeviceError()
{
    // The quiet handler is set only for this one open. Setting nullptr afterwards restores ALSA's
    // default handler.
    snd_lib_error_set_handler(QuietAlsa);
    snd_pcm_t* pcm = nullptr;
    // A nonblocking open returns an error for a busy device instead of waiting for it.
    const int result = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (result == 0)
        snd_pcm_close(pcm);
    snd_lib_error_set_handler(nullptr);
    return result == 0 ? std::string() : std::string(snd_strerror(result));
}
