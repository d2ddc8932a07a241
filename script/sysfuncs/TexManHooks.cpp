/*
 * Forwards texture requests to the callbacks of one shared hook set. Requests with an answer use
 * Call, which is given the fallback for an unset member; actions without an answer use Run.
 * SetTexManHooks replaces the whole set, so members left empty in the new one fall back even if
 * the old set had them.
 */
#include "script/sysfuncs/TexManHooks.h"

#include <utility>

#include "base/HookSet.h"

namespace {
// Script threads ask while the scene may be installing itself.
CHookSet<CTexManHooks> g_set;
}  // namespace

CTexManHooks SetTexManHooks(CTexManHooks hooks) { return g_set.Set(std::move(hooks)); }

int32_t TexManSlotCount() {
    // With the fallback 0, a loop over the slots does nothing until the scene has installed its
    // set.
    return g_set.Call(&CTexManHooks::m_fnSlotCount, 0);
}

bool TexManSlot(int32_t nSlot, CTexSlot& slot) {
    // The fields of slot count only after true: with the member unset, no callback runs to fill
    // them.
    return g_set.Call(&CTexManHooks::m_fnSlot, false, nSlot, slot);
}

int32_t TexManFindTex(const std::string& strName) {
    // An unset member and a name that is not loaded both give -1, so a caller cannot tell them
    // apart.
    return g_set.Call(&CTexManHooks::m_fnFindTex, -1, strName);
}

bool TexManEnsureDibSection(int32_t nSlot) {
    return g_set.Call(&CTexManHooks::m_fnEnsureDibSection, false, nSlot);
}

int32_t TexManAccessTex24(const std::string& strName) {
    return g_set.Call(&CTexManHooks::m_fnAccessTex24, -1, strName);
}

int32_t TexManAccessTex16(const std::string& strName) {
    return g_set.Call(&CTexManHooks::m_fnAccessTex16, -1, strName);
}

int32_t TexManAccessTex8(const std::string& strName) {
    return g_set.Call(&CTexManHooks::m_fnAccessTex8, -1, strName);
}

int32_t TexManAccessAgencyTex(int32_t nKind, const std::string& strName, int32_t nFlag) {
    return g_set.Call(&CTexManHooks::m_fnAccessAgencyTex, -1, nKind, strName, nFlag);
}

int32_t TexManAccessTintedTex(const std::string& strName, int32_t nVariant) {
    return g_set.Call(&CTexManHooks::m_fnAccessTintedTex, -1, strName, nVariant);
}

int32_t TexManCreateTextTex(const std::string& strText, int32_t nBits) {
    return g_set.Call(&CTexManHooks::m_fnCreateTextTex, -1, strText, nBits);
}

void TexManFreeTexByName(const std::string& strName) {
    g_set.Run(&CTexManHooks::m_fnFreeTexByName, strName);
}

void TexManFreeUnusedTex() { g_set.Run(&CTexManHooks::m_fnFreeUnusedTex); }

int32_t TexManGetLitTex(int32_t nSlot, double dBrightness) {
    // nSlot is passed on unchanged, so a -1 from a failed look-up reaches the callback as -1.
    return g_set.Call(&CTexManHooks::m_fnGetLitTex, -1, nSlot, dBrightness);
}

int32_t TexManGetMissingTex(int32_t nBits) {
    return g_set.Call(&CTexManHooks::m_fnGetMissingTex, -1, nBits);
}

int32_t TexManGetTex(const std::string& strName, bool bQuiet) {
    // While the member is unset the answer is -1 without a report, even when bQuiet is false.
    return g_set.Call(&CTexManHooks::m_fnGetTex, -1, strName, bQuiet);
}

int32_t TexManLoadPluginTex(const std::string& strFile) {
    return g_set.Call(&CTexManHooks::m_fnLoadPluginTex, -1, strFile);
}

int32_t TexManLoadPluginTexVariant(const std::string& strName, int32_t nVariant) {
    return g_set.Call(&CTexManHooks::m_fnLoadPluginTexVariant, -1, strName, nVariant);
}

// Pair each call with one TexManReleaseRef: a slot that is still referenced is not unloaded by
// TexManFreeUnusedTex.
void TexManAddRef(int32_t nSlot) { g_set.Run(&CTexManHooks::m_fnAddTexRef, nSlot); }
void TexManReleaseRef(int32_t nSlot) { g_set.Run(&CTexManHooks::m_fnReleaseTexRef, nSlot); }
