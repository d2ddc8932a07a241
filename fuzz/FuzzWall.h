#pragma once

// A wall that draws nothing, for the fuzz targets of room records and paints: only its record
// and its material matter there.
#include <string>

#include "rooms/RoomSurface.h"

class CFuzzWall : public CWall {
public:
    int32_t Build(int32_t, CRoom*, int32_t) override { return 0; }
    int32_t CalcShadowMap(CRoom*, int32_t) override { return 1; }
    std::string ShadowMapName(CRoom*, int32_t) override { return {}; }
    int32_t CreateTextures(CRoom*, int32_t) override { return 1; }
};
