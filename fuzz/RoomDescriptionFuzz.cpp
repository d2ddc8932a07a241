// Room descriptions from outside (content packages, room editors): any text parses to an
// answer, both passes agree or the parse fails with a report, and every table of the room stays
// within what the first pass sized.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/AppHooks.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Room.h"
#include "rooms/RoomDesc.h"
#include "script/runtime/AtomTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool bSymbols = SymbolsInit();
    if (!bSymbols) abort();
    static int nReports = 0;
    static bool bHook = [] {
        unsetenv("XDG_RUNTIME_DIR");
        MainViewWindow = 1;
        SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) {
            ++nReports;
            return 1;
        });
        return true;
    }();
    (void)bHook;
    std::string strText(reinterpret_cast<const char*>(data), size);

    CRoom room;
    int nBefore = nReports;
    int nResult = room.ParseDescription(strText.c_str());
    if (!nResult && nReports == nBefore) abort();  // a failure is always told
    if (room.m_nVertices != int32_t(room.m_pVertices.size())) abort();
    if (room.m_nLights < 0 || room.m_nLights > kRoomMaxLights) abort();
    if (nResult && room.m_nLights < 1) abort();
    if (room.m_nRegions != int32_t(room.m_pRegions.size())) abort();
    for (const CRegion& region : room.m_pRegions)
        for (int32_t n : region.m_pnVertex)
            if (n < 0 || n >= room.m_nVertices) abort();
    for (const auto& [nKey, pDesc] : room.m_GroupDescs)
        if (pDesc->m_nPolygons > kPRMaxPolygons || pDesc->m_nLines > kPRMaxPolygons) abort();

    CRoom header;
    std::string strName;
    header.ParseHeader(strText.c_str(), strName, 64);
    if (strName.size() > 63) abort();
    return 0;
}
