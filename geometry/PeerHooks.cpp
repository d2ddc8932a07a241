/*
 * Forwards the geometry's questions to the peer link through one installed set of hooks. Each call
 * names its own fallback: false for visiting and file requests, null for the message buffer.
 */
#include "geometry/PeerHooks.h"

#include "base/HookSet.h"

namespace {
CHookSet<CPeerHooks> g_set;
}

CPeerHooks SetPeerHooks(CPeerHooks hooks) { return g_set.Set(std::move(hooks)); }

bool Visiting() { return g_set.Call(&CPeerHooks::m_fnVisiting, false); }

bool RequestPeerFile(int32_t nItemType, const std::string& strFile, int32_t nReceive,
                     void* pResume) {
    return g_set.Call(&CPeerHooks::m_fnRequestPeerFile, false, nItemType, strFile, nReceive,
                      pResume);
}

uint8_t* CreateMGBuf(int32_t nKind) {
    return g_set.Call(&CPeerHooks::m_fnCreateMGBuf, nullptr, nKind);
}
