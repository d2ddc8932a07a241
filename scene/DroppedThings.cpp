// Files and URLs dropped on the 3-D view become things of the current space.
#include <cctype>
#include <exception>
#include <filesystem>
#include <string>

#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/shell/ShellWeb.h"
#include "geometry/Geometry2D.h"
#include "platform/files/File.h"
#include "platform/files/ResourcePack.h"
#include "platform/text/Text1252.h"
#include "rooms/PolyGroup.h"
#include "scene/Scene.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Extern.h"
#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"

namespace {

// Turns a dropped file or URL into a thing of the current space, working through the folder of
// that space. AddCopiedFileThing copies a file into the folder and the shortcut branch of
// AddUrlThing writes one there; both then call AddFileThing, which finds or makes the thing by its
// file name. Without bShortcut, AddUrlThing starts an HTTP job and returns before the thing
// exists. For that case StorePickInfo first keeps the picked place under the target name, where
// script code can look it up.
constexpr size_t kUrlPartMax = 512;
constexpr size_t kDroppedNameMax = 64;
constexpr uint32_t kStrShortcutPrefix = 931;

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The casts matter: std::tolower is undefined for a negative char, which a byte above 0x7F
    // would be where char is signed.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The last component of a URL path, after the last "/" or "\".
std::string LastComponent(const std::string& strPath) {
    // "/a/b.gif" gives "b.gif". A path ending in a slash gives an empty name, which SafeFileName
    // replaces with the host.
    const size_t nSlash = strPath.find_last_of("/\\");
    return nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
}

// A file name made from a URL, which anybody may have written: one plain name of the folder,
// never "." or "..", at most 64 characters.
std::string SafeFileName(std::string strName, const std::string& strHost) {
    if (strName.empty() || strName == "." || strName == "..") strName = strHost;
    // The limit applies to this part alone; the shortcut prefix and ".URL" are added later.
    if (strName.size() > kDroppedNameMax) strName.resize(kDroppedNameMax);
    MakeValidFileName(strName.data());
    for (char& c : strName)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    // Tested again because the host may be empty or dots itself, and the cleaning may have changed
    // the name.
    if (strName.empty() || strName == "." || strName == "..") strName = "_";
    return strName;
}

// The picked place handed to the completion routine of a fetched thing.
void StorePickInfo(CScene& scene, const std::filesystem::path& folder,
                   const CGridPoint& point, const std::string& strTarget) {
    CScenePickResult pick;
    // When nothing is picked or the script routine is not defined, nothing is stored and the
    // download goes ahead without a place.
    if (!scene.PickPoint(point.x, point.z, pick, nullptr, 0)) return;
    const uint32_t nRoutine = Symbols.Find("__CrTPInfo");
    if (!nRoutine) return;
    CPoly object;
    if (pick.nKind == kPickActor && pick.pObject)
        ActorsPort()->ActorValue(static_cast<CActor*>(pick.pObject), object);
    else if (pick.nKind == kPickGroup && pick.pObject)
        object = static_cast<CPolyGroup*>(pick.pObject)->ScriptValue();
    // The order is fixed by the script routine: folder, x, y, z, kind, index, object. The object
    // stays a default CPoly unless an actor or a group was picked.
    const CPoly args[7] = {CPoly::Symbol(Symbols.Add(folder.string().c_str())),
                           CPoly::Real(pick.point.x),
                           CPoly::Real(pick.point.y),
                           CPoly::Real(pick.point.z),
                           CPoly::Int(pick.nKind),
                           CPoly::Int(pick.nIndex),
                           object};
    CPoly result;
    ScriptPort()->CallFunction(nRoutine, result, 7, args);
    // The key is the bare file name without its folder, as AddUrlThing passes it.
    GlobalDictPutNative(CurrentRuntimeThread(), Symbols.Add(strTarget.c_str()), result);
}

}  // namespace

// A thing that already has this name is moved to the point instead of being made twice; without a
// point it stays where it is. Returns null when the file is not found or something throws.
CPolyGroup* CScene::AddFileThing(int32_t, const std::string& strName, const CGridPoint* pPoint) {
    try {
        std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
        if (CPolyGroup* pThing = pSpaces->FindThing(strName)) {
            if (pPoint) pThing->DraggedTo(pPoint->x, pPoint->z, nullptr, nullptr, nullptr, nullptr);
            return pThing;
        }
        const std::string strPath = pSpaces->FindFolderFile(strName);
        if (strPath.empty()) return nullptr;
        CPolyGroup* pThing = pSpaces->AddThingFromFile(strPath);
        if (pThing) pSpaces->DropThing(pThing, pPoint);
        return pThing;
    } catch (const std::exception&) {
        DebugLogF("C CScene::AddFileThing\n");
        return nullptr;
    }
}

CPolyGroup* CScene::AddCopiedFileThing(const std::string& strPath, const CGridPoint* pPoint) {
    const std::filesystem::path folder = SpacesPort()->SpaceFolder();
    if (folder.empty()) return nullptr;
    const std::string strName = std::filesystem::path(strPath).filename().string();
    if (strName.empty()) return nullptr;
    const std::string strTarget = (folder / strName).string();
    // A file dropped from the space's own folder is already in place, so it is not copied onto
    // itself.
    if (!SameNoCase(strPath, strTarget) &&
        !CopyFileWithCursor(strPath.c_str(), strTarget.c_str(), 0))
        return nullptr;
    // Paths are handled as UTF-8 here, while AddFileThing is given the name in the ANSI code page.
    return AddFileThing(0, platform::Utf8ToAnsi(strName), pPoint);
}

// Returns 1 only when a shortcut became a thing. A started download returns 0 as well, so 0 does
// not mean failure.
int CScene::AddUrlThing(const std::string& strUrl, const CGridPoint* pPoint, bool bShortcut) {
    char szHost[kUrlPartMax], szPath[kUrlPartMax];
    if (!SplitURL(strUrl.c_str(), szHost, sizeof szHost, szPath, sizeof szPath)) return 0;
    const std::string strHost = szHost, strPath = szPath;
    const std::filesystem::path folder = SpacesPort()->SpaceFolder();
    if (folder.empty()) return 0;
    if (bShortcut) {
        // A path that is empty or just "/" has no file name, so the host names the shortcut.
        const std::string strName =
            platform::ResourceString(kStrShortcutPrefix).value_or("") +
            SafeFileName(strPath.size() < 2 ? strHost : LastComponent(strPath), strHost) + ".URL";
        try {
            // The file is opened for exclusive use and its scope ends with the try block, before
            // AddFileThing looks for it.
            platform::File file((folder / platform::AnsiToUtf8(strName)).string(),
                                platform::File::modeCreate | platform::File::modeWrite |
                                    platform::File::shareExclusive);
            const std::string strText = "[InternetShortcut]\r\nURL=" + strUrl + "\r\n";
            file.Write(strText.data(), strText.size());
        } catch (const std::exception&) {
            return 0;
        }
        return AddFileThing(0, strName, pPoint) ? 1 : 0;
    }
    if (strPath.size() < 2) return 0;
    const std::string strName = SafeFileName(LastComponent(strPath), strHost);
    const std::string strTarget = (folder / platform::AnsiToUtf8(strName)).string();
    // An existing file is replaced only after the user agrees; otherwise no job is started.
    if (std::filesystem::exists(strTarget) &&
        !ToolkitPort()->AskOverwriteFile(strUrl, strTarget, 0))
        return 0;
    // Stored before the job starts, so that the place is already there when the job completes.
    if (pPoint) StorePickInfo(*this, folder, *pPoint, strName);
    PeerPort()->StartHttpJob(strHost, strPath, strTarget, Symbols.Add("__ThingPut"));
    return 0;
}
