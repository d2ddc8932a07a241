#include "base/text/TextEncoders.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/errors/LogFile.h"

namespace {

constexpr size_t kUULineBytes = 45;
constexpr size_t kUUMaxLine = 79;  // characters a line read may hold, its line end included

// Three bytes as four 6-bit values, most significant first.
void SplitGroup(const uint8_t* p, int values[4]) {
    values[0] = p[0] >> 2;
    values[1] = (p[0] & 3) << 4 | p[1] >> 4;
    values[2] = (p[1] & 15) << 2 | p[2] >> 6;
    values[3] = p[2] & 63;
}

// Four 6-bit values back into three bytes.
void JoinGroup(const int values[4], uint8_t out[3]) {
    out[0] = uint8_t(values[0] << 2 | values[1] >> 4);
    out[1] = uint8_t(values[1] << 4 | values[2] >> 2);
    out[2] = uint8_t(values[2] << 6 | values[3]);
}

// The values whose characters would be a double quote, '#', an apostrophe or a backslash, which
// texts passing through the server and scripts cannot carry as they are.
struct SSubstitute {
    int nValue;
    char ch;
};
constexpr SSubstitute kSubstitutes[] = {{2, 'm'}, {3, 'n'}, {7, 'l'}, {60, 'o'}};

int Decode6BitChar(char ch) {
    for (const SSubstitute& s : kSubstitutes)
        if (s.ch == ch) return s.nValue;
    return (uint8_t(ch) - 32) & 63;
}

// Up to kUUMaxLine characters, the line end included, as a C library line read gives them;
// false at the end of the input.
class CLineReader {
public:
    explicit CLineReader(CByteReader& in) : m_in(in) {}
    bool Next(std::string& line) {
        line.clear();
        while (line.size() < kUUMaxLine) {
            if (m_nAt == m_nEnd) {
                m_nEnd = m_in.Read(m_buf, sizeof m_buf);
                m_nAt = 0;
                if (m_nEnd == 0) break;
            }
            char ch = char(m_buf[m_nAt++]);
            line += ch;
            if (ch == '\n') break;
        }
        return !line.empty();
    }

private:
    CByteReader& m_in;
    uint8_t m_buf[4096];
    size_t m_nAt = 0;
    size_t m_nEnd = 0;
};

// Reads until nCount bytes are in or a read gives none.
size_t ReadUpTo(CByteReader& in, uint8_t* pBuf, size_t nCount) {
    size_t nHave = 0;
    while (nHave < nCount) {
        size_t n = in.Read(pBuf + nHave, nCount - nHave);
        if (n == 0) break;
        nHave += n;
    }
    return nHave;
}

}  // namespace

char Encode6BitChar(int nValue) {
    for (const SSubstitute& s : kSubstitutes)
        if (s.nValue == nValue) return s.ch;
    return char(nValue + 32);
}

int Encode6Bit(const void* pData, size_t nLength, char* pszOut, size_t nCapacity) {
    if (nLength > kMax6BitLength || nCapacity < Encoded6BitLength(nLength) + 1) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    char* pOut = pszOut;
    for (int i = 0; i < 4; ++i) *pOut++ = char('0' + ((nLength >> (4 * i)) & 15));
    for (size_t i = 0; i < nLength; i += 3) {
        uint8_t group[3] = {};
        memcpy(group, p + i, std::min<size_t>(3, nLength - i));
        int values[4];
        SplitGroup(group, values);
        for (int v : values) *pOut++ = Encode6BitChar(v);
    }
    *pOut = '\0';
    return 1;
}

int Decode6Bit(const char* pszText, void* pOut, size_t nCapacity) {
    if (!pszText || strnlen(pszText, 4) < 4) return -1;
    long n = 0;
    for (int i = 0; i < 4; ++i) n += long(uint8_t(pszText[i]) - 0x30) << (4 * i);
    if (n < 0 || size_t(n) > nCapacity) return -1;
    const size_t nChars = Encoded6BitLength(size_t(n)) - 4;
    const char* pGroups = pszText + 4;
    if (strnlen(pGroups, nChars) < nChars) return -1;
    uint8_t* pBytes = static_cast<uint8_t*>(pOut);
    for (size_t nDone = 0; nDone < size_t(n); nDone += 3, pGroups += 4) {
        int values[4];
        for (int k = 0; k < 4; ++k) values[k] = Decode6BitChar(pGroups[k]);
        uint8_t group[3];
        JoinGroup(values, group);
        memcpy(pBytes + nDone, group, std::min<size_t>(3, size_t(n) - nDone));
    }
    return int(n);
}

int UUEncodeFile(CByteReader& in, CByteWriter& out) {
    for (;;) {
        uint8_t buf[kUULineBytes + 2] = {};  // the last group's missing bytes stay zero
        size_t n = ReadUpTo(in, buf, kUULineBytes);
        char line[2 + 4 * kUULineBytes / 3];
        size_t nAt = 0;
        line[nAt++] = char(n + 32);
        for (size_t i = 0; i < n; i += 3) {
            int values[4];
            SplitGroup(buf + i, values);
            for (int v : values) line[nAt++] = char(v + 32);
        }
        line[nAt++] = '\n';
        out.Write(line, nAt);
        if (n == 0) return 1;
    }
}

int UUDecodeFile(CByteReader& in, CByteWriter& out) {
    CLineReader lines(in);
    std::string line;
    while (lines.Next(line)) {
        size_t nCount = (uint8_t(line[0]) - 32) & 63;
        if (nCount == 0) return 1;
        size_t nChars = line.find('\n');
        if (nChars == std::string::npos) nChars = line.size();
        // A line cut short would have us decode what lies behind it.
        if (nChars < 1 + 4 * ((nCount + 2) / 3)) break;
        uint8_t bytes[64];
        size_t nOut = 0;
        for (size_t i = 1; nOut < nCount; i += 4) {
            int values[4];
            for (int k = 0; k < 4; ++k) values[k] = (uint8_t(line[i + k]) - 32) & 63;
            JoinGroup(values, bytes + nOut);
            nOut += 3;
        }
        out.Write(bytes, nCount);
    }
    DebugLogText("uuDecode: File too short!\n");
    return 0;
}
