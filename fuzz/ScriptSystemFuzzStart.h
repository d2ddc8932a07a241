#pragma once

// The start of the fuzz targets that need the whole script system: its modules in their order,
// once per process, with settings and logs in a folder of their own, and reports answered,
// never shown.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "base/errors/AppException.h"
#include "base/settings/Registry.h"
#include "script/sysfuncs/core/ScriptSystem.h"
#include "script/sysfuncs/core/ScriptSystem.h"

inline void StartScriptSystemOnce() {
    static bool bStarted = false;
    if (bStarted) return;
    bStarted = true;
    std::string strFolder = (std::filesystem::temp_directory_path() / "fuzz-XXXXXX").string();
    if (!mkdtemp(strFolder.data())) abort();
    static std::string g_strFolder = strFolder;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_strFolder, ec);
    });
    setenv("TESSARAND_HOME", strFolder.c_str(), 1);
    setenv("TESSARAND_CONFIG", strFolder.c_str(), 1);
    ZombieMode = 1;
    ShowInternal = 1;
    RegistryInit();
    std::string strError;
    if (!ScriptSystemInit({}, strError)) abort();
}
