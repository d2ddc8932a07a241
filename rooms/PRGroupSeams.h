#pragma once

// The calls of furniture groups that tests and later wiring replace: the script rename hook and
// the placement on shelves and stairs, whose generators install their own answers. Unset
// placement members find nothing.
#include <cstdint>
#include <functional>

#include "base/Vector.h"
#include "geometry/Geometry2D.h"

class CPolyGroup;
class CPRGroup;

// FurnRenameHook's form: name, dx, dy, dz, a, degrees, b, the buffer and the centre.
using FurnRenameCall = std::function<int(const char* pszName, int32_t x, int32_t y, int32_t z,
                                         int32_t a, int32_t b, int32_t c, char* pBuffer,
                                         uint32_t nBufferSize, CVector& vector)>;
// Replaces the call (empty: the script hook); the previous one.
FurnRenameCall SetFurnRenameCall(FurnRenameCall fnCall);
int CallFurnRename(const char* pszName, int32_t x, int32_t y, int32_t z, int32_t a, int32_t b,
                   int32_t c, char* pBuffer, uint32_t nBufferSize, CVector& vector);

struct CFurnPlacement {
    // The shelf board or stair under a window point: the point and face; false for none.
    std::function<bool(CPRGroup& group, const CGridPoint& screen, CVector& point, int32_t& nFace)>
        m_fnShelfSupport;
    std::function<bool(CPRGroup& group, const CGridPoint& screen, CVector& point, int32_t& nFace)>
        m_fnStairsSupport;
    // The staircase's top point for the group put on it; false for none.
    std::function<bool(CPRGroup& group, const CPolyGroup* pOther, CVector& point)> m_fnStairsTop;
};
CFurnPlacement SetFurnPlacement(CFurnPlacement placement);

bool FindShelfSupport(CPRGroup& group, const CGridPoint& screen, CVector& point, int32_t& nFace);
bool FindStairsSupport(CPRGroup& group, const CGridPoint& screen, CVector& point, int32_t& nFace);
// The staircase's top point; without an installed one the group's own top point.
bool StairsTopPoint(CPRGroup& group, const CPolyGroup* pOther, CVector& point);
