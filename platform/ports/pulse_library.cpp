// PulseAudio's client library, loaded when the built-in synthesizer first
// asks for a sound server rather than with the program: with the codecs and
// system libraries it brings, loading it came before the window's first
// frame (util/lazy_library.h).
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>

#include "util/lazy_library.h"

namespace {

// What a function that gives a text says when the library is not there.
constexpr const char* NoLibraryText = "the PulseAudio client library could not be loaded";

} // namespace

// Every PulseAudio function the program calls (see TLazyLibrary).
#define TIKAREM_PULSE_FUNCTIONS(X, V)                                                                        \
    X(pa_mainloop*, pa_mainloop_new, (void), (), nullptr)                                                    \
    V(pa_mainloop_free, (pa_mainloop * m), (m))                                                              \
    X(pa_mainloop_api*, pa_mainloop_get_api, (pa_mainloop * m), (m), nullptr)                                \
    X(int, pa_mainloop_prepare, (pa_mainloop * m, int t), (m, t), -1)                                        \
    X(int, pa_mainloop_poll, (pa_mainloop * m), (m), -1)                                                     \
    X(int, pa_mainloop_dispatch, (pa_mainloop * m), (m), -1)                                                 \
    X(int, pa_mainloop_iterate, (pa_mainloop * m, int b, int* r), (m, b, r), -1)                             \
    V(pa_mainloop_quit, (pa_mainloop * m, int r), (m, r))                                                    \
    V(pa_mainloop_wakeup, (pa_mainloop * m), (m))                                                            \
    X(pa_proplist*, pa_proplist_new, (void), (), nullptr)                                                    \
    V(pa_proplist_free, (pa_proplist * p), (p))                                                              \
    X(int, pa_proplist_sets, (pa_proplist * p, const char* k, const char* v), (p, k, v), -1)                 \
    X(pa_context*, pa_context_new, (pa_mainloop_api * m, const char* n), (m, n), nullptr)                    \
    X(pa_context*, pa_context_new_with_proplist, (pa_mainloop_api * m, const char* n, const pa_proplist* p), \
      (m, n, p), nullptr)                                                                                    \
    X(int, pa_context_connect, (pa_context * c, const char* s, pa_context_flags_t f, const pa_spawn_api* a), \
      (c, s, f, a), -1)                                                                                      \
    V(pa_context_disconnect, (pa_context * c), (c))                                                          \
    V(pa_context_unref, (pa_context * c), (c))                                                               \
    X(pa_context_state_t, pa_context_get_state, (const pa_context* c), (c), PA_CONTEXT_FAILED)               \
    X(int, pa_context_errno, (const pa_context* c), (c), PA_ERR_UNKNOWN)                                     \
    V(pa_context_set_state_callback, (pa_context * c, pa_context_notify_cb_t f, void* d), (c, f, d))         \
    X(pa_operation*, pa_context_get_server_info, (pa_context * c, pa_server_info_cb_t f, void* d),           \
      (c, f, d), nullptr)                                                                                    \
    X(pa_operation*, pa_context_get_sink_info_by_name,                                                       \
      (pa_context * c, const char* n, pa_sink_info_cb_t f, void* d), (c, n, f, d), nullptr)                  \
    V(pa_operation_unref, (pa_operation * o), (o))                                                           \
    X(pa_stream*, pa_stream_new_with_proplist,                                                               \
      (pa_context * c, const char* n, const pa_sample_spec* s, const pa_channel_map* m, pa_proplist* p),     \
      (c, n, s, m, p), nullptr)                                                                              \
    X(int, pa_stream_connect_playback,                                                                       \
      (pa_stream * s, const char* d, const pa_buffer_attr* a, pa_stream_flags_t f, const pa_cvolume* v,      \
       pa_stream* y),                                                                                        \
      (s, d, a, f, v, y), -1)                                                                                \
    X(int, pa_stream_disconnect, (pa_stream * s), (s), -1)                                                   \
    V(pa_stream_unref, (pa_stream * s), (s))                                                                 \
    X(pa_stream_state_t, pa_stream_get_state, (const pa_stream* s), (s), PA_STREAM_FAILED)                   \
    V(pa_stream_set_state_callback, (pa_stream * s, pa_stream_notify_cb_t f, void* d), (s, f, d))            \
    V(pa_stream_set_underflow_callback, (pa_stream * s, pa_stream_notify_cb_t f, void* d), (s, f, d))        \
    V(pa_stream_set_write_callback, (pa_stream * s, pa_stream_request_cb_t f, void* d), (s, f, d))           \
    X(int, pa_stream_write,                                                                                  \
      (pa_stream * s, const void* d, size_t n, pa_free_cb_t f, int64_t o, pa_seek_mode_t k),                 \
      (s, d, n, f, o, k), -1)                                                                                \
    X(const char*, pa_strerror, (int e), (e), NoLibraryText)

// Defined ahead of the expansion below, as the same name that the expansion is given as its second
// argument.
#define TIKAREM_LAZY_LIBRARY pulseAudio
// Expands TIKAREM_PULSE_FUNCTIONS. Each X entry gives the result type, the function's name, its
// parameter list, the argument list that passes them on, and the result given when the library
// could not be loaded. V entries are the functions with no result, so they need no such value. The
// fallbacks are PulseAudio's own failure results, so SoundServerSampleRate takes its usual failure
// path: a null pa_mainloop_new makes it return 0 at once, and PA_CONTEXT_FAILED from
// pa_context_get_state fails PA_CONTEXT_IS_GOOD, which ends the wait. A function added to the list
// needs a fallback that its callers already treat as failure.
TIKAREM_LAZY_FUNCTIONS(TIKAREM_PULSE_FUNCTIONS, pulseAudio, TIKAREM_PULSE_SONAME)
