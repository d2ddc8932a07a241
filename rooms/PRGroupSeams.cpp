/*
 * Sends the furniture rename call to the replacement when one is set, otherwise to FurnRenameHook.
 */
#include "rooms/PRGroupSeams.h"

#include <utility>

#include "script/runtime/SimSpecial.h"

namespace {
FurnRenameCall g_fnRename;
}  // namespace

FurnRenameCall SetFurnRenameCall(FurnRenameCall fnCall) {
    // The previous call goes back to the caller, who can restore it afterwards.
    return std::exchange(g_fnRename, std::move(fnCall));
}

int CallFurnRename(const char* pszName, int32_t x, int32_t y, int32_t z, int32_t a, int32_t b,
                   int32_t c, char* pBuffer, uint32_t nBufferSize, CVector& vector) {
    if (g_fnRename) return g_fnRename(pszName, x, y, z, a, b, c, pBuffer, nBufferSize, vector);
    return FurnRenameHook(pszName, x, y, z, a, b, c, pBuffer, nBufferSize, vector);
}
