/*
 * Copies the files of dropped things into one folder on disk, whose path is worked out at the
 * start and kept in a string behind a mutex. A drop enters at InventoryItemAction, which checks
 * the object and the visiting right, and goes on to CopyToInventory, where the kThingRemote flag
 * picks a local file copy or a fetch through the peer port. Before InitInventory and after
 * ExitInventory the folder text is empty, and copying and opening then return 0.
 */
#include "spaces/Inventory.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/program/AppHooks.h"
#include "platform/desktop/Launcher.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "spaces/Thing.h"
#include "spaces/ThingMenu.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"

namespace {

std::mutex g_mutex;
std::string g_strFolder;  // guarded by g_mutex

// True means refusal, the reverse of IsPlainFileName. The name is about to be joined to the
// folder, and std::filesystem drops the left side when the right side is an absolute path.
bool RemoteRefused(const std::string& strName) {
    if (IsPlainFileName(strName)) return false;
    DebugLogF("W Inventory: name refused '%s'\n", strName.c_str());
    return true;
}

}  // namespace

std::string InventoryFolder() {
    std::lock_guard lock(g_mutex);
    return g_strFolder;
}

int CopyToInventory(CThing& thing) {
    std::string strFolder = InventoryFolder();
    std::string strName = thing.GetName();
    if (strFolder.empty()) return 0;
    if (!(thing.m_nFlags & kThingRemote)) {
        std::string strSource = thing.FilePath();
        if (strSource.empty() || !IsPlainFileName(strName)) return 0;
        std::string strTarget = (std::filesystem::path(strFolder) / strName).string();
        return CopyFileWithCursor(strSource.c_str(), strTarget.c_str(), 1);
    }
    if (RemoteRefused(strName)) return 0;
    std::string strTarget = (std::filesystem::path(strFolder) / strName).string();
    // The question is put before the fetch starts, so a no leaves the host unasked.
    if (!AskOverwriteFile(strTarget, 0, true)) return 0;
    return PeerPort()->StartRemoteGetFile(strName, strTarget, 0) ? 1 : 0;
}

int InventoryItemAction(CPolyGroup* pGroup) {
    // The cast is made only once IsValidThing has accepted the pointer; anything else ends the
    // drop without a message.
    CThing* pThing = IsValidThing(pGroup) ? static_cast<CThing*>(pGroup) : nullptr;
    if (!pThing) return 0;
    std::shared_ptr<IPeerPort> pPeer = PeerPort();
    // The host's rights count only while visiting; otherwise the drop goes straight on to the
    // copy.
    if (pPeer->Visiting() && !(pPeer->HostRights() & kRightInventory)) {
        ToolkitPort()->ProblemDlg(kStrNoInventoryRight, nullptr, nullptr, nullptr, nullptr);
        return 0;
    }
    return CopyToInventory(*pThing);
}

int OpenInventoryFolder() {
    std::string strFolder = InventoryFolder();
    if (strFolder.empty()) return 0;
    // The folder is one argument of the opener: no command line, no shell.
    std::vector<std::string> args =
        platform::DocumentCommand(strFolder, platform::EDocumentVerb::Explore);
    // StartProgram reports success as 0, which is turned into 1 here; an empty argument list gives
    // 0 and starts nothing.
    return !args.empty() && platform::StartProgram(args) == 0 ? 1 : 0;
}

int InventoryDropHook() { return 0; }

int InitInventory() {
    std::string strFolder = SettingsRead("Directories", "Inventory", "");
    std::filesystem::path folder;
    if (strFolder.empty()) {
        std::string strDefault = platform::ResourceString(uint32_t(kStrInventoryFolder)).value_or("");
        // A relative path lies under the base folder, the program folder here.
        folder = platform::HostPath(strDefault);
    } else {
        folder = platform::HostPath(strFolder);
    }
    // With the error_code form a failed creation does not throw. It is only logged: the path is
    // stored all the same and the result is still 1.
    if (SettingsRead("Settings", "CDMode", "0") != "1") {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) DebugLogF("E Inventory folder '%s': %s\n", folder.string().c_str(),
                             error.message().c_str());
    }
    std::lock_guard lock(g_mutex);
    g_strFolder = folder.string();
    return 1;
}

int ExitInventory() {
    std::lock_guard lock(g_mutex);
    g_strFolder.clear();
    return 1;
}
