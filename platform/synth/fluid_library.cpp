/*
 * Lets the program call the FluidSynth functions it uses without linking FluidSynth at build time.
 * The table below lists each function with its signature, how its arguments are passed on, and,
 * for the X entries, the value it yields when the library is missing. TIKAREM_LAZY_FUNCTIONS
 * expands that table against the library object named fluidSynth. LoadFluidSynth and
 * FluidSynthLoadError are the two entry points on that same object: the first returns whether Load
 * succeeded, and the second turns its Error text into a sentence for the user. fluidsynth.h is
 * included for the types, callback signatures and FLUID_FAILED that the table names.
 */
#include "fluid_library.h"

#include <fluidsynth.h>

#include "util/lazy_library.h"

// Every FluidSynth function the program calls: X(return type, name,
// (parameters), (arguments), result without the library), and V(...) for
// those that return nothing.
#define TIKAREM_FLUID_FUNCTIONS(X, V)                                                                        \
    X(fluid_settings_t*, new_fluid_settings, (void), (), nullptr)                                            \
    V(delete_fluid_settings, (fluid_settings_t * s), (s))                                                    \
    X(int, fluid_settings_setint, (fluid_settings_t * s, const char* n, int v), (s, n, v), FLUID_FAILED)     \
    X(int, fluid_settings_setnum, (fluid_settings_t * s, const char* n, double v), (s, n, v), FLUID_FAILED)  \
    X(int, fluid_settings_setstr, (fluid_settings_t * s, const char* n, const char* v), (s, n, v),           \
      FLUID_FAILED)                                                                                          \
    X(int, fluid_settings_getint, (fluid_settings_t * s, const char* n, int* v), (s, n, v), FLUID_FAILED)    \
    X(int, fluid_settings_dupstr, (fluid_settings_t * s, const char* n, char** v), (s, n, v), FLUID_FAILED)  \
    X(int, fluid_settings_str_equal, (fluid_settings_t * s, const char* n, const char* v), (s, n, v), 0)     \
    V(fluid_free, (void* p), (p))                                                                            \
    X(fluid_log_function_t, fluid_set_log_function, (int l, fluid_log_function_t f, void* d), (l, f, d),     \
      nullptr)                                                                                               \
    X(fluid_synth_t*, new_fluid_synth, (fluid_settings_t * s), (s), nullptr)                                 \
    V(delete_fluid_synth, (fluid_synth_t * s), (s))                                                          \
    X(int, fluid_synth_sfload, (fluid_synth_t * s, const char* f, int r), (s, f, r), FLUID_FAILED)           \
    X(fluid_sfont_t*, fluid_synth_get_sfont, (fluid_synth_t * s, unsigned int n), (s, n), nullptr)           \
    V(fluid_synth_add_sfloader, (fluid_synth_t * s, fluid_sfloader_t * l), (s, l))                           \
    X(fluid_sfloader_t*, new_fluid_defsfloader, (fluid_settings_t * s), (s), nullptr)                        \
    V(delete_fluid_sfloader, (fluid_sfloader_t * l), (l))                                                    \
    X(int, fluid_sfloader_set_callbacks,                                                                     \
      (fluid_sfloader_t * l, fluid_sfloader_callback_open_t o, fluid_sfloader_callback_read_t r,             \
       fluid_sfloader_callback_seek_t s, fluid_sfloader_callback_tell_t t,                                   \
       fluid_sfloader_callback_close_t c),                                                                   \
      (l, o, r, s, t, c), FLUID_FAILED)                                                                      \
    V(fluid_sfont_iteration_start, (fluid_sfont_t * f), (f))                                                 \
    X(fluid_preset_t*, fluid_sfont_iteration_next, (fluid_sfont_t * f), (f), nullptr)                        \
    X(int, fluid_sfont_get_id, (fluid_sfont_t * f), (f), FLUID_FAILED)                                       \
    X(int, fluid_preset_get_banknum, (fluid_preset_t * p), (p), FLUID_FAILED)                                \
    X(int, fluid_preset_get_num, (fluid_preset_t * p), (p), FLUID_FAILED)                                    \
    X(fluid_preset_t*, fluid_synth_get_channel_preset, (fluid_synth_t * s, int c), (s, c), nullptr)          \
    X(int, fluid_synth_noteon, (fluid_synth_t * s, int c, int k, int v), (s, c, k, v), FLUID_FAILED)         \
    X(int, fluid_synth_noteoff, (fluid_synth_t * s, int c, int k), (s, c, k), FLUID_FAILED)                  \
    X(int, fluid_synth_cc, (fluid_synth_t * s, int c, int n, int v), (s, c, n, v), FLUID_FAILED)             \
    X(int, fluid_synth_program_change, (fluid_synth_t * s, int c, int p), (s, c, p), FLUID_FAILED)           \
    X(int, fluid_synth_program_select, (fluid_synth_t * s, int c, int f, int b, int p), (s, c, f, b, p),     \
      FLUID_FAILED)                                                                                          \
    X(int, fluid_synth_pitch_bend, (fluid_synth_t * s, int c, int v), (s, c, v), FLUID_FAILED)               \
    X(int, fluid_synth_key_pressure, (fluid_synth_t * s, int c, int k, int v), (s, c, k, v), FLUID_FAILED)   \
    X(int, fluid_synth_channel_pressure, (fluid_synth_t * s, int c, int v), (s, c, v), FLUID_FAILED)         \
    X(int, fluid_synth_set_gen, (fluid_synth_t * s, int c, int p, float v), (s, c, p, v), FLUID_FAILED)      \
    X(int, fluid_synth_all_notes_off, (fluid_synth_t * s, int c), (s, c), FLUID_FAILED)                      \
    X(int, fluid_synth_all_sounds_off, (fluid_synth_t * s, int c), (s, c), FLUID_FAILED)                     \
    X(int, fluid_synth_system_reset, (fluid_synth_t * s), (s), FLUID_FAILED)                                 \
    X(int, fluid_synth_reverb_on, (fluid_synth_t * s, int g, int on), (s, g, on), FLUID_FAILED)              \
    X(int, fluid_synth_get_active_voice_count, (fluid_synth_t * s), (s), FLUID_FAILED)                       \
    X(int, fluid_synth_write_float,                                                                          \
      (fluid_synth_t * s, int n, void* l, int lo, int li, void* r, int ro, int ri),                          \
      (s, n, l, lo, li, r, ro, ri), FLUID_FAILED)                                                            \
    X(int, fluid_synth_process, (fluid_synth_t * s, int n, int nfx, float* fx[], int nout, float* out[]),    \
      (s, n, nfx, fx, nout, out), FLUID_FAILED)                                                              \
    X(fluid_audio_driver_t*, new_fluid_audio_driver2, (fluid_settings_t * s, fluid_audio_func_t f, void* d), \
      (s, f, d), nullptr)                                                                                    \
    V(delete_fluid_audio_driver, (fluid_audio_driver_t * d), (d))

// The same name, fluidSynth, is passed as the second argument on the next line and is the object
// that LoadFluidSynth and FluidSynthLoadError call.
#define TIKAREM_LAZY_LIBRARY fluidSynth
// Expands the table with X for entries that return a value and V for those that return nothing.
// TIKAREM_FLUIDSYNTH_SONAME is the shared-object name the library is looked up by.
TIKAREM_LAZY_FUNCTIONS(TIKAREM_FLUID_FUNCTIONS, fluidSynth, TIKAREM_FLUIDSYNTH_SONAME)

bool LoadFluidSynth() { return fluidSynth.Load(); }

// FluidSettingsError tests this result for emptiness to choose between this reason and its own
// text. An empty reason must therefore stay empty rather than receive the prefix.
std::string FluidSynthLoadError()
{
    // The reason is taken once into a local so that the test and the returned text agree. For
    // example, an empty Error() returns "". A reason R returns "FluidSynth could not be loaded: "
    // followed by R.
    const std::string why = fluidSynth.Error();
    return why.empty() ? why : "FluidSynth could not be loaded: " + why;
}
