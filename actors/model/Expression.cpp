/*
 * Converts face expressions between their text form and the payload sent to peers. E2B keeps just
 * the number runs of the text and joins them with "|"; PosturePayloadToText checks a payload
 * completely, then writes the lines again, pairing values with the names in kFaceControls by
 * position. The labels do not travel, so both sides must use the same row order. Both directions
 * share IsNumberChar, so the receiver accepts each character that E2B sends as part of a value.
 */
#include "actors/model/Expression.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "actors/model/FaceControls.h"

namespace {

// Tests single characters, not the form of a number: a run such as "1-2" passes as one value.
bool IsNumberChar(char ch) { return (ch >= '0' && ch <= '9') || ch == '-' || ch == '.'; }

// The first mismatch ends the loop, so a text shorter than the header is not read past its NUL.
bool StartsWithPosture(const char* psz) {
    static constexpr char kHeader[] = "POSTURE ";
    for (size_t i = 0; i + 1 < sizeof kHeader; ++i) {
        char ch = psz[i];
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        if (ch != kHeader[i]) return false;
    }
    return true;
}

}  // namespace

int32_t E2B(const char* pszName, const char* pszText, uint8_t* pOut, size_t nCapacity) {
    if (!pszName || !pszText || !pOut) return -1;
    size_t n = std::strlen(pszName);
    if (n > size_t(kExpressionNameMax)) n = size_t(kExpressionNameMax);
    // The length word, the name and at least the closing NUL.
    if (4 + n + 1 > nCapacity) return -1;
    const char* p = pszText;
    // The header line is skipped so that digits in the quoted name are not taken for values.
    if (StartsWithPosture(p)) {
        p = std::strchr(p, '\n');
        if (!p) return -1;
        ++p;
    }
    if (!*p) return -1;
    // The name has at most 64 bytes, so its length fits the lowest byte and the other three are
    // zero.
    pOut[0] = uint8_t(n);
    pOut[1] = pOut[2] = pOut[3] = 0;
    std::memcpy(pOut + 4, pszName, n);
    size_t nPos = 4 + n;
    // Everything between number runs, labels included, acts as a separator. Name "Joy" with text
    // "10 -5 Brow" gives 4 + 3 bytes, then "10|-5" and a NUL: 13 in all.
    while (*p) {
        if (!IsNumberChar(*p)) {
            ++p;
            continue;
        }
        size_t nRun = 0;
        while (IsNumberChar(p[nRun])) ++nRun;
        // The run and its separator, which the last one gives up for the NUL.
        if (nPos + nRun + 1 > nCapacity) break;
        std::memcpy(pOut + nPos, p, nRun);
        nPos += nRun;
        pOut[nPos++] = '|';
        p += nRun;
    }
    // The position test keeps a name that itself ends in "|" from losing its last character when
    // no number was written. The NUL added in that case has its room from the first capacity
    // check.
    if (pOut[nPos - 1] == '|' && nPos > 4 + n)
        pOut[nPos - 1] = '\0';
    else
        pOut[nPos++] = '\0';
    return int32_t(nPos);
}

namespace {

// Appends to a fixed buffer and keeps it NUL-terminated. A piece that does not fit is left out
// whole while later, shorter ones may still go in, so the text is of no use once m_bFull is set.
class CTextOut {
public:
    CTextOut(char* pText, size_t nCapacity) : m_pText(pText), m_nCapacity(nCapacity) {}
    void Add(std::string_view s) {
        if (m_nPos + s.size() + 1 > m_nCapacity) {
            m_bFull = true;
            return;
        }
        std::memcpy(m_pText + m_nPos, s.data(), s.size());
        m_nPos += s.size();
        m_pText[m_nPos] = '\0';
    }
    bool m_bFull = false;

private:
    char* m_pText;
    size_t m_nCapacity;
    size_t m_nPos = 0;
};

}  // namespace

int PosturePayloadToText(const uint8_t* pPayload, size_t nLength, char* pText,
                         size_t nTextCapacity, char* pName, size_t nNameCapacity) {
    if (!pPayload || !pText || !pName || nTextCapacity == 0 || nNameCapacity == 0 || nLength < 4)
        return 0;
    // Assembled byte by byte, so the host's byte order does not matter. A set top bit makes n
    // negative, which the next test refuses.
    int32_t n = int32_t(uint32_t(pPayload[0]) | uint32_t(pPayload[1]) << 8 |
                        uint32_t(pPayload[2]) << 16 | uint32_t(pPayload[3]) << 24);
    if (n < 0 || n > kExpressionNameMax || size_t(n) > nLength - 4 ||
        size_t(n) >= nNameCapacity)
        return 0;
    const char* pChars = reinterpret_cast<const char*>(pPayload);
    std::string_view name(pChars + 4, size_t(n));
    // The name goes into the text between quotation marks.
    for (char ch : name)
        if (ch == '"' || uint8_t(ch) < 0x20 || ch == 0x7F) return 0;

    // The values up to the NUL or the end of what came.
    std::vector<std::string_view> values;
    size_t nStart = 4 + size_t(n), nEnd = nStart;
    while (nEnd < nLength && pChars[nEnd] != '\0') ++nEnd;
    for (size_t i = nStart; i < nEnd;) {
        size_t j = i;
        while (j < nEnd && pChars[j] != '|') ++j;
        std::string_view value(pChars + i, j - i);
        // Values are positional, so an empty one, as in "1||2", refuses the payload instead of
        // shifting the rest.
        if (value.empty()) return 0;
        for (char ch : value)
            if (!IsNumberChar(ch)) return 0;
        values.push_back(value);
        i = j + 1;
        if (j + 1 == nEnd) return 0;  // a separator with nothing after it
    }

    // The name is written only after all values have passed, but it stays written if the text then
    // turns out too long.
    std::memcpy(pName, name.data(), name.size());
    pName[name.size()] = '\0';
    CTextOut out(pText, nTextCapacity);
    pText[0] = '\0';
    out.Add("POSTURE \"");
    out.Add(name);
    out.Add("\"\r\n");
    size_t nNext = 0;
    for (int nRow : kFaceEyeRows) {
        // An eye row is written only with all three of its values; a partial group ends the eye
        // lines.
        if (nNext + 3 > values.size()) break;
        for (int k = 0; k < 3; ++k) {
            out.Add(values[nNext++]);
            out.Add(" ");
        }
        out.Add(kFaceControls[size_t(nRow)].m_pszName);
        out.Add("\r\n");
    }
    // Muscles follow only after all four eye rows, 12 values. With 15 values, three muscle lines
    // are written; values beyond the last row are ignored.
    if (nNext == kFaceEyeRows.size() * 3)
        for (size_t nRow = kFaceFirstMuscleRow; nRow < kFaceControls.size(); ++nRow) {
            if (nNext >= values.size()) break;
            out.Add("\t");
            out.Add(kFaceControls[nRow].m_pszName);
            out.Add(" ");
            out.Add(values[nNext++]);
            out.Add("\r\n");
        }
    if (out.m_bFull) {
        // Clears the partial text so that the caller does not see a cut-off posture.
        pText[0] = '\0';
        return 0;
    }
    return 1;
}
