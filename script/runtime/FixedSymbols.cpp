/*
 * Maps names to integer constants in two steps: FixedSymbols turns a name into an atom, and
 * g_constants turns the atom into a record. Records with a static name belong to their modules,
 * while those made at run time are owned by g_runTimeConstants, so a run-time record has to enter
 * and leave both containers under one exclusive hold of g_lock. Lookups take the lock shared.
 * FixedSymbolsInit has to size the atom table before names are added.
 */
#include "script/runtime/FixedSymbols.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "base/sync/IndexMap.h"

CAtomTable FixedSymbols("FixedSymbols");

namespace {

constexpr uint32_t kFixedSymbolsHint = 1024;

// Atom of FixedSymbols -> constant. Filled at start-up; scripts and compile-time folders create
// and delete constants while compilers read them, so the map sits under one reader/writer lock.
// A constant that scripts set again keeps its record.
CIndexMap g_constants;
std::shared_mutex g_lock;
// Owners of the constants created at run time (those without a static name).
std::vector<std::unique_ptr<FixedSymbolRecord>> g_runTimeConstants;

// Frees the record if it is owned here. A null m_pszName marks a run-time record, so a module's
// static record passes through untouched. The caller holds g_lock exclusively and has already
// taken the record out of the map.
void ForgetRunTimeConstant(const FixedSymbolRecord* pConstant) {
    if (!pConstant || pConstant->m_pszName) return;
    std::erase_if(g_runTimeConstants,
                  [pConstant](const auto& pOwned) { return pOwned.get() == pConstant; });
}

// Expects g_lock held exclusively. Atom 0, the result of a failed Add, is passed on as failure.
uint32_t MapConstant(uint32_t nAtom, FixedSymbolRecord* pConstant) {
    if (nAtom == 0) return 0;
    auto* pOld = static_cast<FixedSymbolRecord*>(g_constants.Get(nAtom));
    // Registering the same record twice changes nothing.
    if (pOld == pConstant) return nAtom;
    if (!g_constants.Set(nAtom, pConstant)) return 0;
    // The old record is freed only after Set has replaced it, so the map never points at freed
    // memory and a failed Set leaves the old constant in place.
    ForgetRunTimeConstant(pOld);
    return nAtom;
}

}  // namespace

bool FixedSymbolsInit() { return FixedSymbols.Init(kFixedSymbolsHint); }

void FixedSymbolsExit() {
    std::unique_lock lock(g_lock);
    g_constants.Free();
    g_runTimeConstants.clear();
    FixedSymbols.Free();
}

uint32_t RegisterFixedSymbol(FixedSymbolRecord& constant) {
    if (!constant.m_pszComment) constant.m_pszComment = "";
    if (!constant.m_pszName) return 0;
    std::unique_lock lock(g_lock);
    return MapConstant(FixedSymbols.Add(constant.m_pszName), &constant);
}

uint32_t AddRunTimeFixedSymbol(const char* pszName, int32_t nValue) {
    uint32_t nAtom = FixedSymbols.Add(pszName);
    if (nAtom == 0) return 0;
    std::unique_lock lock(g_lock);
    auto* pOld = static_cast<FixedSymbolRecord*>(g_constants.Get(nAtom));
    // Only a run-time record is overwritten in place, which keeps pointers from FixedSymbolGet
    // valid. A module's static record is never written; a new record takes its place in the map.
    if (pOld && !pOld->m_pszName) {
        std::atomic_ref<int32_t>(pOld->m_nValue).store(nValue, std::memory_order_relaxed);
        return nAtom;
    }
    auto pConstant = std::make_unique<FixedSymbolRecord>(FixedSymbolRecord{nullptr, nValue, ""});
    FixedSymbolRecord* pRaw = pConstant.get();
    g_runTimeConstants.push_back(std::move(pConstant));
    uint32_t nResult = MapConstant(nAtom, pRaw);
    // On failure MapConstant has erased nothing, so the last owner is still the record just added.
    if (nResult == 0) g_runTimeConstants.pop_back();
    return nResult;
}

const FixedSymbolRecord* FixedSymbolGet(uint32_t nAtom) {
    std::shared_lock lock(g_lock);
    return static_cast<const FixedSymbolRecord*>(g_constants.Get(nAtom));
}

bool FixedSymbolValue(uint32_t nAtom, int32_t* pnValue) {
    std::shared_lock lock(g_lock);
    const auto* pConstant = static_cast<const FixedSymbolRecord*>(g_constants.Get(nAtom));
    if (!pConstant) return false;
    if (pnValue)
        *pnValue =
            std::atomic_ref<const int32_t>(pConstant->m_nValue).load(std::memory_order_relaxed);
    return true;
}

uint32_t FixedSymbolCount() {
    std::shared_lock lock(g_lock);
    return g_constants.Used();
}

uint32_t CreateFixedSymbol(const char* pszName, int32_t nValue) {
    if (!pszName || !*pszName) return 0;
    uint32_t nAtom = FixedSymbols.Add(pszName);
    if (nAtom == 0) return 0;
    std::unique_lock lock(g_lock);
    // An existing constant wins: creating a name registered as 5 with the value 7 returns 0 and
    // leaves 5.
    if (g_constants.Get(nAtom)) return 0;
    auto pConstant = std::make_unique<FixedSymbolRecord>(FixedSymbolRecord{nullptr, nValue, ""});
    // If Set fails, pConstant still owns the record and frees it on return.
    if (!g_constants.Set(nAtom, pConstant.get())) return 0;
    g_runTimeConstants.push_back(std::move(pConstant));
    return nAtom;
}

bool DeleteFixedSymbol(const char* pszName) {
    if (!pszName || !*pszName) return false;
    uint32_t nAtom = FixedSymbols.Find(pszName);
    if (nAtom == 0) return false;
    std::unique_lock lock(g_lock);
    // Only the constant goes; the name keeps its atom in FixedSymbols.
    auto* pOld = static_cast<FixedSymbolRecord*>(g_constants.Remove(nAtom));
    if (!pOld) return false;
    ForgetRunTimeConstant(pOld);
    return true;
}

bool IsFixedSymbol(const char* pszName) {
    if (!pszName || !*pszName) return false;
    uint32_t nAtom = FixedSymbols.Find(pszName);
    // An atom alone proves nothing, since a deleted constant leaves its name behind.
    return nAtom != 0 && FixedSymbolValue(nAtom);
}

std::vector<uint32_t> FixedSymbolAtoms() {
    std::shared_lock lock(g_lock);
    std::vector<uint32_t> atoms;
    atoms.reserve(g_constants.Used());
    if (g_constants.Used() == 0) return atoms;
    int32_t nPos = -1;
    uint32_t nAtom = 0;
    // The walk starts at -1 and ends when Next sets nPos to 0.
    do {
        if (g_constants.Next(nPos, nAtom)) atoms.push_back(nAtom);
    } while (nPos != 0);
    return atoms;
}

bool FixedSymbolComment(uint32_t nAtom, std::string* pComment) {
    std::shared_lock lock(g_lock);
    const auto* pConstant = static_cast<const FixedSymbolRecord*>(g_constants.Get(nAtom));
    if (!pConstant) return false;
    if (pComment) *pComment = pConstant->m_pszComment ? pConstant->m_pszComment : "";
    return true;
}
