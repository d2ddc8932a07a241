/*
 * Keeps the current space's things in step with the files of its folder. WatchSpaceFolder points
 * one folder notice at the space's folder, and PollSpaceFolderWatch looks at that notice without
 * waiting. When it is signalled and the user is not visiting, CSpaceMan::SyncThings removes the
 * things whose files have gone, and a new picture is drawn.
 */
#include "spaces/SpaceFolderWatch.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "platform/files/FolderNotice.h"
#include "platform/files/Path.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"

namespace {

// Main thread only, as the view's timer that polls it.
platform::CFolderNotice g_notice;

}  // namespace

// Replaces the former watch; an empty path just ends it. The old notice is closed before a new one
// is opened.
void WatchSpaceFolder(std::string_view strPath) {
    std::string strFolder(strPath.substr(0, kWatchPathMax));
    if (!strFolder.empty() && strFolder.back() == '\\') strFolder.pop_back();
    g_notice.Close();
    if (!strFolder.empty()) {
        if (const uint32_t nError = g_notice.Open(platform::HostPath(strFolder)))
            DebugLogF("FindFirstChangeNotification failed for %s (%d)", strFolder.c_str(),
                      int(nError));
    }
    std::shared_ptr<IShellPort> pShell = ShellPort();
    if (!pShell->ProgramExiting()) pShell->SetFolderWatchSwitch(!strFolder.empty());
}

bool SpaceFolderWatched() { return g_notice.IsOpen(); }

void PollSpaceFolderWatch() {
    CSpaceMan* pMan = TheSpaceMan();
    // A porter thread holding the lock makes the poll skip a turn rather than wait.
    if (!pMan || !pMan->TryLockBusy()) return;
    struct CRelease {
        CSpaceMan& man;
        ~CRelease() { man.UnlockBusy(); }
    } release{*pMan};
    // On this and later returns, release gives the lock back.
    if (!g_notice.Signalled()) return;
    // SyncThings takes the busy lock again on this same thread.
    if (!SceneLocation().bVisiting && pMan->SyncThings()) {
        SceneState().bFullFramePending = true;
        ScenePort()->Render(0);
    }
    // Rearmed after the sync, also while visiting, so later changes are signalled.
    g_notice.Rearm();
}

// Returns 1 when files were found missing, and 0 otherwise or on an exception.
int CSpaceMan::SyncThings() {
    try {
        CSpaceManBusy busy(*this);
        CSpaceRecord* pSpace = CurrentSpaceRecord();
        if (!pSpace || pSpace == RemoteSpace()) return 0;
        std::vector<CThing*> gone;
        int32_t nPosition = 0;
        ToFirstThing(pSpace, nPosition);
        while (CThing* pThing = GetNextThing(pSpace, nPosition)) {
            // The path is the host's, below the house's folder; a name that gives none is left.
            const std::string strPath = pThing->FilePath();
            std::error_code error;
            if (!strPath.empty() && !std::filesystem::exists(strPath, error))
                gone.push_back(pThing);
        }
        for (CThing* pThing : gone) {
            if (!pSpace->RemoveThing(pThing)) continue;
            // RemoveThing has parked the thing, so the pointer still works here; the last step of
            // the turn destroys it.
            pThing->MoveTo(CVector{0.0f, kThingGoneHeight, 0.0f}, kMoveNoPeers);
            SoundPort()->PlaySlotSound(kSoundThingGone, false, nullptr);
            TakeParkedThing(pThing).reset();
        }
        return gone.empty() ? 0 : 1;
    } catch (...) {
        DebugLogText("C SM::SyncThings");
        return 0;
    }
}
