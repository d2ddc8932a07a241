/*
 * Loads a plug-in by plain file name and ties the loader's handle to an object. Open checks the
 * name, builds an absolute path and hands the handle to a CPluginLibrary, whose destructor closes
 * it.
 */
#include "platform/process/PluginLibrary.h"

#include <dlfcn.h>

#include <string>
#include <system_error>

#include "platform/files/Path.h"

namespace platform {

namespace fs = std::filesystem;

fs::path PluginFolder() {
    fs::path program = ProgramFile();
    return program.empty() ? fs::path() : program.parent_path() / "plugins";
}

std::unique_ptr<CPluginLibrary> CPluginLibrary::Open(std::string_view strName, const fs::path& folder) {
    if (strName.empty() || strName == "." || strName == ".." || folder.empty()) return nullptr;
    // The length is given because the NUL in the set would otherwise end the literal.
    if (strName.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return nullptr;
    std::error_code ec;
    fs::path file = fs::absolute(folder / fs::path(std::string(strName)), ec);
    if (ec || file.empty() || !fs::is_regular_file(file, ec)) return nullptr;
    // The path holds a separator, so the loader takes the file itself and never searches.
    void* pHandle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!pHandle) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<CPluginLibrary>(new CPluginLibrary(pHandle));
}

CPluginLibrary::~CPluginLibrary() { dlclose(m_pHandle); }

void* CPluginLibrary::Symbol(const char* pszName) const { return dlsym(m_pHandle, pszName); }

}  // namespace platform
