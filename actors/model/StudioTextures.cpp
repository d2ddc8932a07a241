#include "actors/model/StudioTextures.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

#include "actors/model/assembly/Assembly.h"
#include "base/content/Store.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/SpacesPort.h"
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

int32_t StudioTextureType(const std::string& strName) {
    return SpacesPort()->ItemTypeFromExtension(strName);
}

namespace {

bool IsSetType(int32_t nType) {
    return nType == kStudioTexSurface || nType == kStudioTexPicture || nType == kStudioTexComponent;
}

bool SameName(const std::string& a, const std::string& b) {
    return platform::AnsiCompareNoCase(a, b) == 0;
}

// Part flags that mean the paint is a plain colour, not a texture.
constexpr uint32_t kPaintIsColour = 0x4 | kAsmPartPlainColour;

}  // namespace

int RegisterActorFileTextures(const std::string& strPath) {
    CStore store;
    if (strPath.empty() || store.Open(strPath.c_str()) != kResultOk) return 0;
    int nTaken = 0;
    // The entries are copied first: registering reads the container.
    const std::vector<StoreEntry> entries = store.Entries();
    for (const StoreEntry& entry : entries)
        if (IsSetType(StudioTextureType(entry.strName)) &&
            RegisterStudioTexture(store, entry, entry.strName) >= 0)
            ++nTaken;
    store.Close();
    return nTaken;
}

std::optional<std::string> MergeStudioTexture(CStore& store, const std::string& strName) {
    const StoreEntry* pEntry = store.Find(strName.c_str());
    if (!pEntry) return std::nullopt;
    const int k = StrArrayFind(g_set.identities, pEntry->InfoText(), true);
    const int m = StrArrayFind(g_set.names, strName, true);
    // An entry that cannot be read is not taken, and the parts drop their references to it: a
    // name outside the set would make them look in the usual places, which may hold another
    // texture of that name.
    if (k < 0 && m < 0) {
        if (RegisterStudioTexture(store, *pEntry, strName) < 0) return std::string();
        return std::nullopt;
    }
    if (k < 0) {
        const size_t nDot = strName.rfind('.');
        const std::string strBase = strName.substr(0, nDot);
        const std::string strExt = nDot == std::string::npos ? "" : strName.substr(nDot);
        std::string strNew;
        for (int n = 0;; ++n) {
            strNew = strBase + std::to_string(n) + strExt;
            if (StrArrayFind(g_set.names, strNew, true) < 0) break;
        }
        // Under its own name the references would show the other texture of that name.
        if (RegisterStudioTexture(store, *pEntry, strNew) < 0) return std::string();
        return strNew;
    }
    // The name may belong to another texture than the identity: the references must then
    // follow the identity, or they would show that other texture.
    if (m < 0 || !SameName(g_set.names[size_t(k)], g_set.names[size_t(m)]))
        return g_set.names[size_t(k)];
    return std::nullopt;
}

int RegisterPackageTextures(const std::string& strPath, AsmPart* pHead) {
    CStore store;
    if (strPath.empty() || store.Open(strPath.c_str()) != kResultOk) return 0;
    int nRenamed = 0;
    std::vector<std::string> names;
    for (const StoreEntry& entry : store.Entries()) names.push_back(entry.strName);
    for (const std::string& strName : names) {
        const int32_t nType = StudioTextureType(strName);
        if (!IsSetType(nType)) continue;
        if (std::optional<std::string> strNew = MergeStudioTexture(store, strName)) {
            RenamePartTextures(pHead, strName, *strNew, nType);
            ++nRenamed;
        }
    }
    store.Close();
    return nRenamed;
}

void RenamePartTextures(AsmPart* pHead, const std::string& strOld, const std::string& strNew,
                        int32_t nType) {
    for (AsmPart* p = pHead; p; p = p->m_pNext.get()) {
        if (nType == kStudioTexSurface) {
            if (SameName(p->m_strSurface, strOld)) p->m_strSurface = strNew;
        } else if (nType == kStudioTexPicture) {
            if (!(p->m_nFlags & kPaintIsColour) && SameName(p->m_strPaintTexture, strOld))
                p->m_strPaintTexture = strNew;
        } else if (nType == kStudioTexComponent) {
            for (AsmDecoration& decoration : p->m_decorations)
                if (SameName(decoration.strName, strOld)) decoration.strName = strNew;
        }
    }
}

void StudioTexturesExit() {
    for (int n = 0; n < g_set.nCounter; ++n) {
        std::error_code ec;
        std::filesystem::remove(platform::HostPath(TexturePath(n)), ec);
    }
    g_set = {};
}
