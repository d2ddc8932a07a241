#pragma once

// The group functions of the room functions: a script opens a group with RoomGroupStart, fills
// it with polygons, surface meshes and sprites and closes it with RoomGroupEnd; RoomAddShelves
// and RoomAddStaircase make a whole group from a generator. During a room build the finished
// descriptors join the build and are stored with the room; at run time they become furniture of
// the current room at once. They share the build state (RoomBuild) with the room functions,
// whose table registers them.
#include <cstdint>

#include "script/sysfuncs/core/Sysfunc.h"

// Empties the four group scratch lists and clears the hardware-optimised flag and the surface
// hand-over names.
void RD_ResetGroupScratch();

CPoly RD_SysStartGroup(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly RD_SysEndGroup(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly RD_SysGroupTpReg(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly RD_SysGroupAddPoly(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly RD_SysGroupAddSurface(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly RD_SysGroupAddSprite(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly RD_SysRemoveGroup(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly RD_SysAddShelves(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly RD_SysAddStaircase(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
