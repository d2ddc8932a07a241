// Region records in room files from other users. An accepted record is written again and must
// read back alike, with an outline over the room's vertices only.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files/File.h"
#include "platform/testing/HostControl.h"
#include "rooms/Region.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static platformtest::CMemoryFile inFile("region_in");
    static platformtest::CMemoryFile outFile("region_out");
    static const std::vector<CVector> room = {
        {0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}, {50, 0, 150}, {-3e9f, 0, 3e9f}};
    inFile.Fill(pData, nSize);
    CRegion region;
    {
        platform::File file(inFile.Path(), platform::File::modeRead);
        if (!region.Read(file, room)) {
            if (!region.m_pnVertex.empty()) abort();
            return 0;
        }
    }
    if (region.m_pOutline2D.size() != region.m_pnVertex.size()) abort();
    region.TouchesSegment({-50, 0, 50}, {150, 0, 60});
    {
        platform::File file(outFile.Path(), platform::File::modeCreate | platform::File::modeWrite);
        if (!region.Write(file)) abort();
    }
    CRegion back;
    platform::File file(outFile.Path(), platform::File::modeRead);
    if (!back.Read(file, room) || back.m_pnVertex != region.m_pnVertex ||
        memcmp(back.m_auSees, region.m_auSees, sizeof back.m_auSees) != 0)
        abort();
    return 0;
}
