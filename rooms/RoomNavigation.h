#pragma once

// What the room's movement and placement answers take besides CRoom's own operations
// (RoomNavigation.cpp).
#include <cstdint>

#include "rooms/RoomBarrier.h"

// The placement flags of CRoom::GetPlacementPoint and CRoom::FindStandPoint.
inline constexpr uint32_t FP_NEAR_OWNER = 1;
inline constexpr uint32_t FP_OWNER_VIS = 2;
inline constexpr uint32_t FP_NO_STACK = 4;
inline constexpr uint32_t FP_LOOKAT = 128;
inline constexpr uint32_t FP_AT_ARCDOOR = 512;
inline constexpr uint32_t FP_ARCDELIVERY = 1024;

// Whether the barrier counts in region nRegion (-1: every barrier); visibility is that of the
// current room's regions.
bool BarrierAppliesToRegion(const RoomBarrier& barrier, int32_t nRegion);
