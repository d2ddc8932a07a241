// Material records of room files and group descriptors, which come from other users. An
// accepted record is written again and must read back to the same fields.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "geometry/Material.h"
#include "platform/files/File.h"
#include "platform/testing/HostControl.h"

namespace {

// NaN never equals itself, so a plain == would reject a tiling value that came back as NaN just as
// it was read.
bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static platformtest::CMemoryFile inFile("material_in");
    static platformtest::CMemoryFile outFile("material_out");
    inFile.Fill(pData, nSize);
    CMaterial m;
    {
        platform::File file(inFile.Path(), platform::File::modeRead);
        // A refused record is an ordinary outcome and ends the run; once one is accepted, a failed
        // write or re-read aborts.
        if (!m.Read(file)) return 0;
    }
    {
        // The block destroys the writer before the same path is opened for reading below.
        platform::File file(outFile.Path(), platform::File::modeCreate | platform::File::modeWrite);
        if (!m.Write(file)) abort();
    }
    CMaterial back;
    platform::File file(outFile.Path(), platform::File::modeRead);
    if (!back.Read(file)) abort();
    // A name of 255 characters must come back whole, while one of 256 is expected back empty; the
    // other fields have no such exception.
    bool bSame = back.m_strName == (m.m_strName.size() > 255 ? "" : m.m_strName) &&
                 back.m_nFlags == m.m_nFlags && back.m_strTexture == m.m_strTexture &&
                 SameDouble(back.m_dTileU, m.m_dTileU) && SameDouble(back.m_dTileV, m.m_dTileV) &&
                 back.m_nMapping == m.m_nMapping && back.m_bShorten == m.m_bShorten &&
                 back.m_bShade == m.m_bShade && back.m_rcArea == m.m_rcArea &&
                 back.m_nChecker == m.m_nChecker && back.m_crColor == m.m_crColor;
    if (!bSame) abort();
    return 0;
}
