#pragma once

// The payload tests' shared pieces: the oracles' golden tables ({name, hex} rows, written by
// net/wire/tests/*_frames.py) looked up by name, and a frame cut short with its header made valid
// for the cut, so that only the payload's own checks can refuse it.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire/PeerWire.h"

namespace wiretest {

struct CGolden {
    const char* pszName;
    const char* pszHex;
};

inline std::vector<uint8_t> FromHex(std::string_view hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

inline std::vector<uint8_t> GoldenFrame(std::span<const CGolden> table, std::string_view name) {
    for (const CGolden& g : table)
        if (name == g.pszName) return FromHex(g.pszHex);
    ADD_FAILURE() << "no golden frame " << name;
    return {};
}

inline std::vector<uint8_t> CutFrame(const std::vector<uint8_t>& frame, size_t nLength) {
    std::vector<uint8_t> cut(frame.begin(), frame.begin() + std::ptrdiff_t(nLength));
    EXPECT_TRUE(wire::WriteHeaderLength(cut, uint16_t(nLength)));
    return cut;
}

}  // namespace wiretest
