#include "actors/model/StudioTextures.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

#include "base/content/Store.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/text/TextTools.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"

namespace {

// Texture n is names[n] and identities[n], held in file n; the counter gives the next n.
struct CStudioTextureSet {
    std::vector<std::string> names;
    std::vector<std::string> identities;
    int nCounter = 0;
};

CStudioTextureSet g_set;

std::string TexturePath(int n) { return StudioTextureFolder() + std::to_string(n) + ".tcf"; }

}  // namespace

std::string StudioTextureFolder() {
    std::string strFolder = platform::Utf8ToAnsi(platform::BaseFolder().string());
    return AppendBackslash(strFolder) + "Temp\\AS\\";
}

bool GetTcfPath(std::string_view name, std::string& strPath, SubPartIdentity* pIdentity) {
    int n = StrArrayFind(g_set.names, name, true);
    if (n < 0) return false;
    strPath = TexturePath(n);
    if (!pIdentity) return true;
    try {
        const std::string& strIdentity = g_set.identities.at(size_t(n));
        pIdentity->fill(0);
        std::memcpy(pIdentity->data(), strIdentity.data(),
                    std::min(strIdentity.size(), pIdentity->size() - 1));
    } catch (const std::exception&) {
        DebugLogF("C ASC_FF %s %d %d\n", std::string(name).c_str(), n, int(g_set.names.size()));
    }
    return true;
}

void ClearStudioTextures() {
    _DelDir(StudioTextureFolder().c_str(), ".tcf");
    g_set = {};
}

int RegisterStudioTexture(CStore& store, const StoreEntry& entry, const std::string& strName) {
    int n = g_set.nCounter;
    std::string strFolder = StudioTextureFolder();
    CreatePathFolders(strFolder.c_str());
    // A name whose file could not be written would hide the texture's usual places.
    if (store.SaveToTempFile(&entry, TexturePath(n).c_str()) != kResultOk) return -1;
    size_t nSize = std::max(g_set.names.size(), size_t(n) + 1);
    g_set.names.resize(nSize);
    g_set.identities.resize(nSize);
    g_set.names[size_t(n)] = strName;
    g_set.identities[size_t(n)] = entry.InfoText();
    g_set.nCounter = n + 1;
    return n;
}

void StudioTexturesExit() {
    for (int n = 0; n < g_set.nCounter; ++n) {
        std::error_code ec;
        std::filesystem::remove(platform::HostPath(TexturePath(n)), ec);
    }
    g_set = {};
}
