// The master volume of the built-in synthesizer: the practice mixer's master
// strip. The window sets it; the audio callback applies it to every period it
// renders, reading one atomic, and glides from the old gain to the new one
// over the period so that a moved fader does not click.
#pragma once

#include <cstdint>

// 0 ... 100 percent (values outside are brought into range); 100 leaves the
// sound as the synthesizer makes it. The gain follows the square of the
// fraction, as a fader's travel is heard.
void SetBuiltInSynthMasterVolume(int32_t percent);
int32_t BuiltInSynthMasterVolume();

// Scales `frames` frames of each of the `nout` buffers. From the audio
// callback only (it keeps the gain it last applied).
void ApplyBuiltInSynthMasterGain(int frames, int nout, float* out[]) noexcept;
