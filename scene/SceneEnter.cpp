/*
 * Moves the scene between places: a local space by GUID or path, a bare room by name, or a remote
 * host's space over a visit socket. The entry methods share the SceneLocation record, the render
 * guard count and the main tick, and each calls LeaveSpace before it builds or visits the next
 * place. EnterSpaceGUID records the new current GUID first, because EnterSpace looks up the room
 * and stores the last location from that record. When a room can't be built or a visit fails to
 * connect, control goes through EnterLastLocation, which leads back into EnterSpaceGUID.
 */
#include "scene/SceneEnter.h"

#include <memory>
#include <optional>
#include <string>

#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/shell/ShellWeb.h"
#include "base/text/Format.h"
#include "base/text/TextTools.h"
#include "net/wire/ThingPayloads.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/plugin/RendererBinding.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

// EnterSpace clears this once the folder is known to exist and sets it only after the first frame
// is drawn. Returns before that point, such as the one for a space already entered, leave it as it
// was.
bool g_bSceneEntered = false;

// A function-local static: built at the first call, and the same object for each caller, so a
// change made through one reference is seen through the others.
CSceneLocation& SceneLocation() {
    static CSceneLocation location;
    return location;
}

namespace {

constexpr int32_t kProblemNoFolder = 800;
constexpr int32_t kProblemOldHost = 903;
constexpr int32_t kProblemNoRecord = 1010;
constexpr uint32_t kStringEntrySpace = 1166;
// All bits set marks an address that can't be used; EnterRemoteGUID refuses it before it touches
// the render guard or leaves the current place.
constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

// Set while a failed room build falls back to the last location: a build failing in there
// again must not fall back once more, or a room that never builds recurses without end.
bool g_bBuildFallback = false;

// The GUID and its text must change together: lookups use the binary form, while the registry and
// the voice connection take the text.
void SetCurrentGuid(const platform::GUID& guid) {
    CSceneLocation& loc = SceneLocation();
    loc.current = guid;
    loc.strCurrent = platform::GuidToText(guid);
}

// The FUNCTION of that name when the source store holds it, else 0.
uint32_t DefinedFunction(const char* pszName) {
    const uint32_t nAtom = Symbols.Find(pszName);
    return nAtom && ScriptPort()->IsSource(kSourceFunction, nAtom, nullptr) ? nAtom : 0;
}

// The room's start routine with the INT; its INT answer, or nothing.
std::optional<int32_t> RunStartRoutine(CRoom* pRoom, int32_t nArg) {
    // An empty optional covers three cases alike: no room, no source function of that name, or an
    // answer that isn't an INT. The caller picks its own default.
    if (!pRoom || !pRoom->m_atomInitFunc) return std::nullopt;
    if (!ScriptPort()->IsSource(kSourceFunction, pRoom->m_atomInitFunc, nullptr))
        return std::nullopt;
    const CPoly arg = CPoly::Int(nArg);
    CPoly result;
    ScriptPort()->CallFunction(pRoom->m_atomInitFunc, result, 1, &arg);
    if (result.Tag() != kPolyInt) return std::nullopt;
    return result.IntValue();
}

// The entered-once flag and the stored stage mode on the room camera; with bJump the camera
// jumps to its place instead of moving there.
void StartStage(CScene& scene, int32_t nCamera, bool bJump) {
    scene.m_bEnteredOnce = true;
    CSceneState& state = SceneState();
    // A move time of zero makes the camera jump. The user's value is put back right after the
    // stage mode is applied, so later camera moves keep their speed.
    const double dCamMove = state.dCamMove;
    if (bJump) state.dCamMove = 0.0;
    scene.ApplyOwnerStageMode(nCamera);
    if (bJump) state.dCamMove = dCamMove;
}

// The room camera an entry starts with: the start routine's answer, overridden by the info.
int32_t EntryCamera(CScene& scene, const SceneEnterInfo* pInfo) {
    // The start routine runs even when the info will override its answer, since it may do other
    // work. With an answer of 2, an info camera of 0 gives 0, an info camera of -1 gives 2, and
    // with neither the result is -1.
    int32_t nCamera = RunStartRoutine(scene.Room(), 0).value_or(-1);
    if (pInfo && pInfo->nRoomCamera > -1) nCamera = pInfo->nRoomCamera;
    return nCamera;
}

// The own actor made when missing and put at the info's place or the room's entry.
void PlaceOwner(const SceneEnterInfo* pInfo) {
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    if (!pActors->OwnerActor()) pActors->OwnerCreateActor();
    // FLT_MAX in x means that no place was given; z is not tested, so whoever sets x must set z
    // too. FLT_MAX as the direction alone turns into 0.
    if (pInfo && pInfo->x != FLT_MAX)
        pActors->OwnerTeleportTo(pInfo->x, pInfo->z, 0.0f,
                                 pInfo->fDirection == FLT_MAX ? 0.0f : pInfo->fDirection);
    else
        pActors->OwnerGoToEntry();
    pActors->OwnerFindRegion(0);
    ShellPort()->UpdateMainCaption();
}

// The frame reports a failed visit to the community server; the posted task owns the record.
void PostVisitFeedback(const std::string& strUser, const platform::GUID& guid, int32_t nOutcome) {
    auto pFeedback = std::make_shared<CVisitFeedback>();
    pFeedback->m_strUserName = strUser;
    pFeedback->m_guid = guid;
    // The outcomes passed in here are 2 when the user cancelled the wait, 1 when the connection
    // failed, and 0 when the host was reached but the entry did not succeed.
    pFeedback->m_nOutcome = nOutcome;
    platform::MainQueue().Post([pFeedback] { ShellPort()->VisitFeedback(*pFeedback); },
                               kVisitFeedbackMessage);
}

}  // namespace

// Holds the scene still during an entry. The render guard is a count, so an entry nested in
// another raises it further, while the auto camera setting is saved here to be put back by
// Restore.
CSceneEntryGuards::CSceneEntryGuards(CScene& scene)
    : m_scene(scene), m_bAutoCamera(scene.m_bAutoCamera) {
    scene.m_bAutoCamera = false;
    ++SceneState().nRenderGuard;
    SetMainTick(0);
}

void CSceneEntryGuards::Restore() {
    // Restore runs once per object. EnterSpace calls it on several paths, and one exception can
    // reach the catch after a call already made; a second decrement would release a guard held by
    // someone else.
    if (m_bRestored) return;
    m_bRestored = true;
    m_scene.m_bAutoCamera = m_bAutoCamera;
    --SceneState().nRenderGuard;
    SetMainTick(1);
}

// A space may have a script function named after its GUID text. It gets 1 after the space is
// entered and 0 when it is left; without such a function nothing happens, and the answer is
// dropped.
void CallSpaceHook(const platform::GUID& guid, int32_t nArg) {
    char szName[kGuidTextSize];
    EncodeGUIDText(guid, szName);
    const uint32_t nAtom = DefinedFunction(szName);
    if (!nAtom) return;
    const CPoly arg = CPoly::Int(nArg);
    CPoly result;
    ScriptPort()->CallFunction(nAtom, result, 1, &arg);
}

int CScene::EnterSpaceGUID(const platform::GUID& guid, const SceneEnterInfo* pInfo) {
    CSceneLocation& loc = SceneLocation();
    // lastLocal follows the current place only outside a visit, so the GUID of a visited house
    // does not replace it.
    if (loc.bVisiting)
        PeerPort()->DAPRcv();
    else if (loc.current != loc.lastLocal)
        loc.lastLocal = loc.current;
    const std::string strPath = SpacesPort()->GetSpacePathByGuid(guid);
    // An unknown GUID ends here, before current, previous and entering change.
    if (strPath.empty()) return 0;
    // LeaveSpace, called inside EnterSpace, sends the leave hook to previous, so it must be saved
    // before SetCurrentGuid overwrites current.
    loc.previous = loc.current;
    loc.entering = guid;
    SetCurrentGuid(guid);
    const int nResult = EnterSpace(Symbols.Add(strPath.c_str()), pInfo);
    if (nResult) {
        CallSpaceHook(loc.entering, 1);
        loc.entering = platform::GUID{};
        if (const CRendererExports* pPlugin = RendererPlugin()) pPlugin->Signal(kSignalEntered, 0);
        SpacesPort()->UpdateRoomsWnd();
    }
    return nResult;
}

int CScene::EnterSpace(uint32_t nPathAtom, const SceneEnterInfo* pInfo) {
    if (!nPathAtom) return 0;
    CSceneLocation& loc = SceneLocation();
    // Entering the space already shown counts as success without a rebuild, unless kEnterAgain is
    // set. During a visit the stored path does not count, as the scene shows another house.
    if (!loc.bVisiting && nPathAtom == loc.nCurrentPathAtom &&
        (!pInfo || !(pInfo->nFlags & kEnterAgain)))
        return 1;
    const std::string strPath = Symbols.Text(nPathAtom);
    if (!IsDirectory(strPath.c_str())) CreatePathFolders(strPath.c_str());
    // Tested again after the creation attempt, so the result on disk decides and not the attempt
    // itself.
    if (!IsDirectory(strPath.c_str())) {
        ProblemDlg(kProblemNoFolder, strPath.c_str());
        return 0;
    }
    g_bSceneEntered = false;
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    std::string strRoom;
    // The room is looked up by loc.current and not by the path, which is why EnterSpaceGUID sets
    // it beforehand. A missing record is reported, and the entry goes on with a stock room.
    if (!pSpaces->GetSpaceFromRoom(loc.current, strRoom)) {
        ProblemDlg(kProblemNoRecord, loc.strCurrent.c_str());
        strRoom = "AmbPublic";
    }
    CSceneEntryGuards guards(*this);
    try {
        if (!pInfo || !(pInfo->nFlags & kEnterNoLeave)) LeaveSpace();
        // Set after LeaveSpace, which clears the room name; the folder watch below also has to
        // follow it, since LeaveSpace resets the watch to an empty path.
        m_strRoomName = strRoom;
        pSpaces->WatchSpaceFolder(strPath);
        if (!BuildRoom(strRoom)) {
            DebugLogF("Couldn't build room %s\n", strRoom.c_str());
            // Released before the fallback, so that the nested entry saves the real auto camera
            // setting and draws its frame without this entry's count on the render guard.
            guards.Restore();
            if (g_bBuildFallback) return 0;
            g_bBuildFallback = true;
            int nResult = 0;
            try {
                nResult = EnterLastLocation(nullptr);
            } catch (...) {
                // Cleared on the exception path too; left set, it would make a later, unrelated
                // build failure return 0 without trying the last location.
                g_bBuildFallback = false;
                throw;
            }
            g_bBuildFallback = false;
            return nResult;
        }
        if (!Room()) {
            guards.Restore();
            ShellPort()->EndBusy();
            return 0;
        }
        loc.nCurrentPathAtom = nPathAtom;
        if (!pSpaces->BindSpaceFolder(strPath)) {
            ProblemDlg(kProblemNoFolder, strPath.c_str());
            ShellPort()->EndBusy();
            guards.Restore();
            return 0;
        }
        loc.pCurrentSpace = pSpaces->OpenSpace(nPathAtom, 1);
        if (const uint32_t nBegin = DefinedFunction("__BeginFurnIncarnate")) {
            CPoly result;
            ScriptPort()->CallFunction(nBegin, result, 0, nullptr);
        }
        pSpaces->IncarnateThiPa(loc.pCurrentSpace);
        pSpaces->IncarnatePRGroup(loc.pCurrentSpace);
        loc.bFurnitureLoaded = false;
        // A failure while the furniture is made is logged and does not stop the entry. The flag
        // below is set either way, so it means that loading is over, not that each piece was made.
        try {
            pSpaces->IncarnateFurn(loc.pCurrentSpace);
        } catch (...) {
            DebugLogText("C EnterSpace IF\n");
        }
        loc.bFurnitureLoaded = true;
        const bool bValid = loc.pCurrentSpace && pSpaces->IsValidSpace(loc.pCurrentSpace);
        if (bValid) pSpaces->SyncPuppets(loc.pCurrentSpace);
        const int32_t nCamera = EntryCamera(*this, pInfo);
        PlaceOwner(pInfo);
        // An invalid space gives no access flags, so neither voice nor video starts for it, and
        // its puppets were not synced above.
        const uint32_t nAccess = bValid ? pSpaces->SpaceAccessFlags(loc.pCurrentSpace) : 0;
        std::shared_ptr<ISoundPort> pSound = SoundPort();
        if (bValid && (nAccess & kSpaceVoice) && pSound->VoiceAvailable())
            pSound->VoiceConnectClient(loc.strCurrent);
        if (bValid && (nAccess & kSpaceVideo)) pSound->VideoStart();
        StartStage(*this, nCamera, true);
        SceneState().bBackgroundSaved = false;
        // The first frame is drawn directly while the main tick is still off; Restore then turns
        // the tick back on.
        Render(0);
        guards.Restore();
        // Written only when the entry has got this far, so a space that fails to open never
        // becomes the one EnterLastLocation returns to.
        RegPutString("Selections", "LastLocGUIDQ7", loc.strCurrent);
        g_bSceneEntered = true;
        return 1;
    } catch (...) {
        DebugLogF("C EnterSpace Path: %s\n", strPath.c_str());
        DebugLogF("(Room: %s)\n", strRoom.c_str());
        guards.Restore();
        return 0;
    }
}

int CScene::EnterLastLocation(const SceneEnterInfo* pInfo) {
    SceneLocation().bRemoteEntry = false;
    SceneState().bEntryFailed = false;
    const std::string strText = SettingsRead("Selections", "LastLocGUIDQ7", kDefaultEntryGuidText);
    platform::GUID guid;
    // Text that doesn't parse as a GUID gives 0 and does not switch to the default entry; only a
    // missing setting or a missing space key does that.
    if (StringToGUID(strText.c_str(), guid) != kResultOk) return 0;
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    // The stored space may be gone. The default GUID then takes its place, with its key created if
    // needed, and is written back as the last location. A failed key write is only logged and the
    // entry is still tried.
    if (!pSpaces->SpaceKeyExists(guid)) {
        StringToGUID(kDefaultEntryGuidText, guid);
        if (!pSpaces->SpaceKeyExists(guid)) {
            const std::string strName = LoadResourceString(kStringEntrySpace).value_or("Entry");
            if (!pSpaces->WriteSpaceKey(guid, strName, MakeSpaceFlags(4, 0, 7), "AmbEntry"))
                DebugLogText("F CNS Entry\n");
        }
        RegPutString("Selections", "LastLocGUIDQ7", kDefaultEntryGuidText);
    }
    return EnterSpaceGUID(guid, pInfo);
}

int CScene::EnterRoom(const char* pszName, const SceneEnterInfo* pInfo) {
    if (!pszName) return 0;
    std::shared_ptr<IShellPort> pShell = ShellPort();
    SetMainTick(0);
    // BeginBusy tells whether this call started the busy state; endBusy ends it only in that case,
    // so an outer caller's busy state survives.
    const bool bBusy = pShell->BeginBusy("");
    auto endBusy = [&] {
        if (bBusy) pShell->EndBusy();
    };
    try {
        LeaveSpace();
        // A failed build is only logged here; whether there is a room afterwards decides if the
        // entry goes on.
        if (!BuildRoom(pszName)) DebugLogF("Couldn't build room %s\n", pszName);
        if (!Room()) {
            SetMainTick(1);
            endBusy();
            return 0;
        }
        CSceneLocation& loc = SceneLocation();
        // A room entered by name has no space path. With 0 here the next EnterSpace can't mistake
        // its target for the current place, and the next LeaveSpace has no space to close.
        loc.nCurrentPathAtom = 0;
        if (!SpacesPort()->BindSpaceFolder("")) {
            SetMainTick(1);
            endBusy();
            return 0;
        }
        loc.pCurrentSpace = nullptr;
        const int32_t nCamera = EntryCamera(*this, pInfo);
        PlaceOwner(pInfo);
        // Unlike EnterSpace, the camera moves to its place at its usual speed.
        StartStage(*this, nCamera, false);
        SceneState().bBackgroundSaved = false;
        Render(0);
        endBusy();
        pShell->UpdateMainCaption();
        SetMainTick(1);
        return 1;
    } catch (...) {
        DebugLogText("C CScene::EnterRoom\n");
        endBusy();
        SetMainTick(1);
        return 0;
    }
}

int CScene::EnterRemoteGUID(const std::string& strName, uint32_t nAddress, int32_t nPorterPort,
                            int32_t nTransferPort, const platform::GUID& guid, int32_t) {
    CSceneLocation& loc = SceneLocation();
    // Emptied at the start so that text found after the entry attempt belongs to this visit; the
    // feedback test below depends on it.
    loc.strHostText.clear();
    if (nAddress == kNoAddress) {
        DebugLogF("Enter Invalid IA %x\n", nAddress);
        return 0;
    }
    std::shared_ptr<IShellPort> pShell = ShellPort();
    std::shared_ptr<IPeerPort> pPeer = PeerPort();
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    CSceneState& state = SceneState();
    ++state.nRenderGuard;
    SetMainTick(0);
    bool bWaitShown = false;
    try {
        bWaitShown = pShell->ShowEntryWait(strName);
    } catch (...) {
        // The caller handles the failure; the scene does not stay held.
        --state.nRenderGuard;
        SetMainTick(1);
        throw;
    }
    // Kept because the view may switch to the browser while the wait is shown; the entered,
    // refused and exception paths put this mode back.
    const int32_t nViewMode = pShell->ViewMode();
    if (nViewMode == kViewModeRoom && pShell->EntryWaitExists())
        pShell->SetViewMode(kViewModeBrowser);
    int nResult = 0;
    try {
        loc.previous = loc.current;
        loc.entering = guid;
        LeaveSpace();
        loc.pVisSock.reset();
        loc.dwHostAddress = nAddress;
        try {
            // A socket that can't be made leaves the pointer empty: the loop below is skipped, and
            // the method returns 0 after the common cleanup.
            loc.pVisSock = pPeer->NewVisSock(strName, nAddress, guid, nPorterPort, nTransferPort);
        } catch (...) {
            DebugLogText("C CScene::EnterRemoteGUID0\n");
            loc.pVisSock.reset();
        }
        int32_t nProtocol = kVisitProtocol;
        // A loop only for the sake of the older protocol: success and refusal both break out, a
        // failed connection returns, and just the first -1 answer goes round again.
        while (loc.pVisSock) {
            pShell->EnableRoomMenus(false);
            loc.bRemoteEntry = true;
            if (!pPeer->VisSockConnect(*loc.pVisSock, 1)) {
                if (bWaitShown) pShell->HideEntryWait();
                // LeaveSpace keeps the old path atom. If it stayed, EnterLastLocation could find
                // the same path, take the space for already entered and return 1 without building
                // it.
                loc.nCurrentPathAtom = 0;
                loc.pCurrentSpace = nullptr;
                loc.bRemoteEntry = false;
                loc.bVisiting = false;
                pPeer->MarkVisitEnded();
                PostVisitFeedback(strName, guid, pShell->EntryWaitCancelled() ? 2 : 1);
                loc.pVisSock.reset();
                pShell->EnableRoomMenus(true);
                // Only this entry's own raise: an outer holder of the guard keeps it.
                --state.nRenderGuard;
                SetMainTick(1);
                loc.entering = platform::GUID{};
                return EnterLastLocation(nullptr);
            }
            loc.pCurrentSpace = pSpaces->OpenRemoteSpace(guid);
            const int e = pPeer->VisSockEnterHouse(*loc.pVisSock, nProtocol, 0);
            loc.bRemoteEntry = false;
            pShell->EnableRoomMenus(true);
            if (e == 1) {
                pShell->SetViewMode(nViewMode);
                const platform::GUID house = pPeer->VisSockHouseGuid(*loc.pVisSock);
                loc.strSpaceName = pSpaces->GetSpaceNameByGuid(house).substr(0, kSpaceNameMax);
                // The host's own house GUID becomes the current place, while loc.entering keeps
                // the GUID that was asked for and is used for the hook at the end.
                SetCurrentGuid(house);
                // Without this flag a later LeaveSpace would return early and never send the leave
                // message or close the visit.
                m_bEnteredOnce = true;
                pSpaces->IncarnatePRGroup(loc.pCurrentSpace);
                loc.nCurrentPathAtom = 0;
                ActorsPort()->OwnerGoToEntry();
                ActorsPort()->OwnerFindRegion(1);
                ApplyOwnerStageMode(kCameraStored);
                // The start routine gets -1 for a visit and 0 for a local entry, so a script can
                // tell them apart. Its answer is not used, as the camera was chosen above.
                RunStartRoutine(Room(), -1);
                nResult = 1;
                break;
            }
            // The first -1 leads to one retry with a new socket, the old protocol and -1 for both
            // ports. Since nProtocol has changed, a second -1 goes on to the dialog and the return
            // to the last location.
            if (e == -1 && nProtocol == kVisitProtocol) {
                nProtocol = kVisitOldProtocol;
                loc.pVisSock.reset();
                loc.pVisSock = pPeer->NewVisSock(strName, nAddress, guid, -1, -1);
                continue;
            }
            if (e == -1) ProblemDlg(kProblemOldHost);
            pShell->SetViewMode(nViewMode);
            // Zeroed before EnterLastLocation for the same reason as after a failed connection:
            // the old path must not pass for the current one.
            loc.nCurrentPathAtom = 0;
            pSpaces->CloseRemoteSpace();
            loc.pCurrentSpace = nullptr;
            EnterLastLocation(nullptr);
            const bool bCancelled = pShell->EntryWaitCancelled();
            // Only -2 without any host text goes unreported. For example, -2 with text posts 0, or
            // 2 if the user cancelled.
            if (!(e == -2 && loc.strHostText.empty()))
                PostVisitFeedback(strName, guid, bCancelled ? 2 : 0);
            loc.pVisSock.reset();
            nResult = 0;
            break;
        }
        pShell->UpdateMainCaption();
        --state.nRenderGuard;
        SetMainTick(1);
        if (bWaitShown) pShell->HideEntryWait();
        // The hook runs after the guard is lowered and the tick is on, so the script finds a scene
        // that is no longer held.
        if (nResult) CallSpaceHook(loc.entering, 1);
        loc.entering = platform::GUID{};
        return nResult;
    } catch (...) {
        DebugLogText("C CScene::EnterRemoteSpace\n");
        state.bEntryFailed = true;
        if (bWaitShown) pShell->HideEntryWait();
        loc.bRemoteEntry = false;
        pShell->SetViewMode(nViewMode);
        --state.nRenderGuard;
        SetMainTick(1);
        return 0;
    }
}

// Takes the current place down. The main tick stays off on return, so the caller has to turn it on
// again; callers here ignore the result and go on to the next place.
int CScene::LeaveSpace() {
    CSceneLocation& loc = SceneLocation();
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    std::shared_ptr<ISoundPort> pSound = SoundPort();
    if (pActors->StudioOpen()) pActors->LeaveStudio();
    ShellPort()->ShootingModeOff();
    if (!loc.bVisiting) pSpaces->FS();
    pSound->VoiceStop(1);
    pSound->VideoStop();
    if (const CRendererExports* pPlugin = RendererPlugin()) pPlugin->Signal(kSignalLeaving, 0);
    pActors->ActorsLeaveRoom();
    pActors->ClearPuppets();
    pActors->OwnerDropCarried();
    SetMainTick(0);
    pSpaces->WatchSpaceFolder("");
    if (m_pRoom) {
        // The exit function belongs to the room, so it has to run before the room is released.
        m_pRoom->RunExitFunc();
        ReleaseRoom();
    }
    loc.strSpaceName.clear();
    // The camera index and view belonged to the room just left; they are reset so that nothing
    // selected there carries over.
    m_nCurCamera = -1;
    m_pCurCameraView = nullptr;
    SceneState().nOwnerRegion = -1;
    // Before the first successful entry there is no space to close, no visit to end and no hook to
    // call.
    if (!m_bEnteredOnce) return 1;
    pSpaces->DisIncarnate();
    if (loc.bVisiting) {
        std::shared_ptr<IPeerPort> pPeer = PeerPort();
        if (loc.pVisSock && pPeer->VisSockEstablished(*loc.pVisSock)) {
            // The host answers a leave by dropping the link; that loss is no reason to return.
            const bool bReturn = pPeer->VisSockSetReturnOnLoss(*loc.pVisSock, false);
            // The shared buffer comes without the frame's length: the whole header is written.
            if (uint8_t* pBuf = pPeer->CreateMGBuf(wire::MG_RACTORLEAVE)) {
                const int nLength =
                    wire::Write(std::span<uint8_t>(pBuf, kPeerSendBuffer), pPeer->OwnIPAddr(),
                                wire::CNoPayload{wire::MG_RACTORLEAVE});
                // A length of zero or less means that no message was written, so nothing is sent;
                // the return setting is still put back below.
                if (nLength > 0) pPeer->VisSockSendMsg(pBuf, size_t(nLength));
            }
            pPeer->VisSockSetReturnOnLoss(*loc.pVisSock, bReturn);
        }
        pSpaces->DeleteVisitedSpace();
        pActors->DismissAllPuppets();
        loc.bVisiting = false;
        pPeer->MarkVisitEnded();
        loc.pVisSock.reset();
    } else {
        // With no path atom, as after EnterRoom, no space was opened from a folder: this returns 0
        // and skips the closing, the clearing of the room name and the leave hook.
        if (!loc.nCurrentPathAtom) return 0;
        if (loc.pCurrentSpace) pSpaces->CloseSpace(loc.pCurrentSpace, 1);
    }
    loc.pCurrentSpace = nullptr;
    m_strRoomName.clear();
    CallSpaceHook(loc.previous, 0);
    // Cleared so that another LeaveSpace without a new entry in between does not send the leave
    // hook to the same space twice.
    loc.previous = platform::GUID{};
    return 1;
}
