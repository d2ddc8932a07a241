#pragma once

// The samples that OpenAL Soft's wave-file output wrote: the 16-bit samples of a WAVE file's
// data chunk, read back by the tests of the sound output.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platformtest {

inline std::vector<int16_t> WaveSamples(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto word = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    std::vector<int16_t> samples;
    for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + word(at + 4)) {
        if (bytes.compare(at, 4, "data") != 0) continue;
        size_t nEnd = std::min(bytes.size(), at + 8 + size_t(word(at + 4)));
        for (size_t i = at + 8; i + 1 < nEnd; i += 2)
            samples.push_back(int16_t(uint16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)));
        break;
    }
    return samples;
}

// A configuration of OpenAL Soft that writes mono 16-bit samples at 44.1 kHz to the file.
inline std::string WaveOutputConfig(const std::filesystem::path& wave) {
    return "[general]\nchannels = mono\nsample-type = int16\nfrequency = 44100\ndither = false\n"
           "[wave]\nfile = " +
           wave.string() + "\n";
}

}  // namespace platformtest
