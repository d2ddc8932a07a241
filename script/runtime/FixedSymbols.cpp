#include "script/runtime/FixedSymbols.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/IndexMap.h"

CAtomTable FixedSymbols("FixedSymbols");

namespace {

constexpr uint32_t kFixedSymbolsHint = 1024;

// Atom of FixedSymbols -> constant. Filled at start-up; scripts add constants at run time while
// compilers read the map without a lock, so writers only serialise among themselves, and a
// constant that scripts set again keeps its record: a reader never meets a freed one.
CIndexMap g_constants;
std::mutex g_writeLock;
// Owners of the constants created at run time (those without a static name).
std::vector<std::unique_ptr<FixedSymbolRecord>> g_runTimeConstants;

void ForgetRunTimeConstant(const FixedSymbolRecord* pConstant) {
    if (!pConstant || pConstant->m_pszName) return;
    std::erase_if(g_runTimeConstants,
                  [pConstant](const auto& pOwned) { return pOwned.get() == pConstant; });
}

uint32_t MapConstant(uint32_t nAtom, FixedSymbolRecord* pConstant) {
    if (nAtom == 0) return 0;
    auto* pOld = static_cast<FixedSymbolRecord*>(g_constants.Get(nAtom));
    if (pOld == pConstant) return nAtom;
    if (!g_constants.Set(nAtom, pConstant)) return 0;
    ForgetRunTimeConstant(pOld);
    return nAtom;
}

}  // namespace

bool FixedSymbolsInit() { return FixedSymbols.Init(kFixedSymbolsHint); }

void FixedSymbolsExit() {
    std::lock_guard lock(g_writeLock);
    g_constants.Free();
    g_runTimeConstants.clear();
    FixedSymbols.Free();
}

uint32_t RegisterFixedSymbol(FixedSymbolRecord& constant) {
    if (!constant.m_pszComment) constant.m_pszComment = "";
    if (!constant.m_pszName) return 0;
    std::lock_guard lock(g_writeLock);
    return MapConstant(FixedSymbols.Add(constant.m_pszName), &constant);
}

uint32_t AddRunTimeFixedSymbol(const char* pszName, int32_t nValue) {
    uint32_t nAtom = FixedSymbols.Add(pszName);
    if (nAtom == 0) return 0;
    std::lock_guard lock(g_writeLock);
    auto* pOld = static_cast<FixedSymbolRecord*>(g_constants.Get(nAtom));
    if (pOld && !pOld->m_pszName) {
        std::atomic_ref<int32_t>(pOld->m_nValue).store(nValue, std::memory_order_relaxed);
        return nAtom;
    }
    auto pConstant = std::make_unique<FixedSymbolRecord>(FixedSymbolRecord{nullptr, nValue, ""});
    FixedSymbolRecord* pRaw = pConstant.get();
    g_runTimeConstants.push_back(std::move(pConstant));
    uint32_t nResult = MapConstant(nAtom, pRaw);
    if (nResult == 0) g_runTimeConstants.pop_back();
    return nResult;
}

const FixedSymbolRecord* FixedSymbolGet(uint32_t nAtom) {
    return static_cast<const FixedSymbolRecord*>(g_constants.Get(nAtom));
}

uint32_t FixedSymbolCount() { return g_constants.Used(); }
