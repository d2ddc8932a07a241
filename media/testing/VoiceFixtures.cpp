/*
 * Generates test signals and measures level and pitch in recorded samples. The generators use no
 * randomness, so equal arguments give equal samples. PeakFrequency works by running ToneLevel over
 * a range of candidate frequencies, and the rate given to a measurement must be the one the
 * samples were made with.
 */
#include "media/testing/VoiceFixtures.h"

#include <cmath>
#include <numbers>

namespace mediatest {

// nFrom lets a tone be made in pieces: 480 samples from 0 and then 480 from 480 join without a
// jump in phase. Peaks up to 32767 fit the sample type.
std::vector<int16_t> Sine(double dHz, double dPeak, size_t nSamples, uint32_t nRate, size_t nFrom) {
    std::vector<int16_t> out(nSamples);
    for (size_t i = 0; i < nSamples; ++i)
        out[i] = int16_t(std::lround(
            dPeak * std::sin(2.0 * std::numbers::pi * dHz * double(nFrom + i) / nRate)));
    return out;
}

std::vector<int16_t> SpeechLike(size_t nSamples, double dPeak, uint32_t nRate) {
    std::vector<int16_t> out(nSamples);
    double dPhase = 0.0;
    for (size_t i = 0; i < nSamples; ++i) {
        const double t = double(i) / nRate;
        const double dHz = 375.0 + 225.0 * std::sin(2.0 * std::numbers::pi * 0.7 * t);
        // The phase is summed step by step because the frequency keeps changing; multiplying the
        // current frequency by t would give a different pitch.
        dPhase += 2.0 * std::numbers::pi * dHz / nRate;
        // Silent at t = 0, full at 0.125 s and silent again at 0.25 s.
        const double dEnvelope = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * 4.0 * t);
        // A few harmonics, as a voice has.
        const double d =
            std::sin(dPhase) + 0.5 * std::sin(2 * dPhase) + 0.25 * std::sin(3 * dPhase);
        // 1.75 is 1 + 0.5 + 0.25, the most the harmonics can add up to, so the result stays within
        // dPeak.
        out[i] = int16_t(std::lround(dPeak * dEnvelope * d / 1.75));
    }
    return out;
}

double ToneLevel(std::span<const int16_t> samples, double dHz, uint32_t nRate) {
    const double dCoeff = 2.0 * std::cos(2.0 * std::numbers::pi * dHz / nRate);
    double s1 = 0.0;
    double s2 = 0.0;
    for (int16_t n : samples) {
        const double s = n + dCoeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double dPower = s1 * s1 + s2 * s2 - dCoeff * s1 * s2;
    const double dN = double(samples.size());
    // Dividing by the squared count makes the level independent of length: a sine of peak 1000
    // gives about 250000. At least one sample is needed.
    return dPower / (dN * dN);
}

double PeakFrequency(std::span<const int16_t> samples, double dFrom, double dTo, double dStep,
                     uint32_t nRate) {
    double dBest = dFrom;
    // Starts below any real level, so silence returns dFrom; on a tie the lower frequency stays.
    double dBestLevel = -1.0;
    for (double d = dFrom; d <= dTo; d += dStep) {
        const double dLevel = ToneLevel(samples, d, nRate);
        if (dLevel > dBestLevel) {
            dBestLevel = dLevel;
            dBest = d;
        }
    }
    return dBest;
}

double Rms(std::span<const int16_t> samples) {
    if (samples.empty()) return 0.0;
    double dSum = 0.0;
    for (int16_t n : samples) dSum += double(n) * n;
    return std::sqrt(dSum / double(samples.size()));
}

}  // namespace mediatest
