#pragma once

// What the room-description parser needs of later subsystems: the content store's size of an
// imported surface and its storing of a rebuilt room, the scene's partial-redraw permission, and
// the polygon counts of the furniture generators. Until a subsystem installs the set, no surface
// is known, nothing is stored, and the generators count nothing.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

class CRoom;

struct CRoomDescHooks {
    // CAgency::SurfaceSize: the face and vertex counts of the surface item; false when it is
    // missing or damaged.
    std::function<bool(const std::string& strName, int32_t& nFaces, int32_t& nVertices)>
        m_fnSurfaceSize;
    // CAgency::StoreRoom: stores the room as its room item; non-zero on success.
    std::function<int(CRoom* pRoom)> m_fnStoreRoom;
    // Clears the scene's flag that allows partial redraws, so that the next frame is drawn whole.
    std::function<void()> m_fnClearPartialRedraw;
    // The generators' sizes: for SHELVES (the flags, width, height, depth, cabinet, board and
    // board count) or STAIRCASE (the flags and the twelve numbers), the polygon count with the
    // vertex count in nVertices.
    std::function<int32_t(int32_t nKeyword, std::span<const double> values, int32_t& nVertices)>
        m_fnCountGenerator;
};

CRoomDescHooks SetRoomDescHooks(CRoomDescHooks hooks);

bool AgencySurfaceSize(const std::string& strName, int32_t& nFaces, int32_t& nVertices);
int AgencyStoreRoom(CRoom* pRoom);
void SceneClearPartialRedraw();
int32_t CountGeneratorPolys(int32_t nKeyword, std::span<const double> values, int32_t& nVertices);
