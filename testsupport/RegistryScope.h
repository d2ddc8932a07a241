#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/storage/RegistryStore.h"
#include "testsupport/TempFolder.h"

namespace testsupport {

// A registry of its own for the life of the object: TESSARAND_CONFIG points at a fresh folder,
// and the store lets go of its databases on both ends so that the next open looks again.
// For test programs that link the platform library.
class CRegistryScope {
public:
    CRegistryScope() {
        const char* p = getenv("TESSARAND_CONFIG");
        m_strSaved = p ? p : "";
        setenv("TESSARAND_CONFIG", m_folder.Path().c_str(), 1);
        platform::CloseRegistry();
    }
    ~CRegistryScope() {
        platform::CloseRegistry();
        setenv("TESSARAND_CONFIG", m_strSaved.c_str(), 1);
    }
    CRegistryScope(const CRegistryScope&) = delete;
    CRegistryScope& operator=(const CRegistryScope&) = delete;

private:
    CTempFolder m_folder{"registry"};
    std::string m_strSaved;
};

}  // namespace testsupport
