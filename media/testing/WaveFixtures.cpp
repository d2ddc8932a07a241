/*
 * Writes sine waves as RIFF files and finds and measures the loud parts of recorded output.
 * WriteToneWave builds the samples in memory first, because the header before them needs their
 * size. LoudStretches yields index ranges that StretchFrequency and StretchPeak then apply to the
 * same samples.
 */
#include "media/testing/WaveFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>

namespace mediatest {

namespace {

// RIFF numbers are little-endian, so the low byte goes first: 0x1234 is written as 34 12.
void Put16(std::string& out, uint32_t n) {
    out += char(n & 0xFF);
    out += char((n >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t n) {
    Put16(out, n & 0xFFFF);
    Put16(out, n >> 16);
}

}  // namespace

void WriteToneWave(const std::filesystem::path& file, const CToneWave& tone) {
    // Rounded up to whole bytes, so 12 bits take 2 bytes and 24 bits take 3.
    const uint32_t nBytesPerSample = (tone.nBits + 7u) / 8u;
    const uint32_t nBlock = nBytesPerSample * tone.nChannels;
    std::string data;
    for (uint32_t i = 0; i < tone.nFrames; ++i) {
        const double d =
            tone.dPeak * std::sin(2.0 * std::numbers::pi * tone.nToneHz * i / tone.nRate);
        for (uint16_t c = 0; c < tone.nChannels; ++c) {
            if (tone.nBits == 8) {
                data += char(uint8_t(std::lround(128.0 + d * 127.0)));
                continue;
            }
            // Wider samples keep the 16-bit value in their top bytes.
            const auto n = uint16_t(int16_t(std::lround(d * 32767.0)));
            // The padding comes first because the low bytes lead: a 24-bit sample is one zero
            // byte, then the 16-bit value.
            for (uint32_t b = 2; b < nBytesPerSample; ++b) data += '\0';
            Put16(data, n);
        }
    }
    // A format other than PCM carries its extra-size word.
    const uint32_t nFormat = tone.nTag == 1 ? 16 : 18;
    std::string out = "RIFF";
    // Counts what follows this field: the defaults give 44100 data bytes and 4 + 8 + 16 + 8 +
    // 44100 = 44136.
    Put32(out, uint32_t(4 + 8 + nFormat + 8 + data.size()));
    out += "WAVEfmt ";
    Put32(out, nFormat);
    Put16(out, tone.nTag);
    Put16(out, tone.nChannels);
    Put32(out, tone.nRate);
    Put32(out, tone.nRate * nBlock);
    Put16(out, nBlock);
    Put16(out, tone.nBits);
    if (nFormat == 18) Put16(out, 0);
    out += "data";
    Put32(out, uint32_t(data.size()));
    out += data;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(file, std::ios::binary) << out;
}

std::vector<CStretch> LoudStretches(std::span<const int16_t> samples, int nLevel, size_t nGap) {
    std::vector<CStretch> stretches;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) < nLevel) continue;
        // nLast is one past the loud sample, so the difference counts the quiet ones between: loud
        // at 10 and 15 gives 15 - 11 = 4, joined when nGap is 4 or more.
        if (!stretches.empty() && i - stretches.back().nLast <= nGap)
            stretches.back().nLast = i + 1;
        else
            stretches.push_back({i, i + 1});
    }
    return stretches;
}

double StretchFrequency(std::span<const int16_t> samples, const CStretch& stretch, int nLevel) {
    if (stretch.nLast <= stretch.nFirst + 1) return 0.0;
    int nCrossings = 0;
    bool bHigh = samples[stretch.nFirst] > 0;
    for (size_t i = stretch.nFirst + 1; i < stretch.nLast; ++i) {
        // The sign flips only once a sample passes nLevel on the other side, so small noise around
        // zero adds no crossings.
        if (bHigh ? samples[i] < -nLevel : samples[i] > nLevel) {
            bHigh = !bHigh;
            ++nCrossings;
        }
    }
    // Two crossings make one period: 440 crossings in 22050 samples give 220 * 44100 / 22050 = 440
    // Hz.
    return nCrossings / 2.0 * kOutputRate / double(stretch.nLast - stretch.nFirst);
}

int StretchPeak(std::span<const int16_t> samples, const CStretch& stretch) {
    // Stays 0 for an empty stretch. Widening to int before abs lets -32768 count as 32768.
    int nPeak = 0;
    for (size_t i = stretch.nFirst; i < stretch.nLast; ++i)
        nPeak = std::max(nPeak, std::abs(int(samples[i])));
    return nPeak;
}

}  // namespace mediatest
