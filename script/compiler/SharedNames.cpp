#include "script/compiler/SharedNames.h"

#include <array>
#include <atomic>
#include <utility>
#include <vector>

#include "base/sync/SpinLock.h"
#include "script/compiler/Compiler.h"

namespace {

struct CPredeclared {
    uint16_t m_nAtom;
    uint32_t m_nSlot;
};

bool IsNameAtom(uint32_t nAtom) { return nAtom != 0 && nAtom <= 0xFFFF; }

// A table of 16-bit name atoms and its pre-declared list. Additions run under the word as
// writer; a new name is written before the count that publishes it, so a lookup that sees the
// count sees the name without taking the word.
template <uint32_t kMax>
struct CNameTable {
    std::array<std::atomic<uint16_t>, kMax> m_names{};
    std::atomic<uint32_t> m_nCount{0};
    // The pre-declared list only grows with the table, so it cannot hold more than kMax.
    std::array<CPredeclared, kMax> m_predeclared{};
    uint32_t m_nPredeclared = 0;
    RWSpinLock m_lock;
    const char* m_pszFull;

    explicit CNameTable(const char* pszFull) : m_pszFull(pszFull) {}

    int32_t Find(uint32_t nAtom) const {
        if (!IsNameAtom(nAtom)) return -1;
        uint32_t nCount = m_nCount.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < nCount; ++i)
            if (m_names[i].load(std::memory_order_relaxed) == nAtom) return int32_t(i);
        return -1;
    }

    // The slot of the name; with bNewOnly -1 for a name that exists, and a new name goes to the
    // pre-declared list too. A full table is reported after the word is released.
    int32_t Enter(CCompiler& compiler, uint32_t nAtom, bool bNewOnly) {
        if (!IsNameAtom(nAtom)) return -1;
        {
            CWriteGuard guard(m_lock);
            if (int32_t nSlot = Find(nAtom); nSlot >= 0) return bNewOnly ? -1 : nSlot;
            uint32_t nCount = m_nCount.load(std::memory_order_relaxed);
            if (nCount < kMax) {
                m_names[nCount].store(uint16_t(nAtom), std::memory_order_relaxed);
                m_nCount.store(nCount + 1, std::memory_order_release);
                if (bNewOnly) m_predeclared[m_nPredeclared++] = {uint16_t(nAtom), nCount};
                return int32_t(nCount);
            }
        }
        compiler.Message(kMsgFatal, m_pszFull, kMax);
        return -1;
    }

    std::vector<CPredeclared> Predeclared() {
        CReadGuard guard(m_lock);
        return {m_predeclared.begin(), m_predeclared.begin() + m_nPredeclared};
    }
    uint32_t PredeclaredCount() {
        CReadGuard guard(m_lock);
        return m_nPredeclared;
    }

    uint32_t Name(uint32_t nIndex) const {
        return nIndex < m_nCount.load(std::memory_order_acquire)
                   ? m_names[nIndex].load(std::memory_order_relaxed)
                   : 0;
    }

    void Clear() {
        CWriteGuard guard(m_lock);
        m_nCount.store(0, std::memory_order_release);
        for (auto& name : m_names) name.store(0, std::memory_order_relaxed);
        m_predeclared = {};
        m_nPredeclared = 0;
    }
};

CNameTable<kMaxGlobalNames> g_globals("Maximum count for GLOBALs is: %u");
CNameTable<kMaxExternNames> g_externs("Maximum count for EXTERNs is: %u");

}  // namespace

int32_t FindOrAddGlobal(CCompiler& compiler, uint32_t nAtom) {
    return g_globals.Enter(compiler, nAtom, false);
}
int32_t FindOrAddExtern(CCompiler& compiler, uint32_t nAtom) {
    return g_externs.Enter(compiler, nAtom, false);
}
int32_t DeclareNewGlobal(CCompiler& compiler, uint32_t nAtom) {
    return g_globals.Enter(compiler, nAtom, true);
}
int32_t DeclareNewExtern(CCompiler& compiler, uint32_t nAtom) {
    return g_externs.Enter(compiler, nAtom, true);
}

void EnterPredeclared(CCompiler&, const PredeclaredSink& fnEnter) {
    // Copies first: the callback may take a word itself.
    for (const CPredeclared& entry : g_globals.Predeclared())
        fnEnter(kVarKindGlobal, entry.m_nAtom, entry.m_nSlot);
    for (const CPredeclared& entry : g_externs.Predeclared())
        fnEnter(kVarKindExtern, entry.m_nAtom, entry.m_nSlot);
}
uint32_t PredeclaredGlobalCount() { return g_globals.PredeclaredCount(); }
uint32_t PredeclaredExternCount() { return g_externs.PredeclaredCount(); }

int32_t FindGlobal(uint32_t nAtom) { return g_globals.Find(nAtom); }
int32_t FindExtern(uint32_t nAtom) { return g_externs.Find(nAtom); }
uint32_t GlobalNameCount() { return g_globals.m_nCount.load(std::memory_order_acquire); }
uint32_t ExternNameCount() { return g_externs.m_nCount.load(std::memory_order_acquire); }
uint32_t GlobalName(uint32_t nIndex) { return g_globals.Name(nIndex); }
uint32_t ExternName(uint32_t nIndex) { return g_externs.Name(nIndex); }

CPoly* ExternCellOf(uint32_t nAtom) {
    int32_t nIndex = FindExtern(nAtom);
    return nIndex < 0 ? nullptr : ExternCell(uint32_t(nIndex));
}

void SharedNamesExit() {
    g_globals.Clear();
    g_externs.Clear();
}
