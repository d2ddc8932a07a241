#pragma once

// What the room-description parser needs of later subsystems: the content store's size of an
// imported surface and the scene's partial-redraw permission. Until a subsystem installs the
// set, no surface is known. Rebuilt rooms are stored through the agency's AgencyStoreRoom.
#include <cstdint>
#include <functional>
#include <string>

class CRoom;

struct CRoomDescHooks {
    // CAgency::SurfaceSize: the face and vertex counts of the surface item; false when it is
    // missing or damaged.
    std::function<bool(const std::string& strName, int32_t& nFaces, int32_t& nVertices)>
        m_fnSurfaceSize;
    // Clears the scene's flag that allows partial redraws, so that the next frame is drawn whole.
    std::function<void()> m_fnClearPartialRedraw;
};

CRoomDescHooks SetRoomDescHooks(CRoomDescHooks hooks);

bool AgencySurfaceSize(const std::string& strName, int32_t& nFaces, int32_t& nVertices);
void SceneClearPartialRedraw();
