#pragma once

// A plug-in: one shared object loaded by file name from the plug-in folder, and unloaded with
// its owner. Only a plain file name is taken, so a name from the settings can never reach a
// library elsewhere on the machine (CLazyLibrary, by contrast, opens the system's libraries by
// soname for the program's whole run).
#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

// The folder "plugins" beside the running program.
std::filesystem::path PluginFolder();

class CPluginLibrary {
public:
    // The file of that name in the folder, loaded with every symbol bound at once and kept to
    // itself; null when the name is empty, ".", "..", holds a separator or a NUL, is not a
    // plain file there, or cannot be loaded.
    static std::unique_ptr<CPluginLibrary> Open(std::string_view strName,
                                                const std::filesystem::path& folder = PluginFolder());
    ~CPluginLibrary();
    CPluginLibrary(const CPluginLibrary&) = delete;
    CPluginLibrary& operator=(const CPluginLibrary&) = delete;

    // Sets pFunction to the library's function of that name, typed as the caller declares it;
    // false (pFunction null) when the name is missing. Valid while this object lives.
    template <class Fn>
    bool Bind(Fn*& pFunction, const char* pszName) const {
        pFunction = reinterpret_cast<Fn*>(Symbol(pszName));
        return pFunction != nullptr;
    }

private:
    explicit CPluginLibrary(void* pHandle) : m_pHandle(pHandle) {}
    void* Symbol(const char* pszName) const;

    void* m_pHandle;
};

}  // namespace platform
