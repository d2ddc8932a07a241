/*
 * Reads text import files one character at a time through a refilled buffer. Keyword search,
 * tokens and quoted text all draw on ReadChar, so they share one read position and each continues
 * where the last stopped; the number readers parse what ReadToken returns. ScanImportFile drives a
 * reader over a whole file, alternating keyword search with the caller's name reader, and collects
 * the marks.
 */
#include "geometry/ImportReader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/ports/ToolkitPort.h"
#include "geometry/MeshImport.h"
#include "platform/files/Path.h"
#include "script/runtime/AtomTable.h"

bool OpenImportFile(const std::string& strPath, platform::File& file) {
    if (file.Open(platform::HostPath(strPath).string(),
                  platform::File::modeRead | platform::File::shareDenyWrite))
        return true;
    ErrorStr(strPath.c_str(), kImportOpenString);
    return false;
}

std::vector<CImportObjectMark> ScanImportFile(
    const std::string& strPath, const char* pszKeyword,
    const std::function<bool(CImportReader& reader, std::string& strName)>& fnName) {
    std::vector<CImportObjectMark> marks;
    platform::File file;
    if (!OpenImportFile(strPath, file)) return marks;
    CImportBusyCursor busy;
    CImportReader reader(file);
    reader.Reset();
    std::string strName;
    while (reader.SeekKeyword(pszKeyword) && fnName(reader, strName)) {
        uint32_t nAtom = Symbols.Add(strName.c_str(), uint32_t(strName.size()));
        // An empty name has no atom, and the entries keep 16-bit atoms.
        if (nAtom == 0 || nAtom > UINT16_MAX) continue;
        // The callback has just consumed the name, so the position stored is that of the first
        // character after it.
        marks.push_back({uint16_t(nAtom), reader.FilePosition()});
    }
    return marks;
}

CImportReader::CImportReader(platform::File& file)
    : m_file(file), m_pBuffer(std::make_unique<char[]>(size_t(kBufferSize))) {}

void CImportReader::Reset() {
    // Index equal to fill forces a read, and a full fill keeps ReadChar from taking the state for
    // the file's end.
    m_nFill = kBufferSize;
    m_nIndex = kBufferSize;
}

int CImportReader::ReadChar(char& c) {
    if (m_nIndex >= m_nFill) {
        // A short fill means the file ended with it.
        if (m_nFill < kBufferSize) return 0;
        try {
            m_nBufferPosition = int64_t(m_file.GetPosition());
            m_nFill = int32_t(m_file.Read(m_pBuffer.get(), size_t(kBufferSize)));
        } catch (const platform::FileException&) {
            AppError(kImportModule, kImportReadErrorLine, kImportReadErrorString);
            m_bFailed = true;
            // A zero fill counts as short, so later calls return 0 without touching the file until
            // Reset.
            m_nFill = 0;
        }
        m_nIndex = 0;
        if (m_nFill == 0) return 0;
    }
    c = m_pBuffer[size_t(m_nIndex++)];
    return 1;
}

namespace {

char LowerAZ(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

int CImportReader::SeekKeyword(const char* pszKeyword) {
    if (!*pszKeyword) return 1;
    size_t nMatched = 0;
    char c;
    while (ReadChar(c)) {
        if (LowerAZ(c) != LowerAZ(pszKeyword[nMatched])) {
            if (nMatched == 0) continue;
            nMatched = 0;
            // The character that broke the match may itself start the keyword, so it is tested
            // before being dropped.
            if (LowerAZ(c) != LowerAZ(pszKeyword[0])) continue;
        }
        if (!pszKeyword[++nMatched]) return 1;
    }
    return 0;
}

int CImportReader::ReadToken(std::string& strToken, size_t nSize) {
    strToken.clear();
    char c;
    do {
        if (!ReadChar(c)) return 0;
    } while (IsImportSpace(c));
    for (;;) {
        // The separator is consumed with the token. In "1 ,2" the space ends "1", so the next
        // token is empty and ReadInt answers 0.
        if (c == ',' || IsImportSpace(c)) return 1;
        strToken += c;
        // With nSize 4 the token ends after three characters, and the rest stays for the next
        // read.
        if (strToken.size() + 1 >= nSize) return 1;
        if (!ReadChar(c)) return 0;
    }
}

int CImportReader::ReadInt(int32_t& n) {
    std::string strToken;
    if (!ReadToken(strToken, kIntChars + 1)) return 0;
    const char* p = strToken.c_str();
    char* pEnd = nullptr;
    errno = 0;
    long long nValue = std::strtoll(p, &pEnd, 10);
    // The 64-bit parse lets a value such as 99999999999 be seen and refused rather than wrapped; n
    // is left unchanged on failure.
    if (pEnd == p || errno == ERANGE || nValue < std::numeric_limits<int32_t>::min() ||
        nValue > std::numeric_limits<int32_t>::max())
        return 0;
    n = int32_t(nValue);
    return 1;
}

// A NaN fails the comparison too, so it is refused along with infinities.
bool IsImportNumber(double d) { return std::fabs(d) <= std::numeric_limits<float>::max(); }

int CImportReader::ReadFloat(double& d) {
    std::string strToken;
    if (!ReadToken(strToken, kFloatChars + 1)) return 0;
    const char* pEnd = nullptr;
    double dValue = StrToDouble(strToken.c_str(), &pEnd);
    if (pEnd == strToken.c_str() || !IsImportNumber(dValue)) return 0;
    d = dValue;
    return 1;
}

int CImportReader::ReadQuoted(std::string& strText, size_t nSize) {
    strText.clear();
    char c;
    do {
        if (!ReadChar(c)) return 0;
    } while (c != '"');
    for (;;) {
        if (!ReadChar(c)) return 0;
        if (c == '"') return 1;
        // Tested after the closing quote, so with nSize 4 a text of exactly three characters still
        // succeeds.
        if (strText.size() + 1 >= nSize) return 0;
        strText += c;
    }
}
