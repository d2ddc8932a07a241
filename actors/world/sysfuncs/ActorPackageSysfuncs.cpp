// Actor packages for scripts: export an actor of a template, import a package, and extract a
// package's files into a folder without importing it. Packages come from other users, so every
// stream name is checked before it becomes a file, and every target must stay in the folder.
#include <array>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/ActorPackage.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/files/StreamCopy.h"
#include "base/ports/ScriptPort.h"
#include "base/text/Format.h"
#include "platform/files/Path.h"
#include "platform/storage/CompoundFile.h"
#include "script/runtime/SimError.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

namespace fs = std::filesystem;
using platform::CStorage;
using platform::CStream;
using platform::StgResult;

constexpr char kSource[] = "ActorSF";
constexpr int kLineUni = 1;
constexpr int kStringCannotOpen = 887;
// The joined outfit list of ExportActor, as the writer's buffer held it.
constexpr size_t kOutfitListMax = 2047;

constexpr uint32_t kReadMode = platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE;

std::string Text(const CPoly& value) { return std::string(value.Chars(), value.Length()); }

// The arguments that must be STRINGs are; otherwise the row's type report, and false.
bool StringArgs(SysfuncHandler pRow, CPoly* pArgs, uint32_t nArgs,
                std::initializer_list<uint32_t> indexes) {
    for (uint32_t i : indexes)
        if (i >= nArgs || pArgs[i].Tag() != kPolyString) {
            SysfuncArgTypeError(pRow, pArgs, nArgs);
            return false;
        }
    return true;
}

// The storages ExtractActor walks, in its order, with the extension a dotless name gets.
struct CExtractStorage {
    const char* pszName;
    const char* pszExtension;
};
constexpr std::array<CExtractStorage, 6> kExtractOrder{{{"JPG", ".Jpg"},
                                                       {"OUT", ".Out"},
                                                       {"BMP", ".Bmp"},
                                                       {"SND", ".Wav"},
                                                       {"SPR", ".Spr"},
                                                       {"SRF", ".Srf"}}};

// The outfit list of an ARRAY: false after the element report, or silently when it grows beyond
// the limit.
bool JoinOutfits(SysfuncHandler pRow, const CPoly& array, std::string& strList) {
    const ArrayHead* pHead = array.Head();
    const uint32_t nCount = pHead ? pHead->m_nCount : 0;
    for (uint32_t i = 0; i < nCount; ++i) {
        const CPoly& element = pHead->m_pElements[i];
        if (element.Tag() != kPolyString) {
            char text[256];
            BufPrintFN(text, sizeof text, "%s(): Invalid type %s instead of STRING in array [%d]",
                       SysfuncName(pRow), PolyTypeName(element.Tag()), int(i));
            ScriptPort()->RunTimeError(text);
            return false;
        }
        const size_t nAdd = element.Length() + (i ? 1 : 0);
        if (strList.size() + nAdd > kOutfitListMax) return false;
        if (i) strList += ';';
        strList.append(element.Chars(), element.Length());
    }
    return true;
}

// TRUE 1, NIL or FALSE 0.
bool FlagOf(const CPoly& value) { return value.Tag() == kPolyBool && value.Word() != 0; }

CPoly SfExportActor(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (!StringArgs(SfExportActor, pArgs, nArgs, {0, 2})) return CPoly::Bool(0);
    std::string strOutfits;
    if (pArgs[1].Tag() == kPolyString) {
        strOutfits = Text(pArgs[1]);
    } else if (pArgs[1].Tag() == kPolyArray) {
        if (!JoinOutfits(SfExportActor, pArgs[1], strOutfits)) return CPoly::Bool(0);
    } else {
        SysfuncArgTypeError(SfExportActor, pArgs, nArgs);
        return CPoly::Bool(0);
    }
    // The writer creates the file: it must be one a script may write.
    const fs::path target = CheckWriteAccess(Text(pArgs[2]).c_str());
    return CPoly::Bool(ExportActorPackage(Text(pArgs[0]), strOutfits, target.string(),
                                          FlagOf(pArgs[4]), FlagOf(pArgs[3])));
}

CPoly SfImportActor(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (!StringArgs(SfImportActor, pArgs, nArgs, {0})) return CPoly::Bool(0);
    const fs::path source = CheckPathAccess(Text(pArgs[0]).c_str());
    return CPoly::Bool(ImportActorPackage(source.string()));
}

// The host path of sPath followed by the name, or nothing when the name may not become a file or
// the result would leave the folder that sPath's text names.
std::optional<fs::path> ExtractTarget(const std::string& strPath, const fs::path& folder,
                                      const std::string& strName) {
    if (!IsPackageFileName(strName) || strName == "." || strName == ".." ||
        strName.find(':') != std::string::npos)
        return std::nullopt;
    std::optional<fs::path> target = ResolveWritablePath(strPath + strName);
    if (!target || target->parent_path() != folder) return std::nullopt;
    return target;
}

// Copies every stream of the open storage: false at the first copy that fails.
bool ExtractStorage(CStorage& storage, const CExtractStorage& kind, const std::string& strPath,
                    const fs::path& folder, bool bSkip) {
    std::vector<platform::CStatStg> elements;
    if (platform::StgFailed(storage.EnumElements(&elements))) return false;
    for (const platform::CStatStg& element : elements) {
        if (element.nType != platform::STGTY_STREAM) continue;
        std::string strName = element.strName;
        if (strName.find('.') == std::string::npos) strName += kind.pszExtension;
        std::optional<fs::path> target = ExtractTarget(strPath, folder, strName);
        if (!target) {
            DebugLogF("E ExtractActor: refused stream name '%s'\n", element.strName.c_str());
            return false;
        }
        if (!CopyStreamToFile(bSkip, target->string().c_str(), &storage, element.strName.c_str()))
            return false;
    }
    return true;
}

// The root's stream "UNI" into <sPath><base>.Uni; a missing stream is no failure.
bool ExtractScripts(CStorage& root, const std::string& strPath, const fs::path& folder,
                    const std::string& strBase) {
    std::unique_ptr<CStream> pStream;
    StgResult hr = root.OpenStream(kPackageScripts, kReadMode, &pStream);
    if (hr == platform::STG_E_FILENOTFOUND) return true;
    if (platform::StgFailed(hr)) {
        StgErrorBox(uint32_t(hr), kPackageScripts, kSource, kLineUni, false);
        return true;
    }
    std::optional<fs::path> target = ExtractTarget(strPath, folder, strBase + ".Uni");
    return target && CopyOpenStreamToFile(target->string().c_str(), pStream.get());
}

// INT as it is, REAL rounded, a BOOL its value, NIL 0.
int32_t FlagInt(const CPoly& value) {
    if (value.Tag() == kPolyBool) return int32_t(value.Word());
    return value.IsNil() ? 0 : ArgInt(value);
}

CPoly SfExtractActor(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (!StringArgs(SfExtractActor, pArgs, nArgs, {0, 1})) return CPoly::Bool(0);
    CActorExtract request;
    request.bSrfUni = FlagInt(pArgs[2]) != 0;
    request.bJpg = FlagInt(pArgs[3]) != 0;
    request.bOverWriteCheck = ArgUpdate(pArgs[4]);
    request.strFile = Text(pArgs[0]);
    request.strPath = Text(pArgs[1]);
    request.source = CheckPathAccess(request.strFile.c_str());
    CheckWriteAccess(request.strPath.c_str());
    return CPoly::Bool(ExtractActorPackage(request));
}

}  // namespace

bool ExtractActorPackage(const CActorExtract& request) {
    const std::string& strPath = request.strPath;
    // The folder every target must lie in: the one a name directly after sPath lands in.
    std::optional<fs::path> probe = ResolveWritablePath(strPath + "_");
    if (!probe) return false;
    const fs::path folder = probe->parent_path();
    const std::string strBase = platform::HostPath(request.strFile).stem().string();

    std::unique_ptr<CStorage> pRoot;
    if (platform::StgFailed(
            platform::CompoundFile::Open(request.source.string(), kReadMode, &pRoot))) {
        ProblemDlg(kStringCannotOpen, request.strFile.c_str());
        return false;
    }
    for (const CExtractStorage& kind : kExtractOrder) {
        if ((kind.pszName == std::string_view("JPG") && !request.bJpg) ||
            (kind.pszName == std::string_view("SRF") && !request.bSrfUni))
            continue;
        std::unique_ptr<CStorage> pStorage;
        if (platform::StgFailed(pRoot->OpenStorage(kind.pszName, kReadMode, &pStorage)) ||
            !ExtractStorage(*pStorage, kind, strPath, folder, request.bOverWriteCheck))
            return false;
    }
    return !request.bSrfUni || ExtractScripts(*pRoot, strPath, folder, strBase);
}

std::span<SysfuncRecord> ActorPackageRows() {
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "ExportActor",
                     .handler = SfExportActor,
                     .args = {kPolyString, kPolyString | kPolyArray, kPolyString, kPolyBool,
                              kPolyBool},
                     .result = kPolyBool,
                     .cls = CAP_QUERY,
                     .min = 3,
                     .help = "(sTemplate, OutfitList, sFile, [bSounds]) writes the actor package "
                             "<sFile> of the template\nwith the outfits of the list (\";\" between "
                             "names, or an ARRAY of names; empty: all)\n"
                             "see ImportActor(), ExtractActor()"}),
        SysfuncMake({.name = "ImportActor",
                     .handler = SfImportActor,
                     .args = {kPolyString},
                     .result = kPolyBool,
                     .help = "(sFile) imports the actor package <sFile>\n"
                             "see ExportActor(), ExtractActor()"}),
        SysfuncMake({.name = "ExtractActor",
                     .handler = SfExtractActor,
                     .args = {kPolyString, kPolyString, kPolyBool, kPolyBool, kPolyBool},
                     .result = kPolyBool,
                     .min = 2,
                     .help = "(sFile, sPath, [bSrfUni], [valbJpg], [bOverWriteCheck]) writes the "
                             "files of the actor package\n<sFile> into the folder <sPath>\n"
                             "see ExportActor(), ImportActor()"}),
    };
    return rows;
}
