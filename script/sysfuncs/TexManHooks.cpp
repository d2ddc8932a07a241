#include "script/sysfuncs/TexManHooks.h"

#include <mutex>
#include <utility>

namespace {

// Script threads ask while the scene may be installing itself.
std::mutex g_mutex;
CTexManHooks g_hooks;

template <class F>
F Member(F CTexManHooks::*pMember) {
    std::lock_guard lock(g_mutex);
    return g_hooks.*pMember;
}

}  // namespace

CTexManHooks SetTexManHooks(CTexManHooks hooks) {
    std::lock_guard lock(g_mutex);
    return std::exchange(g_hooks, std::move(hooks));
}

int32_t TexManSlotCount() {
    auto fn = Member(&CTexManHooks::m_fnSlotCount);
    return fn ? fn() : 0;
}

bool TexManSlot(int32_t nSlot, CTexSlot& slot) {
    auto fn = Member(&CTexManHooks::m_fnSlot);
    return fn && fn(nSlot, slot);
}

int32_t TexManFindTex(const std::string& strName) {
    auto fn = Member(&CTexManHooks::m_fnFindTex);
    return fn ? fn(strName) : -1;
}

bool TexManEnsureDibSection(int32_t nSlot) {
    auto fn = Member(&CTexManHooks::m_fnEnsureDibSection);
    return fn && fn(nSlot);
}
