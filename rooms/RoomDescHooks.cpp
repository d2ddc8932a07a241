/*
 * Forwards two requests of the room-description parser to a shared callback set; without a size
 * callback the answer is false and both counts are zero.
 */
#include "rooms/RoomDescHooks.h"

#include "base/HookSet.h"

namespace {
CHookSet<CRoomDescHooks> g_set;
}

CRoomDescHooks SetRoomDescHooks(CRoomDescHooks hooks) { return g_set.Set(std::move(hooks)); }

bool AgencySurfaceSize(const std::string& strName, int32_t& nFaces, int32_t& nVertices) {
    nFaces = nVertices = 0;
    return g_set.Call(&CRoomDescHooks::m_fnSurfaceSize, false, strName, nFaces, nVertices);
}

void SceneClearPartialRedraw() { g_set.Run(&CRoomDescHooks::m_fnClearPartialRedraw); }
