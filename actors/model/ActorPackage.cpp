/*
 * Writes an actor's outfits, media and scripts into one compound file and unpacks such a file
 * again. The export creates all storages first, lets each outfit add its files, then writes the
 * scripts, which also yield the names of further sounds and sprites to pack. Both imports share
 * UnpackPackage and differ in how they treat scripts, questions and errors: one asks and shows
 * dialogs, the other calls back and logs. Nothing is rolled back, so files copied before a failure
 * stay on disk.
 */
#include "actors/model/ActorPackage.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "actors/model/PartLook.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/files/StreamCopy.h"
#include "base/content/SharedBuffers.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/ports/WaitCursor.h"
#include "platform/storage/CompoundFile.h"
#include "platform/files/Path.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/SoulExport.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/dialogs/MessageText.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

namespace fs = std::filesystem;
using platform::CStorage;
using platform::CStream;
using platform::StgResult;

constexpr char kSource[] = "ActorSup";
constexpr int kLineCreate = 1;
constexpr int kLineStorage = 2;
constexpr int kLineScripts = 3;
constexpr int kLineFailed = 4;
constexpr int kLineOpenScripts = 5;

constexpr uint32_t kCreateMode =
    platform::STGM_CREATE | platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kReadMode = platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE;

// Agency item kinds.
constexpr int32_t kKindGraphDesc = 0;
constexpr int32_t kKindBMP = 1;
constexpr int32_t kKindSRF = 2;
constexpr int32_t kKindSPR = 3;
constexpr int32_t kKindOUT = 9;
constexpr int32_t kKindJPG = 10;
constexpr int32_t kLocationUser = 0;
constexpr int32_t kLocationSystem = 2;

// Slot 5 is left out of packages, as it always was.
constexpr size_t kExportedTextures = 5;
// A picture name this long or longer is not packed.
constexpr size_t kPictureNameMax = 79;

constexpr int kStringImport = 886;
constexpr int kStringCannotOpen = 887;
constexpr int kStringUnpackFailed = 888;
constexpr int kStringImportScripts = 943;
constexpr char kCurrentActorFile[] = "TROLM\\__CurrentActor.UNI";

// A point anywhere counts as an extension, so WithExtension turns "step" into "step.WAV" but
// leaves "step.old" as it is.
bool HasPoint(const std::string& strName) { return strName.find('.') != std::string::npos; }

std::string WithExtension(const std::string& strName, const char* pszExtension) {
    return HasPoint(strName) ? strName : strName + pszExtension;
}

std::string InFolder(std::string strFolder, const std::string& strName) {
    // Either kind of slash counts as an ending already present. An empty folder gets none, which
    // leaves the bare name.
    if (!strFolder.empty() && strFolder.back() != '\\' && strFolder.back() != '/') strFolder += '\\';
    return strFolder + strName;
}

// Copies the agency item into the storage when the agency has it.
void CopyItem(CStorage& storage, const std::string& strName, int32_t nKind) {
    if (strName.empty()) return;
    std::string strPath = SpacesPort()->FindItemPath(strName, nKind);
    // An item the agency cannot find is skipped without a word: the package then lacks it, but the
    // export goes on.
    if (!strPath.empty()) CopyFileToStream(strPath.c_str(), &storage, false, nullptr);
}

// Copies a file of the sound folder into the storage when it exists.
void CopySound(CStorage& storage, const std::string& strName) {
    // The same test the import applies to stream names, so a sound is not packed under a name that
    // the import would refuse.
    if (!IsPackageFileName(strName)) return;
    std::string strFolder = SoundPort()->SoundFolder();
    if (strFolder.empty()) return;
    std::string strPath = InFolder(strFolder, strName);
    // With an error code the file test answers false on a failure instead of throwing.
    std::error_code ec;
    if (fs::is_regular_file(platform::HostPath(strPath), ec))
        CopyFileToStream(strPath.c_str(), &storage, false, nullptr);
}

// Empty pieces are dropped: "A;;B;" gives "A" and "B". The last piece needs no separator, since a
// missing one is taken as the end of the string, and nStart then lands past the end and stops the
// loop.
std::vector<std::string> SplitOutfits(const std::string& strOutfits) {
    std::vector<std::string> names;
    size_t nStart = 0;
    while (nStart < strOutfits.size()) {
        size_t nEnd = strOutfits.find(';', nStart);
        if (nEnd == std::string::npos) nEnd = strOutfits.size();
        if (nEnd > nStart) names.push_back(strOutfits.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return names;
}

std::string FileTitle(const std::string& strPath) {
    return platform::HostPath(strPath).stem().string();
}

bool Ask(int nString, const std::string& strArg) {
    CInfoDlg dlg;
    dlg.m_bQuestion = 1;
    dlg.m_strText = ComposeMessageText(nString, strArg.c_str(), nullptr);
    return dlg.DoModal() == kDlgOK;
}

// The streams of a storage opened for reading; false when it cannot be opened.
bool OpenStreams(CStorage& root, int nStorage, std::unique_ptr<CStorage>& pStorage,
                 std::vector<std::string>& names) {
    // False here and below means the storage could not be opened or listed. An empty storage is a
    // success with no names, a difference UnpackPackage relies on for packages without sounds.
    if (platform::StgFailed(root.OpenStorage(kPackageStorageNames[size_t(nStorage)], kReadMode,
                                             &pStorage)))
        return false;
    std::vector<platform::CStatStg> elements;
    if (platform::StgFailed(pStorage->EnumElements(&elements))) return false;
    for (const platform::CStatStg& element : elements)
        if (element.nType == platform::STGTY_STREAM) names.push_back(element.strName);
    return true;
}

// Copies every stream of the storage to the file fnTarget makes of its name (empty: an existing
// file is kept; none: the copy failed). A name that may not become a file is a failed copy.
template <typename Fn>
int ImportStreams(CStorage& root, int nStorage, Fn&& fnTarget) {
    // Stays open for the whole loop, because each copy reads its stream out of this storage.
    std::unique_ptr<CStorage> pStorage;
    std::vector<std::string> names;
    if (!OpenStreams(root, nStorage, pStorage, names)) return 0;
    int nResult = 1;
    // A failed stream only clears the result; the loop goes on, so the remaining files are still
    // unpacked.
    for (const std::string& strName : names) {
        std::optional<std::string> target;
        // The check comes before fnTarget, so a refused name is never used to build a path.
        if (IsPackageFileName(strName)) target = fnTarget(strName);
        if (!target || (!target->empty() && !CopyStreamToFile(true, target->c_str(), pStorage.get(),
                                                             strName.c_str())))
            nResult = 0;
    }
    return nResult;
}

// Returns nothing, so the import's result does not depend on it: a refused question or a script
// stream that cannot be opened still leaves the package imported.
void ImportScripts(CStorage& root, const std::string& strPath) {
    std::unique_ptr<CStream> pStream;
    StgResult hr = root.OpenStream(kPackageScripts, kReadMode, &pStream);
    // A package without scripts is valid and raises neither an error nor the question.
    if (hr == platform::STG_E_FILENOTFOUND) return;
    if (platform::StgFailed(hr)) {
        StgErrorBox(uint32_t(hr), kPackageScripts, kSource, kLineOpenScripts, false);
        return;
    }
    if (!Ask(kStringImportScripts, strPath)) return;
    // The folder has to exist before the copy below can create its file in it.
    CreatePathFolders(platform::HostPath("TROLM").string().c_str());
    if (CopyOpenStreamToFile(kCurrentActorFile, pStream.get()))
        RenameToGUIDName(platform::HostPath(kCurrentActorFile).string().c_str());
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    // The copy to disk has read the stream through, so it is wound back; otherwise ImportUNI would
    // start where the copy stopped. This step runs even if the copy failed.
    if (pStore && StreamSeek(pStream.get(), 0)) pStore->ImportUNI(*pStream, false);
}

}  // namespace

bool IsPackageFileName(const std::string& strName) {
    // The search for a null character covers the whole string, because c_str() shows
    // IsValidFileName only the part before it: "a.bmp", a null and more text would be judged as
    // "a.bmp". A name of exactly kPackageNameMax characters still passes.
    return strName.size() <= kPackageNameMax && strName.find('\0') == std::string::npos &&
           IsValidFileName(strName.c_str());
}

int ExportActorPart(const CPackageStorages& package, const std::string& strTemplate,
                    const std::string& strOutfit, bool bPicture, bool bSound) {
    std::string strPath = SpacesPort()->FindItemPath(OutfitItemName(strTemplate, strOutfit), kKindOUT);
    COutfitItem item;
    if (strPath.empty() || !LoadOutfitItem(strPath, item)) return 0;
    // An outfit without looks counts as done but adds nothing, not even its own item, since the
    // copy comes after this test.
    if (item.m_looks.empty()) return 1;
    CopyFileToStream(strPath.c_str(), &package[kPackageOUT], false, nullptr);
    for (size_t nPart = 0; nPart < item.m_looks.size(); ++nPart) {
        const PartLook& look = item.m_looks[nPart];
        CopyItem(package[kPackageSRF], look.Surface(), kKindSRF);
        for (size_t nSlot = 0; nSlot < kExportedTextures; ++nSlot) {
            std::string strTexture = look.Texture(nSlot);
            // JPG textures have their own storage and item kind; every other texture name, an
            // empty one included, goes to CopyItem as a bitmap, which ignores empty names.
            if (IsJpgName(strTexture.c_str()))
                CopyItem(package[kPackageJPG], strTexture, kKindJPG);
            else
                CopyItem(package[kPackageBMP], strTexture, kKindBMP);
        }
        // The frames of an animated texture are named like its first, ending in 2 to 8.
        std::string strFirst = look.Texture(0);
        // Only the first part's slot 0 is treated as animated. "fire1" also packs "fire2" to
        // "fire8", and frames the agency does not have are passed over, so shorter animations work
        // too.
        if (nPart == 0 && !strFirst.empty() && strFirst.back() == '1') {
            for (char c = '2'; c <= '8'; ++c) {
                strFirst.back() = c;
                CopyItem(package[kPackageBMP], strFirst, kKindBMP);
            }
        }
    }
    // The outfit's own sound is named by joining both names: template "Ann" with outfit "Red"
    // gives "AnnRed.WAV".
    if (bSound) CopySound(package[kPackageSND], strTemplate + strOutfit + ".WAV");
    if (bPicture && item.m_strPicture.size() <= kPictureNameMax)
        CopyItem(package[kPackageBMP], item.m_strPicture, kKindBMP);
    return 1;
}

int ExportActorPackage(const std::string& strTemplate, const std::string& strOutfits,
                       const std::string& strPath, bool bPicture, bool bSound) {
    CWaitCursor wait;
    std::unique_ptr<CStorage> pRoot;
    StgResult hr = platform::CompoundFile::Create(strPath, kCreateMode, &pRoot);
    if (platform::StgFailed(hr)) {
        StgErrorBox(uint32_t(hr), strPath.c_str(), kSource, kLineCreate, false);
        return 0;
    }
    CPackageStorages package;
    // What is open is let go before the report; the partial file stays.
    auto fail = [&] {
        package = {};
        // The root goes after the storages opened from it, which the line above has released.
        pRoot.reset();
        AppErrorStr(kSource, kLineFailed, "Couldn't export the actor");
        return 0;
    };
    // Every storage is created even if nothing will go into it. The import fails on a missing OUT,
    // BMP, SRF or SND, and on a missing SPR when it gets that far, while an empty one passes.
    for (int n = 0; n < kPackageStorages; ++n) {
        hr = pRoot->CreateStorage(kPackageStorageNames[size_t(n)], kCreateMode,
                                  &package.m_storages[size_t(n)]);
        if (platform::StgFailed(hr)) {
            StgErrorBox(uint32_t(hr), kPackageStorageNames[size_t(n)], kSource, kLineStorage, false);
            return fail();
        }
    }
    std::vector<std::string> outfits = strOutfits.empty()
                                           ? SpacesPort()->ListOutfits(strTemplate, false)
                                           : SplitOutfits(strOutfits);
    // The first outfit whose item cannot be found or read ends the whole export.
    for (const std::string& strOutfit : outfits)
        if (!ExportActorPart(package, strTemplate, strOutfit, bPicture, bSound)) return fail();

    std::unique_ptr<CStream> pStream;
    hr = pRoot->CreateStream(kPackageScripts, kCreateMode, &pStream);
    if (platform::StgFailed(hr)) {
        StgErrorBox(uint32_t(hr), kPackageScripts, kSource, kLineScripts, false);
        return fail();
    }
    // Declared outside the block below because the names gathered while the scripts are written
    // are needed after the stream is gone.
    std::vector<std::string> sounds, sprites;
    {
        // CreateSoulInstance takes a shared stream, so ownership moves here and pStream is left
        // null. The block's end drops this reference once the commit is made.
        std::shared_ptr<CStream> pShared(std::move(pStream));
        CreateSoulInstance(strTemplate, pShared, sounds, sprites);
        pShared->Commit();
    }
    if (bSound) {
        CopySound(package[kPackageSND], strTemplate + ".WAV");
        for (const std::string& strSound : sounds)
            CopySound(package[kPackageSND], WithExtension(strSound, ".WAV"));
    }
    // Sprites are packed whatever bSound says.
    for (const std::string& strSprite : sprites) CopyItem(package[kPackageSPR], strSprite, kKindSPR);
    return 1;
}

// Only textures can go to the system location: the bitmap "__skin.bmp" goes there and "skin.bmp"
// to the user's, while a surface named "__skin" is still a user item.
int ImportStorageFolder(CStorage& root, int nStorage, int32_t nKind) {
    const bool bTexture = nKind == kKindBMP || nKind == kKindJPG;
    return ImportStreams(root, nStorage, [&](const std::string& strName) -> std::optional<std::string> {
        std::string strPath = SpacesPort()->MakeItemPath(
            bTexture && strName.starts_with("__") ? kLocationSystem : kLocationUser, strName, nKind);
        // No path for the item counts as a failed copy, unlike the empty string below, which skips
        // the file and keeps the result.
        if (strPath.empty()) return std::nullopt;
        // A package adds system textures but never replaces one, whatever NoOverwrite says.
        std::error_code ec;
        if (bTexture && strName.starts_with("__") && fs::exists(platform::HostPath(strPath), ec))
            return std::string();
        return strPath;
    });
}

namespace {

// Unpacks the package, handing the scripts to fnScripts at their turn: 1 when every copy
// succeeded. bSoundsOptional: an empty "SND" needs no sound folder.
template <typename Fn>
int UnpackPackage(CStorage& root, bool bSoundsOptional, Fn&& fnScripts) {
    bool bDone = ImportStorageFolder(root, kPackageOUT, kKindOUT);
    // The call stands before && so that it runs even after an earlier failure; with bDone first,
    // the remaining storages would be skipped.
    bDone = ImportStorageFolder(root, kPackageBMP, kKindBMP) && bDone;
    bDone = ImportStorageFolder(root, kPackageSRF, kKindSRF) && bDone;
    // The results of these two are not counted, so a package without a GRD or JPG storage can
    // still import fully.
    ImportStorageFolder(root, kPackageGRD, kKindGraphDesc);
    ImportStorageFolder(root, kPackageJPG, kKindJPG);
    // Called even if a copy above failed, so scripts may be taken over from a package that is then
    // reported as failed.
    fnScripts();
    std::string strSounds = SoundPort()->SoundFolder();
    bool bNoSounds = false;
    // Without a sound folder the storage is opened just to see whether it holds streams. None
    // means there is nothing to copy and the step passes; one sound, or a storage that cannot be
    // opened, makes it fail.
    if (strSounds.empty() && bSoundsOptional) {
        std::unique_ptr<CStorage> pSounds;
        std::vector<std::string> names;
        bNoSounds = OpenStreams(root, kPackageSND, pSounds, names) && names.empty();
    }
    bDone = (bNoSounds ||
             (!strSounds.empty() &&
              ImportStreams(root, kPackageSND,
                            [&](const std::string& strName) -> std::optional<std::string> {
                                return InFolder(strSounds, WithExtension(strName, ".WAV"));
                            }))) &&
            bDone;
    // Unlike the steps before it, this one is skipped after a failure, so sprites arrive only when
    // all counted copies succeeded.
    if (bDone) {
        std::string strSprites = SpacesPort()->AgencyItemFolder(kLocationUser, kKindSPR);
        bDone = !strSprites.empty() &&
                ImportStreams(root, kPackageSPR,
                              [&](const std::string& strName) -> std::optional<std::string> {
                                  return InFolder(strSprites, WithExtension(strName, ".SPR"));
                              });
    }
    return bDone ? 1 : 0;
}

}  // namespace

int ImportActorPackage(const std::string& strPath) {
    // A refusal returns 0 just like a failure, but without a message.
    if (!Ask(kStringImport, FileTitle(strPath))) return 0;
    std::unique_ptr<CStorage> pRoot;
    if (platform::StgFailed(platform::CompoundFile::Open(strPath, kReadMode, &pRoot))) {
        ProblemDlg(kStringCannotOpen, strPath.c_str());
        return 0;
    }
    bool bDone = UnpackPackage(*pRoot, false, [&] { ImportScripts(*pRoot, strPath); });
    if (bDone) return 1;
    // Closes the package before the dialog, so the file is not held open while the message waits
    // for an answer.
    pRoot.reset();
    ProblemDlg(kStringUnpackFailed, strPath.c_str());
    return 0;
}

int ImportActorPackage(const std::string& strPath, const CPackageImport& how) {
    std::unique_ptr<CStorage> pRoot;
    StgResult hr = platform::CompoundFile::Open(strPath, kReadMode, &pRoot);
    if (platform::StgFailed(hr)) {
        DebugLogF("FE package %s %08x\n", strPath.c_str(), uint32_t(hr));
        return 0;
    }
    // Starts true so that a package without scripts passes; only a stream that is present can turn
    // it false.
    bool bScripts = true;
    bool bDone = UnpackPackage(*pRoot, true, [&] {
        std::unique_ptr<CStream> pStream;
        StgResult hrOpen = pRoot->OpenStream(kPackageScripts, kReadMode, &pStream);
        if (hrOpen == platform::STG_E_FILENOTFOUND) return;
        // Scripts that are present need a taker: an empty m_fnScripts fails the import, as does
        // one that returns false. The stream is closed when this lambda ends, so the callback must
        // not keep a reference to it.
        bScripts = platform::StgSucceeded(hrOpen) && how.m_fnScripts && how.m_fnScripts(*pStream);
    });
    if (bDone && bScripts) return 1;
    DebugLogF("F package %s\n", strPath.c_str());
    return 0;
}
