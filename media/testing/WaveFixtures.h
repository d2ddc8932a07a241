#pragma once

// WAVE files for the sound tests, and what the tests read from the samples OpenAL Soft's
// wave-file output wrote (mono 16-bit at 44.1 kHz, platformtest::WaveOutputConfig).
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace mediatest {

struct CToneWave {
    uint32_t nRate = 22050;
    uint16_t nChannels = 1;
    uint16_t nBits = 16;  // 8 or 16 for PCM; any for the bad-format fixtures
    uint16_t nTag = 1;    // the format tag: 1 PCM
    uint32_t nToneHz = 440;
    uint32_t nFrames = 22050;
    double dPeak = 0.5;  // of full scale
};

// A RIFF WAVE file of a sine on every channel.
void WriteToneWave(const std::filesystem::path& file, const CToneWave& tone);

// The output's sample rate.
inline constexpr uint32_t kOutputRate = 44100;
// Where the written samples are louder than the level: [first, last) of each stretch, stretches
// closer than nGap samples joined.
struct CStretch {
    size_t nFirst = 0;
    size_t nLast = 0;
};
std::vector<CStretch> LoudStretches(std::span<const int16_t> samples, int nLevel, size_t nGap);
// Zero crossings per second (with hysteresis at nLevel) of a stretch, as a frequency.
double StretchFrequency(std::span<const int16_t> samples, const CStretch& stretch, int nLevel);
// The largest magnitude in the stretch.
int StretchPeak(std::span<const int16_t> samples, const CStretch& stretch);

}  // namespace mediatest
