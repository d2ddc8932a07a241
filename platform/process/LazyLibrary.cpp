/*
 * Loads a shared library at its first use and looks up functions in it, reporting on stderr what
 * is missing. Symbol opens the library itself, so callers need no Open first but must expect null.
 */
#include "platform/process/LazyLibrary.h"

#include <dlfcn.h>
#include <errno.h>

#include <cstdio>
#include <string>

namespace platform {

namespace {

void SayMissing(const char* pszWhat) {
    std::fprintf(stderr, "%s: %s: the services that need it are not available\n",
                 program_invocation_short_name, pszWhat);
}

}  // namespace

bool CLazyLibrary::Open() {
    // Never closed: functions taken from it may be called until the process ends.
    std::call_once(m_once, [this] {
        m_pHandle = dlopen(m_pszFile, RTLD_NOW | RTLD_LOCAL);
        if (!m_pHandle) {
            const char* pszReason = dlerror();
            SayMissing(pszReason ? pszReason : m_pszFile);
        }
    });
    return m_pHandle != nullptr;
}

void* CLazyLibrary::Symbol(const char* pszName) {
    if (!Open()) return nullptr;
    void* pSymbol = dlsym(m_pHandle, pszName);
    if (!pSymbol) {
        std::string strWhat = std::string(m_pszFile) + " has no function " + pszName;
        SayMissing(strWhat.c_str());
    }
    return pSymbol;
}

}  // namespace platform
