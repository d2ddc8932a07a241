#pragma once

// The room system functions: a script describes a room step by step between RoomStart and
// RoomEnd, which stores it as a room item; a few functions act on the current scene and one runs
// the room-description processor. The build state below is module-wide (one build at a time,
// main thread only) and shared with the group functions.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "geometry/FurnitureRecords.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Room.h"
#include "script/runtime/FixedSymbols.h"
#include "script/sysfuncs/core/Sysfunc.h"

// The work stores' fixed capacities (65536 bytes of 12-byte vertices and 72-byte regions): the
// room's tables point into them during a build, so they are reserved once and never move.
inline constexpr size_t kRoomVertexStore = 5461;
inline constexpr size_t kRoomRegionStore = 910;

struct CRoomBuild {
    int32_t m_bBuilding = 0;
    int32_t m_bInGroup = 0;
    // The next door's number.
    int32_t m_nDoors = 0;
    CRoom m_room;
    // The work stores: they survive from build to build with their capacity.
    std::vector<CVector> m_vertices;
    std::vector<CRegion> m_regions;
    std::vector<std::unique_ptr<CWall>> m_walls;
    std::vector<std::unique_ptr<CFloor>> m_floors;
    std::vector<std::unique_ptr<CCeiling>> m_ceilings;
    std::vector<RoomBarrier> m_barriers;
    std::vector<SceneView> m_cameras;
    std::vector<std::unique_ptr<CTriggerArea>> m_triggers;
    std::vector<std::unique_ptr<CSoundSource>> m_sounds;
    std::vector<std::unique_ptr<CPRGroupDesc>> m_groupDescs;
    // The open group's own vertices, materials, polygons and sprites.
    std::vector<CVector> m_groupVertices;
    std::vector<std::unique_ptr<CMaterial>> m_groupMaterials;
    std::vector<CPRPolygon> m_groupPolygons;
    std::vector<CPRSprite> m_groupSprites;
    // The last group's descriptor, kept after its end: one of m_groupDescs during a build (and
    // dropped with them), else m_pOwnGroupDesc.
    CPRGroupDesc* m_pGroupDesc = nullptr;
    std::unique_ptr<CPRGroupDesc> m_pOwnGroupDesc;
    int32_t m_bHWOptimized = 0;
    // The surface hand-over of a hardware-optimised group: the renderer plug-in draws the
    // surface itself, so the descriptor keeps names, scale and placement instead of polygons.
    std::string m_strHWTexture;
    std::string m_strHWSurface;
    CVector m_vHWScale;
    CVector m_vGroupPos;
    CVector m_vGroupRot;  // radians
};

// The module's build state.
CRoomBuild& RoomBuild();

// The store adders: the new element's number, or -1 after "OUT OF MEMORY" when the store is
// full (reported, with a trace line).
int32_t RD_SysAddVertex(const CVector& v);
int32_t RD_SysAddRegion(CRegion region);

// Frees each region's lists, empties both stores (keeping their memory), resets the door
// counter and drops the room's materials and every list of the build, with the current group
// descriptor when it is one of the build's.
void RD_FreeDescription();

// "MaxSWVertices" of "Settings", read by RD_SysCallLibInit.
int32_t RoomMaxSWVertices();

// The module's records in registration order, and its named constants.
std::span<SysfuncRecord> RoomSysfuncTable();
std::span<FixedSymbolRecord> RoomConstants();

// Registers the table and the constants, reads the setting and installs the rooms port; 1.
int RD_SysCallLibInit();
// Takes the rooms port out, frees the build and releases the stores; 1.
int RD_SysCallLibExit();
