/*
 * Builds frames into a caller's buffer and takes received ones apart, field by field, with a
 * cursor that neither side lets pass the frame's length. The writer lays down the header at once,
 * appends fields behind it, and Finish gives the length when the cursor has met the size promised
 * at the start. The reader first trims the bytes to the header's length, so later checks need only
 * that span. A failure sticks on both sides, so calls can be chained and the outcome looked at
 * once.
 */
#include "net/wire/PayloadCodec.h"

#include <algorithm>
#include <cstring>

#include "base/crypt/Scrambler.h"
#include "net/wire/PeerWire.h"

namespace wire {

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

size_t TextSize(std::string_view text) { return UpToNul(text).size() + 1; }

CFrameOut::CFrameOut(std::span<uint8_t> out, uint16_t nKind, uint32_t dwSender, size_t nLength)
    : m_nLength(nLength) {
    if (nLength < kHeaderLength || nLength > kMaxBuiltLength || nLength > out.size()) return;
    m_p = out.data();
    m_bOk = WriteHeader(out, {uint16_t(nLength), nKind, dwSender});
    m_nAt = kHeaderLength;
}

CFrameOut& CFrameOut::Address(uint32_t dwAddress) {
    Put(&dwAddress, 4);
    return *this;
}

CFrameOut& CFrameOut::Text(std::string_view text) {
    const std::string_view body = UpToNul(text);
    Put(body.data(), body.size());
    return U8(0);
}

CFrameOut& CFrameOut::ScrambledText(std::string_view text) {
    // ScrambleText needs the whole run with its NUL, so the start is kept before Text moves the
    // cursor: "ab" written at 14 gives the three bytes 14 to 16.
    const size_t nAt = m_nAt;
    Text(text);
    if (m_bOk) ScrambleText({m_p + nAt, m_nAt - nAt});
    return *this;
}

CFrameOut& CFrameOut::Zeros(size_t nCount) {
    if (!m_bOk) return *this;
    // m_nAt never exceeds m_nLength, so this subtraction cannot wrap, whereas m_nAt + nCount
    // could.
    if (nCount > m_nLength - m_nAt) {
        m_bOk = false;
        return *this;
    }
    std::memset(m_p + m_nAt, 0, nCount);
    m_nAt += nCount;
    return *this;
}

int CFrameOut::Finish() const { return m_bOk && m_nAt == m_nLength ? int(m_nLength) : -1; }

CFrameIn::CFrameIn(std::span<const uint8_t> frame) {
    CHeader header;
    if (ReadHeader(frame, header) != EHeaderError::None || header.nLength > frame.size()) return;
    m_frame = frame.first(header.nLength);
    m_nKind = header.nKind;
    m_dwSender = header.dwSender;
    m_nAt = kHeaderLength;
    m_bOk = true;
}

bool CFrameIn::Skip(size_t nCount) {
    std::span<const uint8_t> ignored;
    return Bytes(nCount, ignored);
}

bool CFrameIn::Address(uint32_t& dwAddress) {
    std::span<const uint8_t> b;
    if (!Bytes(4, b)) return false;
    std::memcpy(&dwAddress, b.data(), 4);
    return true;
}

bool CFrameIn::Text(std::string_view& text) {
    if (!m_bOk) return false;
    const uint8_t* pBegin = m_frame.data() + m_nAt;
    const void* pNul = std::memchr(pBegin, 0, m_frame.size() - m_nAt);
    if (!pNul) return Fail();
    text = std::string_view(reinterpret_cast<const char*>(pBegin),
                            size_t(static_cast<const uint8_t*>(pNul) - pBegin));
    m_nAt += text.size() + 1;
    return true;
}

bool CFrameIn::ScrambledText(std::string& text) {
    if (!m_bOk || AtEnd()) return Fail();
    std::string run(m_frame.begin() + std::ptrdiff_t(m_nAt), m_frame.end());
    // The count seeds the scrambler, so the run is unscrambled whole; where its NUL lies shows
    // only afterwards.
    ScrambleBytes(run.data(), run.size(), ScramblerKeyText());
    const size_t nNul = run.find('\0');
    if (nNul == std::string::npos) return Fail();
    run.resize(nNul);
    text = std::move(run);
    m_nAt = m_frame.size();
    return true;
}

bool CFrameIn::CountedBytes(uint32_t nMax, std::span<const uint8_t>& bytes) {
    uint32_t n = 0;
    if (!U32(n)) return false;
    if (n > nMax) return Fail();
    return Bytes(n, bytes);
}

std::span<const uint8_t> CFrameIn::Rest() {
    if (!m_bOk) return {};
    std::span<const uint8_t> rest = m_frame.subspan(m_nAt);
    m_nAt = m_frame.size();
    return rest;
}

}  // namespace wire
