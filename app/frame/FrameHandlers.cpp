/*
 * Carries out the messages sent to the main frame: scene and camera changes, visitors and their
 * things, scripts, dialogs and editors. Handlers() pairs message numbers with functions;
 * RegisterFrameHandlers puts the pairs into a CFrameMessages table and UnregisterFrameHandlers
 * clears the same numbers. A handler reads wParam, lParam, strText or the typed record of its
 * call, and answers through its return value, with a text going into strAnswerText. Records read
 * with Get stay with the call, while those read with Take belong to the handler and are freed when
 * it returns or passed on. The editor settings are shared under g_editorLock.
 */
#include "app/frame/FrameHandlers.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "actors/model/ActorDesc.h"
#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/Owner.h"
#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/WindowsPort.h"
#include "base/settings/Registry.h"
#include "base/ports/WaitCursor.h"
#include "net/OwnAddress.h"
#include "net/Porter.h"
#include "net/VisSock.h"
#include "platform/desktop/Launcher.h"
#include "rooms/PolyGroup.h"
#include "rooms/Room.h"
#include "rooms/RoomDescProcessor.h"
#include "scene/ResCache.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/Poly.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/RuntimeThread.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "spaces/HouseWnd.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/vhcall/VhHooks.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

// Platform box style bits a peer's box keeps.
constexpr uint32_t kBoxButtonBits = 0x0000000F;
constexpr uint32_t kBoxIconBits = 0x000000F0;

constexpr int32_t kEntrySoundSlot = 9;
constexpr size_t kOwnerSoulMax = 64;
// OnPeerCreationInfo answers 0 to a file record with another number and requests nothing.
constexpr int32_t kCreationFileNumber = 17;
constexpr uint32_t kThingPictureFlag = 0x2;
constexpr int32_t kUnknownVisitorProblem = 144;

// Guards g_strTextEditor and g_fnPoseEditor. OnOpenEditor copies the value under the lock and
// starts the editor after releasing it.
std::mutex g_editorLock;
std::string g_strTextEditor = platform::kOpenHelper;
PoseEditorRunner g_fnPoseEditor;  // guarded by g_editorLock

// 0x53B's one value.
std::atomic<int64_t> g_nFrameValue{0};

// A text of a message: the record's string (owned or lent), else the call's text.
const std::string& CallText(CFrameCall& call) {
    // The returned reference points into the call, so it is valid only while the call keeps its
    // record and text.
    if (const std::string* pText = call.record.Get<std::string>()) return *pText;
    return call.strText;
}

// A name that fills the whole field may have no terminator, so the length stops at the field's
// size.
std::string FieldText(const char (&field)[kThingNameField]) {
    return std::string(field, strnlen(field, kThingNameField));
}

// Works in two ways. With a redraw record it draws nothing itself: it marks the record done and
// leaves a flag in the scene state. Without one it renders at once, with a nonzero wParam passed
// on as 1.
int64_t OnRedrawScene(CFrameCall& call) {
    if (CRedrawRecord* pRecord = call.record.Get<CRedrawRecord>()) {
        pRecord->nDone = 1;
        SceneState().bRedrawNeeded = true;
        return 0;
    }
    if (CScene* pScene = TheScene()) pScene->Render(call.wParam != 0 ? 1 : 0);
    return 0;
}

int64_t OnSelectCamera(CFrameCall& call) {
    CScene* pScene = TheScene();
    if (!pScene || !pScene->Room()) return 0;
    // The range is checked on the full 64-bit value, before the narrowing below. With 3 cameras, 0
    // to 2 are accepted, while 3 and -1 answer 0.
    if (call.wParam < 0 || call.wParam >= pScene->Room()->m_nCameras) return 0;
    pScene->SetCamera(int32_t(call.wParam), false, true);
    return 1;
}

// Answers 1 even when there is no scene to choose a camera for.
int64_t OnOptimalCamera(CFrameCall&) {
    if (CScene* pScene = TheScene()) pScene->OptiCam(OwnerActor(), true);
    return 1;
}

// Translates a stored entry point into the scene's form for both OnEnterSpacePath and
// OnEnterSpaceGUID. The camera comes from m_nEnd.
SceneEnterInfo EntryInfo(const CSpaceEntryRecord& entry) {
    SceneEnterInfo info;
    info.nFlags = entry.m_nKind;
    info.nReserved = entry.m_nZero;
    info.x = entry.m_fX;
    info.y = entry.m_fY;
    info.z = entry.m_fZ;
    info.fDirection = entry.m_fAngle;
    info.nRoomCamera = entry.m_nEnd;
    return info;
}

// The entry record is optional: without it EnterSpace gets a null pointer instead of a position.
// It is taken before the checks, so it is freed on the early return too. The converted info is a
// local that lives until EnterSpace returns.
int64_t OnEnterSpacePath(CFrameCall& call) {
    std::unique_ptr<CSpaceEntryRecord> pEntry = call.record.Take<CSpaceEntryRecord>();
    CScene* pScene = TheScene();
    if (!pScene || call.strText.empty()) return 0;
    std::optional<SceneEnterInfo> info;
    if (pEntry) info = EntryInfo(*pEntry);
    return pScene->EnterSpace(Symbols.Add(call.strText.c_str()), info ? &*info : nullptr);
}

// Unlike the path form, this needs its record, since the GUID is in it; the entry inside the
// record may still be missing.
int64_t OnEnterSpaceGUID(CFrameCall& call) {
    std::unique_ptr<CLinkedSpaceRecord> pLink = call.record.Take<CLinkedSpaceRecord>();
    CScene* pScene = TheScene();
    if (!pScene || !pLink) return 0;
    std::optional<SceneEnterInfo> info;
    if (pLink->entry) info = EntryInfo(*pLink->entry);
    return pScene->EnterSpaceGUID(pLink->guid, info ? &*info : nullptr);
}

int64_t OnEnterLastLocation(CFrameCall&) {
    CScene* pScene = TheScene();
    return pScene ? pScene->EnterLastLocation(nullptr) : 0;
}

int64_t OnResCacheNotice(CFrameCall&) {
    OnResCacheMessage();
    return 0;
}

// Asks for a creation file that a peer has announced, unless it is in the remote cache already.
// The record has to be the file alternative of PeerRecord, with a description and the expected
// number.
int64_t OnPeerCreationInfo(CFrameCall& call) {
    PeerRecord* pRecord = call.record.Get<PeerRecord>();
    CreationFileRecord* pFile = pRecord ? std::get_if<CreationFileRecord>(pRecord) : nullptr;
    if (!pFile || !pFile->pDesc || pFile->nNumber != kCreationFileNumber) return 0;
    if (IsInRemoteCache(pFile->strName.c_str())) return 0;
    // Asked once: the description remembers the request.
    std::shared_ptr<CVisSock> pSock = pFile->pSock.lock();
    // The locked pSock keeps the socket alive during this call. If the socket has already gone,
    // the lock gives null and the request is made with a null socket.
    pFile->pDesc->RequestFile(pFile->strName, pFile->nKind, false,
                              static_cast<CVisSockBase*>(pSock.get()));
    return 0;
}

// Saves the owner's soul name in both the owner's description and the registry, so that the two
// agree. Without an owner neither is touched.
int64_t OnStoreOwnerSoul(CFrameCall&) {
    CActor* pOwner = OwnerActor();
    if (!pOwner) return 0;
    const uint32_t nSoul = pOwner->GetSoulNameAtom();
    const uint32_t nTemplate = pOwner->Template() ? pOwner->Template()->m_nName : 0;
    std::string strSoul;
    // A soul equal to the template's own name counts as none, so an empty text is stored and
    // replaces an earlier one. Longer names are cut to 64 characters.
    if (nSoul != 0 && nSoul != nTemplate) strSoul = std::string(Symbols.Text(nSoul)).substr(0, kOwnerSoulMax);
    if (CActorDesc* pDesc = OwnerDesc()) CActorDesc::SetText(pDesc->m_szSoul, strSoul.c_str());
    RegPutString("Owner", "OwnerSoul", strSoul);
    return 1;
}

// Tries the own address first, then the visited host, then the puppets. The branches exclude each
// other: if the address is the host's but the visited house is not available, the puppets are not
// searched and the answer is 0.
int64_t OnNameOfAddress(CFrameCall& call) {
    const uint32_t dwAddress = uint32_t(call.lParam);
    std::optional<std::string> name;
    if (dwAddress == OwnAddress()) {
        name = SpacesPort()->UserName();
    } else if (PeerPort()->Visiting() && dwAddress == PeerPort()->HostAddress()) {
        if (std::optional<CVisitedHouse> house = PeerPort()->VisitedHouse()) name = house->m_strName;
    } else if (CActor* pPuppet = FindPuppetActor(dwAddress)) {
        name = pPuppet->GetName();
    }
    if (!name) return 0;
    // A copy: the puppet may leave before the asker reads it.
    call.strAnswerText = std::move(*name);
    return 1;
}

// Handles a thing's picture during a visit. Outside a visit, or for an id the current space does
// not hold, it logs the id and answers 0; a thing without the picture flag answers 0 without a log
// line.
int64_t OnRemoteThingPicture(CFrameCall& call) {
    const int32_t nId = int32_t(call.lParam);
    char szLine[32];
    if (!PeerPort()->Visiting()) {
        snprintf(szLine, sizeof(szLine), "W OVA %d\n", nId);
        DebugLogText(szLine);
        return 0;
    }
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    CThing* pThing = pSpace ? pSpace->FindThingById(nId) : nullptr;
    if (!pThing) {
        snprintf(szLine, sizeof(szLine), "U OVA %d\n", nId);
        DebugLogText(szLine);
        return 0;
    }
    CSpaceMan* pSpaces = TheSpaceMan();
    if (!pSpaces || !(pThing->m_nFlags & kThingPictureFlag)) return 0;
    std::optional<std::vector<uint8_t>> file;
    // The data is copied because the record stays with the call. Without data the optional stays
    // empty, which RemoteThingPicture can tell apart from an empty file.
    if (const auto* pData = call.record.Get<std::vector<uint8_t>>()) file = *pData;
    return pSpaces->RemoteThingPicture(pThing, std::move(file));
}

// The place record is taken before the owner is checked, so it is freed even when there is nobody
// to move.
int64_t OnOwnerTeleport(CFrameCall& call) {
    std::unique_ptr<COwnerPlaceRecord> pPlace = call.record.Take<COwnerPlaceRecord>();
    if (!OwnerActor() || !pPlace) return 0;
    OwnerTeleportTo(pPlace->fX, pPlace->fZ, 0.0f, pPlace->fHeading);
    return 1;
}

// Shared by RemoteThing and RemoteThingQuiet; the flag chooses between adding the thing and
// replacing one.
int64_t OnRemoteThing(CFrameCall& call, bool bQuiet) {
    const RemoteThingRecord* pThing = call.record.Get<RemoteThingRecord>();
    CSpaceMan* pSpaces = TheSpaceMan();
    if (!pThing || !pSpaces) return 0;
    // A refreshed announcement takes the place of the thing of its identity.
    return bQuiet ? pSpaces->ReplaceRemoteThing(*pThing) : pSpaces->AddRemoteThing(*pThing, true);
}

// Puts the first thing on the second, both looked up by name in the current space. The kinds are
// checked before the search: 101 with 100 or 101 with 101 passes, while 100 with 101 answers 0.
int64_t OnThingPair(CFrameCall& call) {
    const CThingPairRecord* pPair = call.record.Get<CThingPairRecord>();
    CSpaceMan* pSpaces = TheSpaceMan();
    if (!pPair || !pSpaces || pPair->nFirstKind != 101) return 0;
    if (pPair->nSecondKind != 100 && pPair->nSecondKind != 101) return 0;
    CThing* pFirst = pSpaces->FindThing(CurrentSpaceRecord(), FieldText(pPair->szFirst));
    CThing* pSecond = pSpaces->FindThing(CurrentSpaceRecord(), FieldText(pPair->szSecond));
    if (!pFirst || !pSecond) return 0;
    return pFirst->TakeOnTop(pSecond);
}

// A message without a socket record passes null on to RefreshOwnerIA.
int64_t OnRefreshOwnAddress(CFrameCall& call) {
    RefreshOwnerIA(call.record.Get<platform::CSocket>());
    return 0;
}

// Answers 1 in all cases, even without a visitor or a space manager, so the result does not tell
// whether anyone was dismissed.
int64_t OnDismissVisitor(CFrameCall& call) {
    CDismissRequest* pRequest = call.record.Get<CDismissRequest>();
    if (!pRequest || !pRequest->pVisitor) return 1;
    if (CSpaceMan* pSpaces = TheSpaceMan()) {
        CDismissReason reason;
        // The request holds its reason as either a number or a text; the kind is kept when it is
        // copied into the CDismissReason.
        if (const int32_t* pNumber = std::get_if<int32_t>(&pRequest->reason))
            reason = *pNumber;
        else
            reason = std::get<std::string>(pRequest->reason);
        pSpaces->DismissVisitor(pRequest->pVisitor, reason);
    }
    return 1;
}

int64_t OnUnknownVisitor(CFrameCall& call) {
    const uint32_t dw = uint32_t(call.wParam);  // network order: the first byte first
    // Reading the bytes in memory order gives the dotted form whatever the machine's byte order.
    // Four parts of three digits and three dots make 15 characters, which with the terminator
    // exactly fill szDotted.
    const auto* pb = reinterpret_cast<const uint8_t*>(&dw);
    char szDotted[16];
    snprintf(szDotted, sizeof(szDotted), "%u.%u.%u.%u", pb[0], pb[1], pb[2], pb[3]);
    char szLine[40];
    snprintf(szLine, sizeof(szLine), "F UV %s\n", szDotted);
    DebugLogText(szLine);
    ProblemDlg(kUnknownVisitorProblem, szDotted, nullptr, "UnknownVisNoWarn");
    return 0;
}

// The sound depends on the sound switch, but the answer does not: it tells whether the scene has a
// room.
int64_t OnEntryBeep(CFrameCall&) {
    if (SoundPort()->SoundSwitch()) SoundPort()->PlaySlotSound(kEntrySoundSlot, false, nullptr);
    CScene* pScene = TheScene();
    return pScene && pScene->Room() ? 1 : 0;
}

// The sign of wParam chooses the mode. A positive value hands the text to ExecStringOnThread and
// returns what that gives; zero or a negative value runs it here and returns the script's result
// as an integer, or 0 when the run fails.
int64_t OnExecString(CFrameCall& call) {
    if (call.wParam > 0) {
        const std::string& strText = CallText(call);
        return ExecStringOnThread(strText.data(), uint32_t(strText.size()));
    }
    // A negative mode hands the text over: it goes with the record after the run.
    std::unique_ptr<std::string> pOwned;
    if (call.wParam < 0) pOwned = call.record.Take<std::string>();
    // If a negative mode came without a string record, pOwned is null and the text is found as in
    // the other modes. pOwned must stay in scope until the run ends, since strText may refer to
    // it.
    const std::string& strText = pOwned ? *pOwned : CallText(call);
    CPoly result;
    if (!ExecString(strText.data(), uint32_t(strText.size()), result)) return 0;
    return result.AsInt();
}

// Passes the message's two parameters to the script's hook routine, each cut to 32 bits. No hook
// means 0. An exception from the routine is logged and stopped here, so it does not reach the
// message's sender.
int64_t OnHookMsg(CFrameCall& call) {
    const uint32_t nRoutine = VhHookRoutine(EVhHook::Msg);
    if (nRoutine == 0) return 0;
    try {
        const CPoly args[2] = {CPoly::Int(int32_t(call.wParam)),
                               CPoly::Pointer(uint32_t(call.lParam), 0)};
        CPoly result;
        return SimCallFunction(nRoutine, result, 2, args, CurrentRuntimeThread());
    } catch (...) {
        DebugLogText("C CMainFrame::OnHookMsg\n");
        return 0;
    }
}

int64_t OnImportSourceAtom(CFrameCall& call) {
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (pStore && !call.strText.empty()) pStore->ImportSourceFile(call.strText, false, true, false);
    return 0;
}

// Another program of the user hands a room description in: imported into the agency with its
// shadow maps, the current room left alone. Only a path the program may read is opened.
int64_t OnImportContentAtom(CFrameCall& call) {
    if (call.strText.empty()) return 0;
    std::optional<std::filesystem::path> path = ResolveAllowedPath(call.strText);
    if (!path) {
        DebugLogF("ImportContent refused %s\n", call.strText.c_str());
        return 0;
    }
    ProcessRoomDescriptionFile(path->string(), {}, true, false);
    return 0;
}

// The routine's name is turned into an atom on the first call and kept for later ones.
int64_t OnProvideEntityComment(CFrameCall&) {
    static const uint32_t s_nAtom = Symbols.Add("ProvideEntityComment");
    StartFunctionThread(s_nAtom);
    return 0;
}

int64_t OnFurnitureChanged(CFrameCall&) {
    static const uint32_t s_nAtom = Symbols.Add("__FurnitureChanged");
    // Lives until the function returns, so the wait cursor covers the whole script call, whose
    // result is dropped.
    CWaitCursor wait;
    CPoly result;
    SimCallFunction(s_nAtom, result, 0, nullptr, CurrentRuntimeThread());
    return 0;
}

int64_t OnInfoText(CFrameCall& call) {
    const std::string& strKey = call.strText;
    // An empty text becomes a null key, so the dialog is not given an empty one.
    InfoDlg(int32_t(call.wParam), nullptr, nullptr, strKey.empty() ? nullptr : strKey.c_str());
    return 0;
}

int64_t OnLocVis(CFrameCall&) {
    ShowMessageBox("CMainFrame::OnLocVis", nullptr, 0);
    return 1;
}

// The record is taken over because pBox points into it: its strings must stay alive until
// ShowMessageBox returns.
int64_t OnPeerMessageBox(CFrameCall& call) {
    std::unique_ptr<PeerRecord> pRecord = call.record.Take<PeerRecord>();
    const PeerMessageBoxRecord* pBox =
        pRecord ? std::get_if<PeerMessageBoxRecord>(pRecord.get()) : nullptr;
    // Without a user interface nobody would answer the box.
    if (!pBox || ZombieMode) return 0;
    ShowMessageBox(pBox->strText.c_str(), pBox->strCaption.c_str(), PeerBoxStyle(pBox->nStyle));
    return 1;
}

// A peer's warning about a package this client lacks: shown unless the routine that only the
// package has is here already.
bool SourceHasFunction(const std::string& strName) {
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore || strName.empty()) return false;
    // Looks the name up without adding it, so a name sent by a peer does not become a new symbol.
    // An unknown name gives 0 and cannot be in the function list.
    const uint32_t nAtom = Symbols.Find(strName.c_str());
    if (nAtom == 0) return false;
    const std::vector<uint16_t> functions = pStore->ListOf(kSourceFunction);
    return std::find(functions.begin(), functions.end(), uint16_t(nAtom)) != functions.end();
}

int64_t OnPeerWarning(CFrameCall& call) {
    std::unique_ptr<PeerRecord> pRecord = call.record.Take<PeerRecord>();
    const PackCheckRecord* pCheck =
        pRecord ? std::get_if<PackCheckRecord>(pRecord.get()) : nullptr;
    // texts[0] names the routine to look for; the other two are the dialog's texts. An empty
    // routine name counts as not found, so the warning is shown.
    if (!pCheck || SourceHasFunction(pCheck->texts[0])) return 0;
    WindowsPort()->WarningDlg(pCheck->texts[1], pCheck->texts[2]);
    return 0;
}

// Opens the posture or face editor through the installed runner, or a text file in the chosen
// program. The name is taken first, so it is freed on whichever path does not use it. The runner
// may be given a null name; the text editor is not started without one.
int64_t OnOpenEditor(CFrameCall& call) {
    std::unique_ptr<std::string> pName = call.record.Take<std::string>();
    if (call.wParam == kEditorPosture || call.wParam == kEditorFace) {
        PoseEditorRunner fnRun;
        {
            std::lock_guard guard(g_editorLock);
            fnRun = g_fnPoseEditor;
        }
        // The editor runs modally: no lock is held meanwhile.
        if (fnRun) fnRun(int32_t(call.wParam), std::move(pName));
        return 0;
    }
    if (!pName) return 0;
    if (call.wParam == kEditorText) {
        std::string strEditor;
        {
            std::lock_guard guard(g_editorLock);
            strEditor = g_strTextEditor;
        }
        // The name is one argument, whatever it holds.
        if (platform::StartProgram({strEditor, *pName}) != 0) DebugLogText("W OpenEditor\n");
    }
    return 0;
}

// A nonzero wParam stores lParam before the value is read back. After a call with 1 and 5, a call
// with wParam 0 answers 5 and changes nothing.
int64_t OnFrameValue(CFrameCall& call) {
    if (call.wParam != 0) g_nFrameValue = call.lParam;
    return g_nFrameValue;
}

// Does nothing while the rooms frame does not exist.
int64_t OnRoomsChanged(CFrameCall&) {
    if (RoomsFrameExists()) UpdateRoomsEntries(kRoomsRebuild, nullptr);
    return 0;
}

// The puppet's actor as its own handle: the actor frees it when the puppet master lets the
// actor go, so an answer kept too long is refused by the handle table, never followed.
int64_t OnFindPuppetActor(CFrameCall& call) {
    CActor* pPuppet = FindPuppetActor(uint32_t(call.lParam));
    // A puppet whose own value does not carry the pointer tag has no handle to give, and is
    // answered like an address without a puppet.
    if (!pPuppet || pPuppet->SelfValue().Tag() != kPolyPointer) return 0;
    return int64_t(pPuppet->SelfValue().Word());
}

// Taking the record and dropping the result frees it at the end of the statement; that is this
// message's whole purpose.
int64_t OnFreeTextRecord(CFrameCall& call) {
    call.record.Take<CTwoTextsRecord>();
    return 0;
}

struct CRowHandler {
    EFrameMsg nMessage;
    CFrameMessages::Handler handler;
};

// The one list of messages served here. Registering and unregistering both go through it, so a row
// added here is also cleared again. The small answer helper makes a handler that does no work and
// returns a fixed number.
std::vector<CRowHandler> Handlers() {
    auto answer = [](int64_t nResult) {
        return [nResult](CFrameCall&) { return nResult; };
    };
    return {
        {EFrameMsg::RedrawScene, OnRedrawScene},
        {EFrameMsg::HostLookupDone, answer(0)},
        {EFrameMsg::SceneNotice, answer(0)},
        {EFrameMsg::SelectCamera, OnSelectCamera},
        {EFrameMsg::OptimalCamera, OnOptimalCamera},
        {EFrameMsg::EnterSpacePath, OnEnterSpacePath},
        {EFrameMsg::EnterSpaceGUID, OnEnterSpaceGUID},
        {EFrameMsg::EnterLastLocation, OnEnterLastLocation},
        {EFrameMsg::ResCacheNotice, OnResCacheNotice},
        {EFrameMsg::OwnerTeleport, OnOwnerTeleport},
        {EFrameMsg::PeerCreationInfo, OnPeerCreationInfo},
        {EFrameMsg::StoreOwnerSoul, OnStoreOwnerSoul},
        {EFrameMsg::NameOfAddress, OnNameOfAddress},
        {EFrameMsg::RemoteThingPicture, OnRemoteThingPicture},
        {EFrameMsg::RemoteThing, [](CFrameCall& call) { return OnRemoteThing(call, false); }},
        {EFrameMsg::RemoteThingQuiet, [](CFrameCall& call) { return OnRemoteThing(call, true); }},
        {EFrameMsg::ThingPair, OnThingPair},
        {EFrameMsg::RefreshOwnAddress, OnRefreshOwnAddress},
        {EFrameMsg::PorterAccept, [](CFrameCall&) { return int64_t(PorterThd()); }},
        {EFrameMsg::DismissVisitor, OnDismissVisitor},
        {EFrameMsg::UnknownVisitor, OnUnknownVisitor},
        {EFrameMsg::EntryBeep, OnEntryBeep},
        {EFrameMsg::RemotePing, answer(0)},
        {EFrameMsg::ExecString, OnExecString},
        {EFrameMsg::ImportSourceAtom, OnImportSourceAtom},
        {EFrameMsg::ImportContentAtom, OnImportContentAtom},
        {EFrameMsg::HookMsg, OnHookMsg},
        {EFrameMsg::ProvideEntityComment, OnProvideEntityComment},
        {EFrameMsg::FurnitureChanged, OnFurnitureChanged},
        {EFrameMsg::InfoText, OnInfoText},
        {EFrameMsg::LocVis, OnLocVis},
        {EFrameMsg::PeerMessageBox, OnPeerMessageBox},
        {EFrameMsg::PeerWarning, OnPeerWarning},
        {EFrameMsg::OpenEditor, OnOpenEditor},
        {EFrameMsg::FrameValue, OnFrameValue},
        {EFrameMsg::FreeTextRecord, OnFreeTextRecord},
        {EFrameMsg::RoomsChanged, OnRoomsChanged},
        {EFrameMsg::FindPuppetActor, OnFindPuppetActor},
        {EFrameMsg::Nothing497, answer(0)},
        {EFrameMsg::Nothing4AD, answer(0)},
        {EFrameMsg::Nothing4BF, answer(0)},
        {EFrameMsg::Nothing4C1, answer(0)},
        {EFrameMsg::Nothing4D5, answer(0)},
        {EFrameMsg::Nothing4DD, answer(0)},
        {EFrameMsg::Nothing4E1, answer(0)},
        {EFrameMsg::Nothing4E9, answer(1)},
        {EFrameMsg::Nothing4EB, answer(1)},
    };
}

}  // namespace

// Keeps the low byte, so a peer can choose buttons and an icon but no other style bits: 0x00040034
// becomes 0x34.
uint32_t PeerBoxStyle(uint32_t nStyle) { return nStyle & (kBoxButtonBits | kBoxIconBits); }

// Takes effect at the next text editor request. Until it is called, the platform's open helper is
// used.
void SetTextEditorProgram(std::string strProgram) {
    std::lock_guard guard(g_editorLock);
    g_strTextEditor = std::move(strProgram);
}

// With an empty runner, requests for the posture and face editors do nothing and still answer 0.
void SetPoseEditorRunner(PoseEditorRunner fnRun) {
    std::lock_guard guard(g_editorLock);
    g_fnPoseEditor = std::move(fnRun);
}

// The handlers are moved out of the temporary list, which the loop keeps alive until it ends.
void RegisterFrameHandlers(CFrameMessages& messages) {
    for (CRowHandler& row : Handlers()) messages.Register(row.nMessage, std::move(row.handler));
}

// Builds the list again just for its message numbers and registers a null handler for each. This
// clears the row whoever filled it, so a handler set later for one of these messages goes too.
void UnregisterFrameHandlers(CFrameMessages& messages) {
    for (const CRowHandler& row : Handlers()) messages.Register(row.nMessage, nullptr);
}
