// Links of trigger areas and group descriptors in room files from other users: the marker and
// the record. An accepted link is written again and must read back alike.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/files/File.h"
#include "platform/testing/HostControl.h"
#include "rooms/RoomLink.h"

namespace {

// Floats by their bits, so that a NaN read back counts as the same.
bool SameFloat(float a, float b) { return memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static platformtest::CMemoryFile inFile("link_in");
    static platformtest::CMemoryFile outFile("link_out");
    inFile.Fill(pData, nSize);
    std::unique_ptr<CRoomLink> pLink;
    {
        platform::File file(inFile.Path(), platform::File::modeRead);
        if (!ReadLinkWithMarker(file, pLink)) {
            if (pLink) abort();
            return 0;
        }
    }
    {
        platform::File file(outFile.Path(), platform::File::modeCreate | platform::File::modeWrite);
        if (!WriteLinkWithMarker(file, pLink.get())) abort();
    }
    std::unique_ptr<CRoomLink> pBack;
    platform::File file(outFile.Path(), platform::File::modeRead);
    if (!ReadLinkWithMarker(file, pBack) || bool(pBack) != bool(pLink)) abort();
    if (!pLink) return 0;
    bool bSame = pBack->m_nKind == pLink->m_nKind && pBack->m_strText1 == pLink->m_strText1 &&
                 pBack->m_strText2 == pLink->m_strText2 && pBack->m_Guid == pLink->m_Guid &&
                 pBack->m_nRegion == pLink->m_nRegion &&
                 SameFloat(pBack->m_vPos.x, pLink->m_vPos.x) &&
                 SameFloat(pBack->m_vPos.y, pLink->m_vPos.y) &&
                 SameFloat(pBack->m_vPos.z, pLink->m_vPos.z) &&
                 SameFloat(pBack->m_fDir, pLink->m_fDir);
    if (!bSame) abort();
    return 0;
}
