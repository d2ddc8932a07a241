#include "rooms/PRGroupSeams.h"

#include <utility>

#include "base/HookSet.h"
#include "rooms/PRGroup.h"
#include "script/runtime/SimSpecial.h"

namespace {
FurnRenameCall g_fnRename;
CHookSet<CFurnPlacement> g_placement;
}  // namespace

FurnRenameCall SetFurnRenameCall(FurnRenameCall fnCall) {
    return std::exchange(g_fnRename, std::move(fnCall));
}

int CallFurnRename(const char* pszName, int32_t x, int32_t y, int32_t z, int32_t a, int32_t b,
                   int32_t c, char* pBuffer, uint32_t nBufferSize, CVector& vector) {
    if (g_fnRename) return g_fnRename(pszName, x, y, z, a, b, c, pBuffer, nBufferSize, vector);
    return FurnRenameHook(pszName, x, y, z, a, b, c, pBuffer, nBufferSize, vector);
}

CFurnPlacement SetFurnPlacement(CFurnPlacement placement) {
    return g_placement.Set(std::move(placement));
}

bool FindShelfSupport(CPRGroup& group, const CGridPoint& screen, CVector& point, int32_t& nFace) {
    return g_placement.Call(&CFurnPlacement::m_fnShelfSupport, false, group, screen, point, nFace);
}

bool FindStairsSupport(CPRGroup& group, const CGridPoint& screen, CVector& point, int32_t& nFace) {
    return g_placement.Call(&CFurnPlacement::m_fnStairsSupport, false, group, screen, point,
                            nFace);
}

bool StairsTopPoint(CPRGroup& group, const CPolyGroup* pOther, CVector& point) {
    if (auto fn = g_placement.Member(&CFurnPlacement::m_fnStairsTop))
        return fn(group, pOther, point);
    return group.GetTopPoint(pOther, point) != 0;
}
