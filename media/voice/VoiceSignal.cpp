/*
 * Computes gain, mixing, level and jitter depth for voice frames, with no state kept between
 * calls.
 */
#include "media/voice/VoiceSignal.h"

#include <algorithm>
#include <cmath>

#include "media/voice/VoiceConfig.h"

namespace {

constexpr int32_t kSampleMax = 32767;

// Rounds to the nearest integer and clamps symmetrically, so -32768 never comes out.
int16_t Saturate(double d) {
    return int16_t(std::clamp<long>(std::lround(d), -kSampleMax, kSampleMax));
}

}  // namespace

double VoiceVolumeGain(int32_t nHundredthsDb) {
    if (nHundredthsDb <= kVoiceVolumeSilent) return 0.0;
    // 20 dB is a factor of ten, hence 2000 hundredths: -2000 gives 0.1. Positive volumes count as
    // 0, so nothing is amplified.
    return std::pow(10.0, double(std::min(nHundredthsDb, 0)) / 2000.0);
}

void VoiceApplyGain(platform::CVoiceFrame frame, double dGain) {
    if (dGain == 1.0) return;
    for (int16_t& n : frame) n = Saturate(n * dGain);
}

void VoiceMixAdd(platform::CVoiceFrame acc, platform::CVoiceFrameIn add) {
    for (size_t i = 0; i < acc.size(); ++i)
        acc[i] = int16_t(std::clamp(int32_t(acc[i]) + int32_t(add[i]), -kSampleMax, kSampleMax));
}

int VoiceFrameLevel(platform::CVoiceFrameIn frame) {
    double dSum = 0.0;
    for (int16_t n : frame) dSum += double(n) * n;
    const double dRms = std::sqrt(dSum / double(frame.size()));
    const double dFullSine = kSampleMax / std::sqrt(2.0);
    // A half-scale sine gives 49.5, floored to 49; the cap holds louder shapes such as a square
    // wave.
    return int(std::min<double>(kVoiceThresholdMax, std::floor(99.0 * dRms / dFullSine)));
}

int VoiceJitterDepth(uint32_t nQuality, uint32_t nAggressiveness) {
    const auto Limit = [](uint32_t n) { return n == 0 ? 50u : std::min(n, 100u); };
    const uint32_t nQ = Limit(nQuality);
    const uint32_t nA = Limit(nAggressiveness);
    // Both at 50: (150 + 50) / 100 = 2, so 3 frames.
    return std::clamp(1 + int(3 * nQ + (100 - nA)) / 100, 1, 5);
}
