#include "script/runtime/PtrDescriber.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace {

// Filled at start-up and read afterwards; the lock keeps a late registration safe.
std::shared_mutex g_lock;  // guards g_describers
std::unordered_map<uint16_t, PtrDescribeFn> g_describers;

}  // namespace

void RegisterPtrDescriber(const PtrDescriber& describer) {
    std::unique_lock guard(g_lock);
    g_describers[describer.m_nClassAtom] = describer.m_fnDescribe;
}

PtrDescribeFn FindPtrDescriber(uint32_t nClassAtom) {
    if (nClassAtom > 0xFFFF) return nullptr;
    std::shared_lock guard(g_lock);
    auto it = g_describers.find(uint16_t(nClassAtom));
    return it == g_describers.end() ? nullptr : it->second;
}

void ClearPtrDescribers() {
    std::unique_lock guard(g_lock);
    g_describers.clear();
}
