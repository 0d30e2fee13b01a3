/*
 * Keeps the master volume as one atomic percent and, on the audio callback, multiplies the output
 * by its square, ramping linearly per frame from the gain last applied to the new target.
 */
#include "synth_master_gain.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int32_t> MasterPercent{100};
// The audio callback's own: the gain at the end of the last period.
float AppliedGain = 1.0f;

float GainOf(int32_t percent)
{
    const float fraction = static_cast<float>(percent) / 100.0f;
    return fraction * fraction;
}

} // namespace

void SetBuiltInSynthMasterVolume(int32_t percent) { MasterPercent.store(std::clamp(percent, 0, 100)); }

int32_t BuiltInSynthMasterVolume() { return MasterPercent.load(); }

void ApplyBuiltInSynthMasterGain(int frames, int nout, float* out[]) noexcept
{
    const float target = GainOf(MasterPercent.load(std::memory_order_relaxed));
    // At full volume with no ramp pending, the buffers are left untouched.
    if (target == 1.0f && AppliedGain == 1.0f)
        return;
    if (frames <= 0)
        return;
    // Every channel ends exactly on target: at 50% the target is 0.25, and from 1.0 over 4 frames
    // the gains are 0.8125, 0.625, 0.4375 and 0.25.
    const float step = (target - AppliedGain) / static_cast<float>(frames);
    for (int c = 0; c < nout; ++c) {
        if (out[c] == nullptr)
            continue;
        float gain = AppliedGain;
        for (int i = 0; i < frames; ++i) {
            gain += step;
            out[c][i] *= gain;
        }
    }
    AppliedGain = target;
}
