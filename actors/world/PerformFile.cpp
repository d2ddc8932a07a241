/*
 * Decodes performance steps from a byte source, one record at a time. ReadPerformStep walks a
 * CStepReader through the fields in file order, and the reader asks its IPerformBytes for each
 * piece at a running offset. That source is either a file, which must be opened first, or a block
 * of memory, and both refuse a range that leaves their bounds.
 */
#include "actors/world/PerformFile.h"

#include <cstring>
#include <vector>

namespace {

constexpr double kDegToRad = 0.017453292519943295;

// Reads the fields of one record in order; after the first field that cannot be read every
// later read fails too, so each field keeps its earlier value.
class CStepReader {
public:
    CStepReader(IPerformBytes& bytes, uint64_t nOffset) : m_bytes(bytes), m_nPos(nOffset) {}
    bool Ok() const { return m_bOk; }

    bool U32(uint32_t& n) {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        // Built from the lowest byte up, so the host's byte order does not matter: 2, 1, 0, 0
        // gives 258.
        n = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool I32(int32_t& n) {
        uint32_t u = 0;
        if (!U32(u)) return false;
        n = int32_t(u);
        return true;
    }
    bool F64(double& d) {
        uint8_t b[8];
        if (!Bytes(b, 8)) return false;
        uint64_t u = 0;
        for (int i = 7; i >= 0; --i) u = u << 8 | b[i];
        std::memcpy(&d, &u, sizeof d);
        return true;
    }
    // A length out of range gives an empty text and consumes no bytes after it.
    bool Text(std::string& s) {
        int32_t n = 0;
        if (!I32(n)) return false;
        if (n < 1 || n > kPerformMaxText) {
            s.clear();
            return true;
        }
        std::vector<char> text(static_cast<size_t>(n));
        if (!Bytes(text.data(), text.size())) return false;
        // All n bytes are consumed even when a zero byte cuts the text short, so the next field
        // starts in the right place.
        s.assign(text.data(), ::strnlen(text.data(), text.size()));
        return true;
    }

private:
    bool Bytes(void* p, size_t n) {
        if (m_bOk) m_bOk = m_bytes.ReadAt(m_nPos, p, n);
        if (m_bOk) m_nPos += n;
        return m_bOk;
    }

    IPerformBytes& m_bytes;
    uint64_t m_nPos;
    bool m_bOk = true;
};

}  // namespace

int ReadPerformStep(IPerformBytes& bytes, uint32_t nOffset, CPerformStep& step) {
    if (nOffset == 0) return 0;
    CStepReader r(bytes, nOffset);
    uint32_t nPrevious = 0, nNext = 0;
    // Read into locals first: when either offset fails, the step keeps both old links.
    if (!r.U32(nPrevious) || !r.U32(nNext)) return 0;
    step.m_nPrevious = nPrevious;
    step.m_nNext = nNext;
    (void)(r.I32(step.m_nStep) && r.I32(step.m_nDuration) && r.I32(step.m_nSlot) &&
        r.I32(step.m_nCamera) && r.I32(step.m_nMoveKind) && r.F64(step.m_dX) &&
        r.F64(step.m_dZ));
    double dDegrees = 0.0;
    // Converted on the way in, 180 degrees becoming about 3.1416; a failed read leaves the old
    // angle.
    if (r.Ok() && r.F64(dDegrees)) step.m_dAngle = dDegrees * kDegToRad;
    (void)(r.Ok() && r.Text(step.m_strPosture) && r.Text(step.m_strSay) && r.Text(step.m_strScript));
    return 1;
}

bool CPerformFile::Open(const std::string& strHostPath) {
    if (!m_file.Open(strHostPath, platform::File::modeRead | platform::File::shareDenyWrite))
        return false;
    m_nLength = m_file.GetLength();
    return true;
}

bool CPerformFile::ReadAt(uint64_t nOffset, void* pBuf, size_t n) {
    // Comparing n with what is left avoids a sum that could wrap: with length 100 and offset 90,
    // 10 bytes pass and 11 fail.
    if (!m_file.IsOpen() || nOffset > m_nLength || n > m_nLength - nOffset) return false;
    try {
        m_file.Seek(int64_t(nOffset), platform::File::begin);
        return m_file.Read(pBuf, n) == n;
    } catch (const platform::FileException&) {
        return false;
    }
}

bool CPerformBytes::ReadAt(uint64_t nOffset, void* pBuf, size_t n) {
    if (nOffset > m_bytes.size() || n > m_bytes.size() - nOffset) return false;
    std::memcpy(pBuf, m_bytes.data() + nOffset, n);
    return true;
}
