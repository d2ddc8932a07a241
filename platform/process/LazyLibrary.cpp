#include "platform/process/LazyLibrary.h"

#include <dlfcn.h>

namespace platform {

bool CLazyLibrary::Open() {
    // Never closed: functions taken from it may be called until the process ends.
    std::call_once(m_once, [this] { m_pHandle = dlopen(m_pszFile, RTLD_NOW | RTLD_LOCAL); });
    return m_pHandle != nullptr;
}

void* CLazyLibrary::Symbol(const char* pszName) {
    return Open() ? dlsym(m_pHandle, pszName) : nullptr;
}

}  // namespace platform
