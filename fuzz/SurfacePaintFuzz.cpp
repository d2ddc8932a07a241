// Surface paints arrive from the peers of a visit as material texts. Each is applied to a room
// with one built wall: an applied paint must have given the wall a material of the room, and no
// texture name outside the content folders may reach the store.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzWall.h"
#include "rooms/ContentName.h"
#include "rooms/Room.h"
#include "rooms/SurfacePaint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    CRoom room;
    auto pWall = std::make_unique<CFuzzWall>();
    pWall->m_pRoom = &room;
    pWall->m_nIndex = 0;
    pWall->m_nFirstPoly = 0;
    CFuzzWall& wall = *pWall;
    room.m_pWalls.push_back(std::move(pWall));
    room.m_nWalls = 1;
    g_pCurrentRoom = &room;
    CSurfacePaint paint(std::string(reinterpret_cast<const char*>(pData), nSize));
    int nApplied = paint.Apply(nullptr);
    g_pCurrentRoom = nullptr;
    if (nApplied != paint.m_bApplied) abort();
    if (!nApplied) return 0;
    if (wall.m_nMaterial < 0 || size_t(wall.m_nMaterial) >= room.m_Materials.size()) abort();
    const std::string& strTexture = room.m_Materials[size_t(wall.m_nMaterial)]->m_strTexture;
    if (!strTexture.empty() && OutsideContentName(strTexture) != strTexture) abort();
    return 0;
}
