// FluidSynth and PulseAudio are loaded when first used, not with the
// program: the window shows before the many libraries they bring are loaded.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ports/sound_server.h"
#include "synth/fluid_common.h"
#include "synth/fluid_library.h"

namespace {

bool Mapped(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(library) != std::string::npos)
            return true;
    return false;
}

} // namespace

// One test, so that nothing before it in this process has used them.
TEST(LazyLibraries, LoadAtTheFirstCallAndThenWork)
{
    EXPECT_FALSE(Mapped("libfluidsynth")) << "linked into the program instead of loaded when used";
    EXPECT_FALSE(Mapped("libpulse")) << "linked into the program instead of loaded when used";

    // Asking for the sound server's rate loads PulseAudio's library (and,
    // with no server here, says 0).
    EXPECT_GE(SoundServerSampleRate(500), 0);
    EXPECT_TRUE(Mapped("libpulse.so"));
    EXPECT_FALSE(Mapped("libfluidsynth"));

    fluid_settings_t* settings = NewTikaremFluidSettings(48000);
    ASSERT_NE(settings, nullptr) << FluidSettingsError();
    EXPECT_TRUE(Mapped("libfluidsynth"));
    EXPECT_TRUE(LoadFluidSynth());
    EXPECT_EQ(FluidSynthLoadError(), "");

    // The calls go through to the library: a setting written is read back,
    // and a synthesizer renders.
    int cores = 0;
    EXPECT_EQ(fluid_settings_getint(settings, "synth.cpu-cores", &cores), FLUID_OK);
    EXPECT_EQ(cores, 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    ASSERT_NE(synth, nullptr);
    float left[64] = {};
    float right[64] = {};
    EXPECT_EQ(fluid_synth_write_float(synth, 64, left, 0, 1, right, 0, 1), FLUID_OK);
    EXPECT_EQ(fluid_synth_get_active_voice_count(synth), 0);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}
