// The master volume applied to the built-in synthesizer's periods.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "synth/synth_master_gain.h"

TEST(MasterGain, GlidesToTheFadersGainAndLeavesFullVolumeAlone)
{
    const struct {
        int32_t Percent;
        float Gain; // reached at the end of the first period, held in the next
    } cases[] = {{100, 1.0f}, {50, 0.25f}, {0, 0.0f}, {150, 1.0f}, {-5, 0.0f}, {80, 0.64f}};
    for (const auto& c : cases) {
        SetBuiltInSynthMasterVolume(100);
        std::vector<float> left(64, 1.0f), right(64, 1.0f);
        float* out[] = {left.data(), right.data()};
        ApplyBuiltInSynthMasterGain(64, 2, out); // settle at full volume
        EXPECT_FLOAT_EQ(left[63], 1.0f);

        SetBuiltInSynthMasterVolume(c.Percent);
        EXPECT_EQ(BuiltInSynthMasterVolume(), std::clamp(c.Percent, 0, 100));
        std::fill(left.begin(), left.end(), 1.0f);
        std::fill(right.begin(), right.end(), 1.0f);
        ApplyBuiltInSynthMasterGain(64, 2, out);
        // No jump: the first frame is still near the old gain.
        EXPECT_NEAR(left[0], 1.0f, 0.02f) << c.Percent;
        EXPECT_NEAR(left[63], c.Gain, 1e-5f) << c.Percent;
        EXPECT_FLOAT_EQ(left[63], right[63]);
        std::fill(left.begin(), left.end(), 1.0f);
        ApplyBuiltInSynthMasterGain(64, 1, out);
        EXPECT_NEAR(left[0], c.Gain, 1e-5f) << c.Percent;
    }
    SetBuiltInSynthMasterVolume(100);
    std::vector<float> left(16, 1.0f);
    float* out[] = {left.data()};
    ApplyBuiltInSynthMasterGain(16, 1, out);
}
