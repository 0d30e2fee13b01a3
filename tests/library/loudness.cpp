#include "loudness.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// A second-order filter section, direct form I.
struct TBiquad {
    double B0, B1, B2, A1, A2; // normalised by a0
    double X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;

    double Step(double x)
    {
        const double y = B0 * x + B1 * X1 + B2 * X2 - A1 * Y1 - A2 * Y2;
        X2 = X1;
        X1 = x;
        Y2 = Y1;
        Y1 = y;
        return y;
    }
};

// The head's effect: a shelf of +4 dB above about 1.7 kHz (the analogue
// prototype of the meters' filter, mapped to this sample rate) ...
TBiquad HighShelf(int rate)
{
    constexpr double GainDb = 3.999843853973347, Q = 0.7071752369554196, Hz = 1681.974450955533;
    const double k = std::tan(std::numbers::pi * Hz / rate);
    const double vh = std::pow(10.0, GainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1 + k / Q + k * k;
    return {(vh + vb * k / Q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / Q + k * k) / a0,
            2 * (k * k - 1) / a0, (1 - k / Q + k * k) / a0};
}

// ... and the ear's loss below about 40 Hz.
TBiquad HighPass(int rate)
{
    constexpr double Q = 0.5003270373238773, Hz = 38.13547087602444;
    const double k = std::tan(std::numbers::pi * Hz / rate);
    const double a0 = 1 + k / Q + k * k;
    return {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / Q + k * k) / a0};
}

double Lufs(double meanSquare) { return -0.691 + 10 * std::log10(meanSquare); }

} // namespace

double IntegratedLoudness(const std::vector<int16_t>& interleavedStereo, int sampleRate)
{
    const size_t frames = interleavedStereo.size() / 2;
    // Squared K-weighted samples, both channels summed, in 100 ms steps.
    const size_t step = static_cast<size_t>(sampleRate) / 10;
    std::vector<double> steps(frames / step, 0.0);
    TBiquad shelf[2] = {HighShelf(sampleRate), HighShelf(sampleRate)};
    TBiquad pass[2] = {HighPass(sampleRate), HighPass(sampleRate)};
    for (size_t i = 0; i < steps.size() * step; ++i)
        for (int ch = 0; ch < 2; ++ch) {
            const double x = interleavedStereo[2 * i + ch] / 32768.0;
            const double y = pass[ch].Step(shelf[ch].Step(x));
            steps[i / step] += y * y;
        }
    std::vector<double> blocks; // mean squares of 400 ms blocks
    for (size_t i = 0; i + 4 <= steps.size(); ++i)
        blocks.push_back((steps[i] + steps[i + 1] + steps[i + 2] + steps[i + 3]) /
                         (4.0 * static_cast<double>(step)));

    auto gatedMean = [&](double gate) {
        double sum = 0;
        int count = 0;
        for (double b : blocks)
            if (b > 0 && Lufs(b) > gate) {
                sum += b;
                ++count;
            }
        return count ? sum / count : 0.0;
    };
    const double absolute = gatedMean(-70.0);
    if (absolute <= 0)
        return -std::numeric_limits<double>::infinity();
    const double relative = gatedMean(Lufs(absolute) - 10.0);
    return relative > 0 ? Lufs(relative) : -std::numeric_limits<double>::infinity();
}
