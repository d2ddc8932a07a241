#pragma once

// Assigns the sections of a room under construction to the regions they touch and turns
// blocking walls into barriers; shared by the room system functions and the description loader.
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "rooms/RoomBarrier.h"

class CRoom;
class CWall;
class CFloor;
class CCeiling;

// "RD API Error: <text>" in the problem dialog; returns when it closes.
void RD_Error(const char* pszText);

// Over the room's vertex and region tables; barriers are appended to the room's. A section that
// would lie in more than 5 regions is reported and keeps its first 5 (a wall then makes no
// barriers). 1.
int RD_Regionalize(CRoom& room, std::span<CWall* const> walls, std::span<CFloor* const> floors,
                   std::span<CCeiling* const> ceilings);

// The same over the room's own sections for a room read from its description, whose walls made
// their barriers as they were read: spans only, each report ("Wall %d spans more than %d
// regions!", "Floor ...", "Ceiling ...") handed to fnReport, never failing.
void AssignRoomSpans(CRoom& room, const std::function<void(const std::string&)>& fnReport);

// One barrier per base segment of the wall, carrying its regions, moved by its unit normal,
// appended to barriers; the wall then makes no more.
void RD_MakeWallBarriers(CWall& wall, std::span<const CVector> vertices,
                         std::vector<RoomBarrier>& barriers);
