// Loudness of rendered sound as a listener hears it: the K-weighted,
// gated mean square of the broadcast loudness meters (LUFS), so that a click,
// a drum groove and a band can be compared by one figure.
#pragma once

#include <cstdint>
#include <vector>

// Integrated loudness, in LUFS, of interleaved 16-bit stereo at `sampleRate`.
// Blocks of 400 ms, three quarters overlapping, are gated at -70 LUFS and
// then 10 LU below the loudness of those left, so pauses do not count.
// Returns -inf for silence or less than one block of sound.
double IntegratedLoudness(const std::vector<int16_t>& interleavedStereo, int sampleRate);
