// Room descriptions from outside (content packages, room editors): any text parses to an
// answer, and every table of the room stays within what the first pass sized.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/RoomDescFuzz.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Room.h"
#include "rooms/RoomDesc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RoomDescFuzzReports();
    std::string strText(reinterpret_cast<const char*>(data), size);

    CRoom room;
    // INIT and EXIT without a name fail silently, so a failure need not come with a report.
    int nResult = room.ParseDescription(strText.c_str());
    if (room.VertexCount() != int32_t(room.m_pVertices.size())) abort();
    if (room.m_nLights < 0 || room.m_nLights > kRoomMaxLights) abort();
    if (nResult && room.m_nLights < 1) abort();
    if (room.m_nRegions != int32_t(room.m_pRegions.size())) abort();
    for (const CRegion& region : room.m_pRegions)
        for (int32_t n : region.m_pnVertex)
            if (n < 0 || n >= room.VertexCount()) abort();
    for (const auto& [nKey, pDesc] : room.m_GroupDescs)
        if (pDesc->PolygonCount() > kPRMaxPolygons || pDesc->LineCount() > kPRMaxPolygons) abort();

    CRoom header;
    std::string strName;
    header.ParseHeader(strText.c_str(), strName, 64);
    if (strName.size() > 63) abort();
    return 0;
}
