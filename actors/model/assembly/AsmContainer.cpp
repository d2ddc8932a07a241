/*
 * Writes a part list as an actor container, finds the files its parts name, and reads surfaces and
 * assemblies back from packages. CreateActorFile queues the entries in a CStoreCreator through
 * AddActorEntries and commits last, so a failure on the way leaves the creator uncommitted. The
 * skeleton is compiled first because the records take their template indices and joint marks from
 * it; PartRecords then stores the part files, which fills in the identities the second record
 * stream is built from. AsmStoreItemFile starts its search with the studio's copy,
 * AsmLoadPartSurface with the package.
 */
#include "actors/model/assembly/AsmContainer.h"

#include <cstring>
#include <exception>
#include <filesystem>

#include "actors/model/StudioTextures.h"
#include "actors/model/Template.h"
#include "base/content/Store.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/image/Jpeg.h"
#include "base/ports/BusyScope.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/text/TextTools.h"
#include "geometry/TriMesh.h"
#include "platform/files/File.h"
#include "platform/text/Text1252.h"
#include "scene/ResCache.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/TemplateCompile.h"
#include "script/runtime/AtomTable.h"

namespace {

constexpr uint32_t kResBusySaveActor = 133;

// The sign alone decides: a positive code such as 1 counts as success just as 0 does.
bool Succeeded(int32_t hr) { return hr >= 0; }

// The part list's skeleton as the template "__CurActor"; null when it does not compile. The text
// has no TEMPLATE line, so its first part must be HEAD.
std::unique_ptr<CTemplate> CompileCurActor(const std::string& strText) {
    try {
        // A copy, so the changed kOptRefresh value stays with this compile and the user's options
        // are untouched.
        CompilerOptionBlock options = CompilerUserOptions;
        options[kOptRefresh] = -1;
        CCompiler c(options);
        CompiledTemplate compiled;
        if (!CompileTemplate(c, strText.c_str(), compiled, nullptr)) return nullptr;
        auto pTemplate = std::make_unique<CTemplate>();
        pTemplate->Fill(compiled);
        pTemplate->m_nName = Symbols.Add(kCurActorTemplate);
        return pTemplate;
    } catch (const std::exception&) {
        DebugLogText("C CreateFromCurAsm 1\n");
        return nullptr;
    }
}

// Searches by name atom: with duplicate names the first part wins, and -1 means the skeleton has
// no such part.
int32_t TemplatePartIndex(const CTemplate& tmpl, uint32_t nName) {
    const std::vector<TemplatePart>& parts = tmpl.Arrays().parts;
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].nName == nName) return int32_t(i);
    return -1;
}

bool IsJointPartName(const char* pszName) {
    return pszName && (platform::AnsiCompareNoCase(pszName, "_LeftJoint") == 0 ||
                       platform::AnsiCompareNoCase(pszName, "_RightJoint") == 0);
}

// The records of the list: cleared, or made from the part when it has a surface, whose files are
// added with their identities written into the record.
std::vector<SubPartMesh> PartRecords(AsmPart* pHead, const CTemplate& tmpl, CStoreCreator& creator,
                                     const CAssembly* pSource) {
    std::vector<SubPartMesh> records;
    for (AsmPart* p = pHead; p; p = p->m_pNext.get()) {
        // A part without a surface gets a record too, so record i belongs to part i of the list.
        SubPartMesh& rec = records.emplace_back();
        // Written into the caller's list as a side effect, and before FromAsmPart reads the part
        // below.
        p->m_nTemplateIndex = TemplatePartIndex(tmpl, p->m_nName);
        if (IsJointPartName(tmpl.GetPartName(p->m_nTemplateIndex)))
            rec.m_nFlags |= kSubPartJointPart;
        if (p->m_strSurface.empty()) continue;
        // The part's own flags replace the joint mark.
        rec = SubPartMesh::FromAsmPart(*p);
        // The results are not checked here: a file that cannot be stored leaves its record in the
        // list and does not stop the save.
        AsmStoreItemFile(rec.m_strSurface.c_str(), creator, kAsmItemSurface, pSource,
                         kStoreCompressed, ".SRF", rec.m_surfaceId);
        if (!rec.m_strTexture.empty())
            AsmStoreItemFile(rec.m_strTexture.c_str(), creator, kAsmItemTexture, pSource, 0,
                             nullptr, rec.m_textureId);
        // By reference, since a copy would take the identity and lose it at the end of each turn.
        for (SubPartDecoration& decoration : rec.m_decorations)
            AsmStoreItemFile(decoration.strName.c_str(), creator, kAsmItemComponent, pSource, 0,
                             ".VTG", decoration.identity);
    }
    return records;
}

bool AddStream(CStoreCreator& creator, const std::vector<SubPartMesh>& records,
               ESubPartStream layout, const char* pszEntry) {
    // The length passed on is the string's size, so zero bytes within the stream do not cut it
    // short.
    std::string bytes = SubPartStreamBytes(records, layout);
    return Succeeded(
        creator.AddBuffer(bytes.data(), uint32_t(bytes.size()), pszEntry, kStoreCompressed));
}

void RemoveFile(const std::string& strPath) {
    // With an error_code a file that is missing or in use does not throw; a failed removal is
    // simply ignored.
    std::error_code ec;
    std::filesystem::remove(HostPathOf(strPath.c_str()), ec);
}

// A new temporary JPEG of the bitmap file; empty when it cannot be made (nothing is left).
std::string BitmapToTempJpeg(const std::string& strBitmap) {
    char szTemp[kMaxPath] = {};
    if (!MakeTempFileName(szTemp, ".JPG")) return {};
    if (DIBFileToJpeg(strBitmap.c_str(), szTemp)) return szTemp;
    RemoveFile(szTemp);
    return {};
}

// Adds a file that the container deletes after its commit. The file goes at once when the
// container does not take it: it failed, or an entry of that name is pending already.
bool AddOwnedFile(CStoreCreator& creator, const std::string& strPath, const std::string& strEntry,
                  uint32_t nFlags, SubPartIdentity& identity) {
    // The count tells a new entry from a repeated one. With 5 entries pending before and 5 after a
    // successful AddFile, the container will not delete this file, so it is removed below; with 6
    // after, it must stay for the commit.
    size_t nBefore = creator.PendingCount();
    bool bAdded = Succeeded(creator.AddFile(strPath.c_str(), strEntry.c_str(),
                                            nFlags | kStoreDeleteSource, nullptr, &identity));
    if (!bAdded || creator.PendingCount() == nBefore) RemoveFile(strPath);
    return bAdded;
}

// Every entry of an actor file but the commit; nStep follows the steps for the exception trace.
bool AddActorEntries(CStoreCreator& creator, AsmPart* pHead, const char* pszSoul,
                     const uint8_t* pThumbHeader, const uint8_t* pThumbBits,
                     const CAssembly* pSource, int& nStep) {
    // Both pointers are needed; with either one null the actor is written without a thumbnail.
    if (pThumbHeader && pThumbBits) creator.AddThumbnail(pThumbHeader, pThumbBits);
    nStep = 2;
    if (!pHead) return false;
    nStep = 3;
    std::string strText = AsmTemplateText(pHead);
    // A null template is acted on only at step 5, after the text and the soul name were queued.
    // They are never written then, because false keeps the caller from committing.
    std::unique_ptr<CTemplate> pTemplate = CompileCurActor(strText);
    nStep = 4;
    if (!Succeeded(creator.AddBuffer(strText.data(), uint32_t(strText.size()), kActorTemplateEntry,
                                     kStoreCompressed)) ||
        !Succeeded(SoulNameToStore(pszSoul, creator)))
        return false;
    nStep = 5;
    if (!pTemplate) {
        DebugLogText("F AsmContainer pTpl = NULL\n");
        return false;
    }
    nStep = 6;
    std::vector<SubPartMesh> records = PartRecords(pHead, *pTemplate, creator, pSource);
    nStep = 7;
    if (!AddStream(creator, records, ESubPartStream::Names, kStoreOutfit2Name)) return false;
    nStep = 8;
    return AddStream(creator, records, ESubPartStream::Identities, kActorOutfit2XEntry);
}

}  // namespace

int32_t SoulNameToStore(const char* pszSoul, CStoreCreator& creator) {
    const char* pszName = pszSoul && *pszSoul ? pszSoul : "Male";
    // The terminator is counted in, so the default "Male" is stored as 5 bytes.
    return creator.AddBuffer(pszName, uint32_t(std::strlen(pszName) + 1), kActorSoulEntry, 0);
}

bool CAsmContainer::CreateActorFile(const char* pszPath, AsmPart* pHead, const char* pszSoul,
                                    const uint8_t* pThumbHeader, const uint8_t* pThumbBits,
                                    const CAssembly* pSource) {
    int nStep = 1;
    try {
        CStoreCreator creator(pszPath, kStoreActor);
        CBusyScope busy{uint32_t(kResBusySaveActor)};
        bool bOk = false;
        // An exception among the entries is caught here rather than by the outer catch, so control
        // still reaches busy.End() with bOk false, and the trace shows the step that threw.
        try {
            bOk =
                AddActorEntries(creator, pHead, pszSoul, pThumbHeader, pThumbBits, pSource, nStep);
        } catch (const std::exception&) {
            DebugLogF("C CAsmContainer::CreateActorFile %d\n", nStep);
        }
        nStep = 9;
        busy.End();
        if (!bOk || !Succeeded(creator.Commit())) return false;
        // Done only after the commit, so the cache is not told of a path whose actor was not
        // written.
        AddLocalSourceToCache(pszPath, true);
        return true;
    } catch (const std::exception&) {
        DebugLogF("C CAsmContainer::CreateActorFile %d\n", nStep);
        return false;
    }
}

bool AsmStoreItemFile(const char* pszName, CStoreCreator& creator, int nItemType,
                      const CAssembly* pSource, uint32_t nFlags, const char* pszExt,
                      SubPartIdentity& identity) {
    // Names come from packages of other users: one that could name another folder is missing.
    if (!IsValidFileName(pszName)) return false;
    std::string strEntry = std::string(pszName) + (pszExt ? pszExt : "");
    // For the trace: 1 is the studio's copy, 2 the package, 3 the agency, 4 the bitmap conversion.
    // The first place that has the file decides; if adding it fails, no later place is tried.
    int nStep = 1;
    try {
        std::string strPath;
        SubPartIdentity known{};
        if (GetTcfPath(strEntry, strPath, &known))
            return Succeeded(creator.AddFile(strPath.c_str(), strEntry.c_str(),
                                             nFlags | kStoreOwnInfo, known.data(), &identity));
        nStep = 2;
        if (pSource && !pSource->m_strPackagePath.empty()) {
            CStore package;
            // A package that does not open or lacks the entry passes the search on, but an entry
            // that is there and cannot be extracted ends it with false.
            if (package.Open(pSource->m_strPackagePath.c_str()) == kResultOk) {
                if (const StoreEntry* pEntry = package.Find(strEntry.c_str())) {
                    if (package.SaveEntryTemp(pEntry, strPath) != kResultOk) return false;
                    return AddOwnedFile(creator, strPath, strEntry, nFlags, identity);
                }
            }
        }
        nStep = 3;
        // The agency is asked by bare name and item type, while the searches above include the
        // extension: "Hat" with ".SRF" was "Hat.SRF" there and is "Hat" here.
        if (SpacesPort()->FindItemFile(pszName, nItemType, strPath))
            return Succeeded(
                creator.AddFile(strPath.c_str(), strEntry.c_str(), nFlags, nullptr, &identity));
        nStep = 4;
        if (nItemType != kAsmItemTexture ||
            !SpacesPort()->FindItemFile(pszName, kAsmItemBitmap, strPath))
            return false;
        std::string strJpeg = BitmapToTempJpeg(strPath);
        if (strJpeg.empty()) return false;
        return AddOwnedFile(creator, strJpeg, strEntry + ".JPG", nFlags, identity);
    } catch (const std::exception&) {
        DebugLogF("C _stream_work %s %d\n", pszName, nStep);
        return false;
    }
}

std::shared_ptr<CTriMesh> AsmLoadPartSurface(const char* pszName, const CAssembly* pAssembly,
                                             CStore* pStore) {
    if (!pszName) return nullptr;
    if (pAssembly && !pAssembly->m_strPackagePath.empty()) {
        CStore package;
        if (package.Open(pAssembly->m_strPackagePath.c_str()) == kResultOk) {
            // The agency comes after the studio's copies, not here.
            package.SetAgencyFallback(false);
            // Null is no failure yet; the search goes on with the studio's copy.
            if (std::shared_ptr<CTriMesh> pMesh = package.ReadSurfaces(pszName)) return pMesh;
        }
    }
    std::string strPath;
    // A studio copy, once found, is final: if it cannot be opened or read the result is null, and
    // neither the store nor the agency is tried.
    if (GetTcfPath(std::string(pszName) + ".SRF", strPath)) {
        platform::File file;
        if (!file.Open(HostPathOf(strPath.c_str()).string(),
                       platform::File::modeRead | platform::File::shareExclusive)) {
            DebugLogF("FE %s\n", strPath.c_str());
            return nullptr;
        }
        auto pMesh = std::make_shared<CTriMesh>();
        if (!pMesh->Read(file)) return nullptr;
        return pMesh;
    }
    // A given store has the last word: its null is returned as it is, without going on to the line
    // below.
    if (pStore) return pStore->ReadSurfaces(pszName);
    return SpacesPort()->LoadSurface(pszName);
}

int32_t CAssembly::LoadFromPackage(const char* pszPath) {
    platform::File probe;
    if (!pszPath || !probe.Open(HostPathOf(pszPath).string(),
                                platform::File::modeRead | platform::File::shareDenyWrite))
        return E_FAIL;
    // The probe only tests that the file can be read. It is closed first so that its sharing mode
    // cannot get in the way of the store's own open.
    probe.Close();
    CStore store;
    int32_t hr = store.Open(pszPath);
    if (hr < 0) return hr;
    // The return value tells only whether the package opened. Without a readable assembly it is
    // still Open's result, and the package path is not set here.
    if (store.ReadAssembly(*this))
        m_strPackagePath = pszPath;
    else
        DebugLogF("F Bad/Miss Asm in '%s'\n", pszPath);
    store.Close();
    return hr;
}
