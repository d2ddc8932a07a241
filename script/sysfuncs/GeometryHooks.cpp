#include "script/sysfuncs/GeometryHooks.h"

#include <atomic>

#include "base/LogFile.h"

namespace {

// Each member on its own: script threads read while a test installs or removes a set.
std::atomic<decltype(CGeometryHooks::m_pfnRotateAboutEulerDeg)> g_pfnRotateAboutEulerDeg{nullptr};
std::atomic<decltype(CGeometryHooks::m_pfnFastACos)> g_pfnFastACos{nullptr};
std::atomic<decltype(CGeometryHooks::m_pfnVectorFromPolar)> g_pfnVectorFromPolar{nullptr};
std::atomic<bool> g_bMissingTraced{false};

}  // namespace

CGeometryHooks SetGeometryHooks(CGeometryHooks hooks) {
    CGeometryHooks previous;
    previous.m_pfnRotateAboutEulerDeg = g_pfnRotateAboutEulerDeg.exchange(hooks.m_pfnRotateAboutEulerDeg);
    previous.m_pfnFastACos = g_pfnFastACos.exchange(hooks.m_pfnFastACos);
    previous.m_pfnVectorFromPolar = g_pfnVectorFromPolar.exchange(hooks.m_pfnVectorFromPolar);
    g_bMissingTraced = false;
    return previous;
}

CGeometryHooks GeometryHooks() {
    return {g_pfnRotateAboutEulerDeg.load(), g_pfnFastACos.load(), g_pfnVectorFromPolar.load()};
}

void GeometryHookMissing(const char* pszFunction) {
    // A script calling in a loop would otherwise fill the log.
    if (g_bMissingTraced.exchange(true)) return;
    DebugLogF("W %s(): no geometry services installed, neutral result\n", pszFunction);
}
