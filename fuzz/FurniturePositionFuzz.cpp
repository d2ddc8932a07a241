// Furniture positions arrive as "F:" lines of stored space records and in peers' furniture
// messages. A line taken must give a dynamic group at a finite place with a name that fits.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rooms/PRGroup.h"
#include "script/runtime/AtomTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static const bool bSymbols = SymbolsInit();
    if (!bSymbols) abort();
    CPRGroup group;
    int nResult = group.ParsePositionText(std::string(reinterpret_cast<const char*>(pData), nSize));
    if (!nResult) {
        if (group.m_nFlags != 0) abort();
        return 0;
    }
    if (group.m_nFlags != kFurnDynamic || group.m_szPosName.size() >= kPosNameSize) abort();
    const CVector& p = group.m_Placement.m_vPosition;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) abort();
    if (group.m_Placement.m_mOrientation.m[0] != 1.0f) abort();
    return 0;
}
