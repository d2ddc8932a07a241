#include "script/compiler/SharedNames.h"

#include <array>
#include <atomic>
#include <utility>

#include "base/SpinLock.h"

namespace {

// A table of 16-bit name atoms. A new name is written before the count that publishes it, so a
// reader that sees the count sees the name.
template <uint32_t kMax>
struct CNameTable {
    std::array<std::atomic<uint16_t>, kMax> m_names{};
    std::atomic<uint32_t> m_nCount{0};
    SpinMutex m_lock;  // serialises declarations

    int32_t Find(uint32_t nAtom) const {
        if (nAtom == 0 || nAtom > 0xFFFF) return -1;
        uint32_t nCount = m_nCount.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < nCount; ++i)
            if (m_names[i].load(std::memory_order_relaxed) == nAtom) return int32_t(i);
        return -1;
    }
    int32_t Declare(uint32_t nAtom) {
        if (nAtom == 0 || nAtom > 0xFFFF) return -1;
        CMutexGuard guard(m_lock);
        if (int32_t nIndex = Find(nAtom); nIndex >= 0) return nIndex;
        uint32_t nCount = m_nCount.load(std::memory_order_relaxed);
        if (nCount >= kMax) return -1;
        m_names[nCount].store(uint16_t(nAtom), std::memory_order_relaxed);
        m_nCount.store(nCount + 1, std::memory_order_release);
        return int32_t(nCount);
    }
    uint32_t Name(uint32_t nIndex) const {
        return nIndex < m_nCount.load(std::memory_order_acquire)
                   ? m_names[nIndex].load(std::memory_order_relaxed)
                   : 0;
    }
    void Clear() {
        CMutexGuard guard(m_lock);
        m_nCount.store(0, std::memory_order_release);
        for (auto& name : m_names) name.store(0, std::memory_order_relaxed);
    }
};

CNameTable<kMaxGlobalNames> g_globals;
CNameTable<kMaxExternNames> g_externs;
CSharedNameHooks g_previousHooks;
bool g_bInstalled = false;

}  // namespace

int32_t DeclareGlobal(uint32_t nAtom) { return g_globals.Declare(nAtom); }
int32_t DeclareExtern(uint32_t nAtom) { return g_externs.Declare(nAtom); }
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

void SharedNamesInit() {
    if (g_bInstalled) return;
    g_previousHooks = SetSharedNameHooks({FindGlobal, FindExtern});
    g_bInstalled = true;
}

void SharedNamesExit() {
    if (!g_bInstalled) return;
    SetSharedNameHooks(std::move(g_previousHooks));
    g_bInstalled = false;
    g_globals.Clear();
    g_externs.Clear();
}
