#include "rooms/ScriptToolTip.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "base/ports/ScriptPort.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"
#include "script/compiler/Diagnostics.h"

namespace {

constexpr char kToolTipRoutine[] = "__ToolTip";

// Kept once found; checked against its text because a new dictionary may number it otherwise.
std::atomic<uint32_t> g_nToolTipAtom{0};

uint32_t ToolTipAtom() {
    uint32_t nAtom = g_nToolTipAtom.load(std::memory_order_relaxed);
    if (nAtom && std::string_view(GetAtomText(nAtom)) == kToolTipRoutine) return nAtom;
    nAtom = Symbols.Find(kToolTipRoutine);
    g_nToolTipAtom.store(nAtom, std::memory_order_relaxed);
    return nAtom;
}

}  // namespace

int ThingToolTipText(int32_t, const char* pszKey, char* pszBuf, size_t nSize) {
    if (!pszKey || !pszBuf || nSize < 2) return 0;
    uint32_t nAtom = ToolTipAtom();
    std::shared_ptr<IScriptPort> pScript = ScriptPort();
    // Without the FUNCTION the machine would report a missing routine on every hover.
    if (!nAtom || !pScript->IsSource(kSourceFunction, nAtom, nullptr)) return 0;
    CPoly args[1] = {CPoly::String(pszKey, uint32_t(std::strlen(pszKey)))};
    CPoly result;
    pScript->CallFunction(nAtom, result, 1, args);
    if (result.Tag() != kPolyString || result.Length() == 0) return 0;
    size_t nCopy = std::min<size_t>(result.Length(), nSize - 1);
    std::memcpy(pszBuf, result.Chars(), nCopy);
    pszBuf[nCopy] = '\0';
    return 1;
}
