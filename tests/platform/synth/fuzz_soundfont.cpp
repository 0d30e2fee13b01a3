// Fuzz target: any bytes as a SoundFont file, through the whole loading
// path of the built-in synthesizer and Bounce: the check that refuses files
// FluidSynth would hang or crash on, the padded image, and FluidSynth itself
// loading what passed, then one note rendered on every preset (the only way
// to reach the samples that crash the synthesizer at its first note).
// Seeds: soundfont_corpus/.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fluidsynth.h>

#include "synth/fluid_common.h"
#include "synth/padded_soundfont.h"

namespace {

// The input as a file, in memory.
std::string WriteInput(const uint8_t* data, std::size_t size)
{
    static const int fd = memfd_create("fuzz_soundfont", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return {};
    return "/proc/self/fd/" + std::to_string(fd);
}

void PlayEveryPreset(fluid_synth_t* synth)
{
    fluid_sfont_t* font = fluid_synth_get_sfont(synth, 0);
    if (!font)
        return;
    std::vector<float> left(256), right(256);
    fluid_sfont_iteration_start(font);
    int presets = 0;
    while (fluid_preset_t* preset = fluid_sfont_iteration_next(font)) {
        if (++presets > 64)
            break;
        const int channel = fluid_preset_get_banknum(preset) == 128 ? 9 : 0;
        fluid_synth_program_select(synth, channel, fluid_sfont_get_id(font), fluid_preset_get_banknum(preset),
                                   fluid_preset_get_num(preset));
        for (int key : {0, 60, 127}) {
            fluid_synth_noteon(synth, channel, key, 127);
            fluid_synth_write_float(synth, 256, left.data(), 0, 1, right.data(), 0, 1);
            fluid_synth_noteoff(synth, channel, key);
        }
        fluid_synth_all_sounds_off(synth, -1);
    }
}

} // namespace

// A damaged compressed sample makes the Ogg Vorbis decoder under FluidSynth
// leave its state behind (libvorbis, through libsndfile), and FluidSynth 2.3
// leaves 48 bytes behind when it refuses some damaged files (FluidSynth
// alone, without this program's loader, does the same): their leaks, not
// this program's, and no crash. The sanitizer suite's SoundFont tests, which
// keep leak checking for FluidSynth, still catch a synthesizer this program
// forgets to delete.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbis.so\nleak:libsndfile.so\nleak:libfluidsynth.so\n";
}

// A damaged compressed sample can make FluidSynth ask for an absurd amount
// of memory, which malloc refuses in the program (FluidSynth then refuses
// the SoundFont); the sanitizer's malloc would stop instead.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static fluid_settings_t* settings = [] {
        fluid_settings_t* made = NewTikaremFluidSettings(44100);
        fluid_settings_setint(made, "synth.reverb.active", 0);
        fluid_settings_setint(made, "synth.chorus.active", 0);
        fluid_settings_setint(made, "synth.polyphony", 16);
        return made;
    }();
    const std::string path = WriteInput(data, size);
    if (path.empty())
        return 0;
    std::string error;
    if (auto image = TPaddedSoundFontFile::Open(path, error)) {
        std::vector<char> buffer(4096);
        for (int64_t at = 0; at < image->Size(); at += static_cast<int64_t>(buffer.size()))
            image->Read(at, buffer.data(),
                        std::min<int64_t>(static_cast<int64_t>(buffer.size()), image->Size() - at));
        if (auto map = image->PitchMap())
            for (int key : {0, 60, 127})
                map->PointsPerFrame(0, 0, key, 100, 44100);
    }
    for (bool padded : {true, false}) {
        fluid_synth_t* synth =
            NewLoadedSynth(settings, error, path, padded ? NewPaddedSoundFontLoader(settings) : nullptr);
        if (!synth)
            continue;
        PlayEveryPreset(synth);
        delete_fluid_synth(synth);
    }
    return 0;
}
