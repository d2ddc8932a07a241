#pragma once

// The vectors of the scrambler and the file cipher (tests/fixtures/cipher-vectors.txt): one
// record a line, a tag and fields separated by blanks, bytes in hex ("-" for none).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ciphertest {

inline std::string FixturePath(const std::string& strName) {
    return std::string(TESS_BASE_FIXTURES) + "/" + strName;
}

inline std::string FromHex(const std::string& strHex) {
    std::string bytes;
    if (strHex == "-") return bytes;
    for (size_t i = 0; i + 1 < strHex.size(); i += 2)
        bytes += char(std::stoi(strHex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The fields after the tag of every line with that tag.
inline std::vector<std::vector<std::string>> Vectors(const std::string& strTag) {
    std::ifstream in(FixturePath("cipher-vectors.txt"));
    EXPECT_TRUE(in) << "no vectors file";
    std::vector<std::vector<std::string>> records;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string tag;
        if (!(fields >> tag) || tag != strTag) continue;
        std::vector<std::string> record;
        for (std::string field; fields >> field;) record.push_back(field);
        records.push_back(record);
    }
    EXPECT_FALSE(records.empty()) << "no vectors tagged " << strTag;
    return records;
}

}  // namespace ciphertest
