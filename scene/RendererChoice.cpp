/*
 * Decides once whether the plug-in renderer of type 8 takes the place of the software one, and
 * keeps the answer in the product settings. CheckRendererPlugin asks ProbeRendererPlugin for a
 * support level; the probe takes the file name from GetRendererDllName, opens that library and
 * calls its export. Type 9 can be named and probed, but the start-up check asks for type 8 alone.
 */
#include "scene/RendererChoice.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/files/FileTools.h"
#include "base/settings/Registry.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

constexpr char kSection[] = "Settings";
constexpr char kChecked[] = "ExtRenderChecked2";
constexpr char kUse[] = "ExtRender2";
constexpr char kFile[] = "ExtRenderToUse2";
constexpr int32_t kInfoPluginChosen = 154;

}  // namespace

char* GetRendererDllName(int nType, char* pszOut, size_t nCapacity) {
    const char* pszName = nType == kRendererPlugin8   ? "Dx8Raster.dll"
                          : nType == kRendererPlugin9 ? "Dx9Raster.dll"
                                                      : nullptr;
    if (!pszOut || !nCapacity) return pszName ? pszOut : nullptr;
    // With nCapacity 5, "Dx8Raster.dll" gives min(13, 4) = 4: "Dx8R" and the terminator.
    size_t n = pszName ? std::min(std::strlen(pszName), nCapacity - 1) : 0;
    if (n) std::memcpy(pszOut, pszName, n);
    pszOut[n] = '\0';
    return pszName ? pszOut : nullptr;
}

int32_t ProbeRendererPlugin(int nType, const std::filesystem::path& folder) {
    char szName[kMaxPath];
    if (!GetRendererDllName(nType, szName, sizeof szName)) return 0;
    auto plugin = platform::CPluginLibrary::Open(szName, folder);
    int32_t (*pCheckSupport)() = nullptr;
    if (!plugin || !plugin->Bind(pCheckSupport, "CheckSupport")) return 0;
    // Must run while plugin is in scope, as the pointer leads into the loaded library.
    return pCheckSupport();
}

void CheckRendererPlugin(const std::filesystem::path& folder) {
    if (RegGetProductString(kSection, kChecked, "0") == "1") return;
    int32_t nLevel = ProbeRendererPlugin(kRendererPlugin8, folder);
    if (nLevel >= 2) {
        if (nLevel == 2) InfoDlg(kInfoPluginChosen);
        char szName[kMaxPath];
        RegPutProductString(kSection, kFile, GetRendererDllName(kRendererPlugin8, szName, sizeof szName));
        RegPutProductString(kSection, kUse, "1");
    } else {
        RegPutProductString(kSection, kUse, "0");
    }
    // Written last, so a check cut short before this point runs again.
    RegPutProductString(kSection, kChecked, "1");
}
