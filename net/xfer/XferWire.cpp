/*
 * Turns transfer requests and content heads into text lines and reads them back. Three builders
 * make one bounded request line from a user and a name or handle, and ParseXferRequest splits such
 * a line into a CXferRequest. CXferLineReader wraps a receive function and keeps the bytes that
 * arrived behind a line, so ReadXferHead can take date, size and checksum in that order and the
 * content can follow from the same reader.
 */
#include "net/xfer/XferWire.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/files/FileTools.h"
#include "net/xfer/FileThing.h"

namespace {

// The bounded formatter's cut: at most kXferRequestBuffer - 1 characters.
std::string Bounded(const std::string& strText) {
    // The cut is at 512 - 1 = 511 characters, equal to kXferLineMax, so ReadLine can return the
    // longest request in one piece.
    return strText.substr(0, std::min(strText.size(), kXferRequestBuffer - 1));
}

bool IsSeparator(char c) { return c == '\\' || c == '\r' || c == '\n'; }

}  // namespace

std::string FormatXferGetRequest(std::string_view strUser, std::string_view strName) {
    return Bounded("R\\" + std::string(strUser) + "\\" + std::string(strName) + "\r\n");
}

std::string FormatXferHandleRequest(std::string_view strUser, int32_t nHandle) {
    return Bounded("V\\" + std::string(strUser) + "\\" + std::to_string(nHandle) + "\r\n");
}

std::string FormatXferSendRequest(std::string_view strUser, std::string_view strFileName,
                                  std::string_view strAlias) {
    std::string strLine = "S\\" + std::string(strUser) + "\\" + std::string(strFileName);
    if (!strAlias.empty()) strLine += "\\" + std::string(strAlias);
    return Bounded(strLine + "\r\n");
}

// The line "S\bob\a.txt\x" gives the fields S, bob, a.txt and x; splitting stops after the fourth.
// With fewer than three fields the request stays as the caller passed it, while a V request
// refused later has already been overwritten.
bool ParseXferRequest(std::string_view strLine, CXferRequest& request) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < strLine.size() && fields.size() < 4) {
        while (i < strLine.size() && IsSeparator(strLine[i])) ++i;
        const size_t nStart = i;
        while (i < strLine.size() && !IsSeparator(strLine[i])) ++i;
        // Separators at the end of the line leave i at nStart, so they add no empty field.
        if (i > nStart) fields.push_back(strLine.substr(nStart, i - nStart));
    }
    if (fields.size() < 3) return false;
    request = {};
    // Only the first character of the command field counts.
    request.cCommand = fields[0][0];
    request.strUser = std::string(fields[1].substr(0, kXferUserMax));
    request.strName = std::string(fields[2].substr(0, kXferNameMax));
    if (fields.size() > 3) request.strAlias = std::string(fields[3].substr(0, kXferAliasMax));
    if (request.cCommand != 'V') return true;
    // Only a number that names a live record counts; the text is never trusted as an address.
    if (request.strName.size() > 11) return false;
    char* pEnd = nullptr;
    const long long nValue = std::strtoll(request.strName.c_str(), &pEnd, 10);
    // Eleven characters hold the longest 32-bit number, "-2147483648", so the long long cannot
    // overflow before this range check. A handle followed by other text, such as "12x", fails on
    // *pEnd.
    if (pEnd == request.strName.c_str() || *pEnd || nValue < INT32_MIN || nValue > INT32_MAX)
        return false;
    request.nHandle = int32_t(nValue);
    return IsFileThingHandle(request.nHandle);
}

bool IsPlainXferName(std::string_view strName) {
    // Two dots are refused anywhere, so "a..b" fails as well.
    if (strName.empty() || strName.find("..") != std::string_view::npos) return false;
    return std::none_of(strName.begin(), strName.end(), [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control characters.
        return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 ||
               c == 0x7F;
    });
}

std::string CXferLineReader::ReadLine() {
    std::string strLine;
    for (;;) {
        while (!m_strPending.empty()) {
            const char c = m_strPending.front();
            m_strPending.erase(0, 1);
            strLine += c;
            // The test looks at the collected line, not at the received block, so a CR and LF that
            // arrive in separate receives still end it. A lone LF does not.
            if (strLine.size() >= 2 && strLine.compare(strLine.size() - 2, 2, "\r\n") == 0)
                return strLine;
            if (strLine.size() >= kXferLineMax) return strLine;
        }
        // Once the connection has ended, the receive function is not called again from here; an
        // empty result then tells the caller that nothing came.
        if (m_bClosed) return strLine;
        char buf[kXferLineMax + 1];
        const int n = m_fnReceive(buf, sizeof buf - 1);
        // An error or time-out ends the reader just as a close does, and a partly received line is
        // still returned.
        if (n <= 0) {
            m_bClosed = true;
            return strLine;
        }
        m_strPending.append(buf, size_t(n));
    }
}

std::string CXferLineReader::TakePending() { return std::exchange(m_strPending, {}); }

// A call served from the store does not also ask the connection, so it may return fewer bytes than
// nSize although more are to come. Callers must loop until they get 0 or a negative count.
int CXferLineReader::Receive(void* pBuf, size_t nSize) {
    if (!m_strPending.empty()) {
        const size_t n = std::min(nSize, m_strPending.size());
        std::memcpy(pBuf, m_strPending.data(), n);
        m_strPending.erase(0, n);
        return int(n);
    }
    if (m_bClosed) return 0;
    return m_fnReceive(pBuf, nSize);
}

std::string_view StripLineEnd(std::string_view strLine) {
    while (!strLine.empty() && (strLine.back() == '\r' || strLine.back() == '\n'))
        strLine.remove_suffix(1);
    return strLine;
}

int32_t XferLineNumber(std::string_view strLine) {
    size_t i = 0;
    while (i < strLine.size() && (strLine[i] == ' ' || strLine[i] == '\t')) ++i;
    bool bNegative = false;
    if (i < strLine.size() && (strLine[i] == '-' || strLine[i] == '+'))
        bNegative = strLine[i++] == '-';
    int64_t nValue = 0;
    // Stopping at INT32_MAX + 1 keeps long digit runs from overflowing and still leaves room for
    // "-2147483648". "99999999999" sticks at 2147483648 and the final clamp makes it 2147483647.
    for (; i < strLine.size() && strLine[i] >= '0' && strLine[i] <= '9'; ++i)
        nValue = std::min<int64_t>(nValue * 10 + (strLine[i] - '0'), int64_t(INT32_MAX) + 1);
    if (bNegative) nValue = -nValue;
    return int32_t(std::clamp<int64_t>(nValue, INT32_MIN, INT32_MAX));
}

EXferHeadResult ReadXferHead(CXferLineReader& reader, CXferHead& head) {
    head = {};
    const std::string strDate = reader.ReadLine();
    // Emptiness is tested before the line end is stripped: a bare CR LF counts as a line that
    // came, and as a size it reads as 0.
    if (strDate.empty()) return EXferHeadResult::NoResponse;
    head.strDate = std::string(StripLineEnd(strDate));
    // A bad date returns at once, with the size and checksum lines still unread in the reader.
    if (!TextToFileTime(head.strDate.c_str(), head.nFileTime)) return EXferHeadResult::BadDate;
    const std::string strSize = reader.ReadLine();
    if (strSize.empty()) return EXferHeadResult::NoResponse;
    head.nSize = XferLineNumber(strSize);
    const std::string strChecksum = reader.ReadLine();
    if (strChecksum.empty()) return EXferHeadResult::NoResponse;
    head.nChecksum = XferLineNumber(strChecksum);
    return EXferHeadResult::Ok;
}

std::string FormatXferHead(std::string_view strDate, int32_t nSize) {
    return std::string(strDate) + "\r\n" + std::to_string(nSize) + "\r\n0\r\n";
}
