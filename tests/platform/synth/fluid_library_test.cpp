// FluidSynth is loaded when first used, not with the program: the window
// shows before the forty libraries it brings are loaded.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "synth/fluid_common.h"
#include "synth/fluid_library.h"

namespace {

bool FluidSynthMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libfluidsynth") != std::string::npos)
            return true;
    return false;
}

} // namespace

// One test, so that nothing before it in this process has used FluidSynth.
TEST(FluidLibrary, LoadsAtTheFirstCallAndThenPlays)
{
    EXPECT_FALSE(FluidSynthMapped()) << "linked into the program instead of loaded when used";

    fluid_settings_t* settings = NewTikaremFluidSettings(48000);
    ASSERT_NE(settings, nullptr) << FluidSettingsError();
    EXPECT_TRUE(FluidSynthMapped());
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
