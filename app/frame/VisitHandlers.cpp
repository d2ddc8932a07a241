/*
 * Handles the main frame's messages about visits: arriving and lost peers, socket read notices,
 * admission, questions, file offers and uploads. A handler takes its data from the record or
 * parameters in CFrameCall, finds the connection through the space manager or the actor through
 * the puppet table, and then acts on the scene, the script hooks, the log or the peers. Frames are
 * mostly built in one shared send buffer and sent at once. The two handlers that ask through
 * Confirm look the actor up again afterwards. RegisterVisitHandlers connects the handler table to
 * the frame's messages, and RoomGo is the way into another user's house.
 */
#include "app/frame/VisitHandlers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <mutex>
#include <span>
#include <system_error>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorFile.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorWindowHooks.h"
#include "actors/world/HouseHandlers.h"
#include "actors/world/InfoCard.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/Servant.h"
#include "app/chat/AdmitVisitorDlg.h"
#include "app/frame/FrameAddress.h"
#include "app/frame/FrameHandlers.h"
#include "app/frame/FrameShellPort.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MainFrameHandlers.h"
#include "base/errors/AppException.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "base/ports/PeerRecords.h"
#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "base/text/ResourceFormat.h"
#include "net/InVisitXfer.h"
#include "net/MGBuild.h"
#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "net/VisSock.h"
#include "net/coop/CoopMessages.h"
#include "net/coop/CoopSession.h"
#include "net/wire/PeerWire.h"
#include "net/xfer/XferMan.h"
#include "platform/files/Path.h"
#include "platform/net/Socket.h"
#include "platform/text/Text1252.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimMachine.h"
#include "spaces/HouseWnd.h"
#include "spaces/QfSpace.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/User.h"
#include "spaces/vhcall/VhHooks.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace fs = std::filesystem;

namespace {

// Texts and problems.
constexpr uint32_t kStrVisitorEntered = 822;
constexpr uint32_t kStrVisitorReturned = 823;
constexpr uint32_t kStrPeerLeft = 803;
constexpr uint32_t kStrInteractionQuestion = 774;
constexpr uint32_t kStrFileOffer = 900;
constexpr uint32_t kStrMissingActor = 1207;
constexpr int32_t kProblemSpaceFull = 1009;
constexpr int32_t kProblemEntryFailed = 1015;

// The log view's kinds: a visitor's arrival, a notice.
constexpr int32_t kLogKindArrival = 11;
constexpr int32_t kLogKindNotice = kFrameTextKind;

// The buffers the original built these frames in.
constexpr size_t kLeaveBuffer = 256;
constexpr size_t kRelayBuffer = 512;
constexpr size_t kInteractionTextMax = 256;
constexpr size_t kReceivedPathMax = 260;
// A nested read notice drains its socket through a buffer of this size.
constexpr size_t kDrainBuffer = 32000;

// The re-entry counters of the two read notices (main thread).
int32_t g_nVisitorReads = 0;
// Stays at 0 or 1, like the counter above: a handler that finds its counter nonzero leaves before
// the increment.
int32_t g_nHostReads = 0;

// Held only to read, copy or replace the two values below. The runner is copied out and called
// after the lock is released, so it may itself call the functions here that take this lock.
std::mutex g_lock;
std::string g_strLastVisited;         // guarded by g_lock
MissingActorRunner g_fnMissingActor;  // guarded by g_lock

// The shared pointer keeps the log alive until the write is done; when there is no network log the
// line is dropped.
template <typename... Args>
void NetLine(const char* pszFormat, Args... args) {
    if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->WriteF(pszFormat, args...);
}

// ---- small helpers ----

CPoly VisSockValue(const CVisSockBase& sock) { return CPoly::Pointer(sock.Handle(), kAtomVissock); }

// A text as a new script string of the calling thread, rooted while the routines run.
CPolyRoot ScriptText(const std::string& strText) {
    // Callers keep the returned root in a local variable until the routine has returned, because
    // the value handed to the routine is only protected through it.
    RuntimeThread& thread = CurrentRuntimeThread();
    return CPolyRoot(thread, sim::NewStringCopy(thread, strText.data(), uint32_t(strText.size())));
}

// The routine's call with the arguments; false when nothing ran.
bool CallRoutine(uint32_t nRoutine, const std::vector<CPoly>& args) {
    // Zero stands for a hook with no routine set. The routine's own result is dropped; callers
    // learn only whether it ran.
    if (nRoutine == 0) return false;
    CPoly result;
    return SimCallFunction(nRoutine, result, uint32_t(args.size()), args.data(),
                           CurrentRuntimeThread()) != 0;
}

// The text on the view's message line and, when the log view exists, in the log.
void ShowNotice(const std::string& strText, int32_t nKind) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    pShell->SetViewMessage(strText, kFrameTextColour);
    if (pShell->LogViewWindow() != 0) pShell->LogViewAddLines(strText, nKind);
}

// A frame the main thread built: to the host while visiting, else to the current space's
// visitors.
void SendToPeers(const uint8_t* pFrame, size_t nLength) {
    // The two routes exclude each other: a visitor never sends to its own space's visitors from
    // here. With neither a visit nor a space manager the frame is dropped without a sign to the
    // caller.
    if (PeerPort()->Visiting()) {
        PeerPort()->VisSockSendMsg(pFrame, nLength);
        return;
    }
    if (CSpaceMan* pMan = TheSpaceMan())
        pMan->SendToSpaceVisitors(pFrame, nLength, nullptr, CurrentSpaceRecord());
}

// The shared send buffer, or none before the network's start.
std::span<uint8_t> SendBuffer() {
    // Callers test for the empty span before they build. As there is one buffer for all, a frame
    // must be sent before anything else builds its own, so the callers here fetch the buffer after
    // any modal card and send right after CreateMGBuf.
    uint8_t* pBuf = SharedMGBuffer();
    return pBuf ? std::span<uint8_t>(pBuf, kSharedMGCapacity) : std::span<uint8_t>();
}

// While the owner is alone and not visiting, visitors' requests are ignored.
bool OwnerSolo() { return NoVisitorsFlag() && !PeerPort()->Visiting(); }

// The visit connection of a puppet's actor; null for none.
std::shared_ptr<CVisSock> PuppetPeer(const CActor* pActor) {
    // Three things give null: no actor, an actor that holds no puppet slot, and an entry whose
    // connection is already gone, as the entry keeps only a weak reference. The shared pointer
    // returned keeps the connection alive for the caller.
    const int32_t nSlot = pActor ? PuppetSlotOf(pActor) : -1;
    PuppetEntry* pEntry = nSlot >= 0 ? PuppetEntryAt(nSlot) : nullptr;
    return pEntry ? pEntry->peer.lock() : nullptr;
}

// ---- a visitor arrives (0x49D) ----

// The earlier connection of the address in the space, when the visitor came back before its
// loss was noticed.
std::shared_ptr<CVisSockBase> EarlierVisitor(CSpaceRecord* pSpace, uint32_t dwPeer) {
    for (const std::shared_ptr<CVisSockBase>& pSock : pSpace->VisitorSnapshot())
        if (pSock && pSock->m_dwIPAddr == dwPeer) return pSock;
    return nullptr;
}

// Step 4: the earlier connection replaced, or the arrival announced; the log line.
void AnnounceArrival(CSpaceMan& man, CSpaceRecord* pSpace, const CVisitorArrival& arrival) {
    std::string strText;
    if (std::shared_ptr<CVisSockBase> pOld = pSpace ? EarlierVisitor(pSpace, arrival.dwPeer)
                                                    : nullptr) {
        // The puppet goes first, while its slot can still be read from the old connection.
        if (pOld->m_nPuppet >= 0) DismissPuppet(pOld->m_nPuppet);
        man.RemoveVisitor(pSpace, arrival.dwPeer, -1);
        // Drops this function's own reference, so that the old connection can be destroyed before
        // the space is closed, unless something else still holds it.
        pOld.reset();
        man.CloseSpace(pSpace, false);
        strText = FormatResourceTexts(kStrVisitorReturned, "%s", {arrival.strNickName});
    } else {
        const std::string strSpace = pSpace ? pSpace->GetRegName() : std::string();
        strText = FormatResourceTexts(kStrVisitorEntered, "%s %s", {arrival.strNickName, strSpace});
    }
    std::shared_ptr<IShellPort> pShell = ShellPort();
    if (pShell->LogViewWindow() != 0) pShell->LogViewAddLines(strText, kLogKindArrival);
}

// Step 7: the puppet while the owner is in the space; else the host's absence told.
void MakePuppet(CVisSock& sock, bool bOwnerPresent) {
    // The value -1 marks a visitor without a puppet. CallEnterHook later relies on it and passes
    // the nickname in place of an actor.
    if (!bOwnerPresent) {
        sock.m_nPuppet = -1;
        if (CActorDesc* pDesc = sock.Desc(); pDesc && (pDesc->m_dwFlags & kActorDescFileBased))
            AD::CGD2(*pDesc);
        sock.ShowPeerCreationInfo();
        return;
    }
    // The solo flag must be off while the puppet is made, so it is cleared first and its earlier
    // value is put back only when CreatePuppet gives a negative result. After a success it stays
    // off, which also lets OwnerSolo pass the visitors' later requests.
    const bool bSolo = NoVisitorsFlag();
    SetNoVisitorsFlag(false);
    // The puppet reports its own failure (problem 791).
    if (sock.CreatePuppet() < 0) SetNoVisitorsFlag(bSolo);
}

// Sends the space's stored light to one visitor. Nothing is sent before the shared buffer exists
// or when the frame cannot be built, which CreateMGBuf reports with a length that is not positive.
void SendLighting(CVisSock& sock, const CSpaceRecord& space) {
    std::span<uint8_t> buf = SendBuffer();
    if (buf.empty()) return;
    const wire::CLighting lighting{
        .nAmbient = space.m_lightValues[0],
        .nDiffuse = space.m_lightValues[1],
        .nFlags = space.m_lightValues[2],
        .vDirection = CVector{space.m_light[0], space.m_light[1], space.m_light[2]}};
    const int nLength = CreateMGBuf(buf, wire::MG_LIGHTING, lighting);
    if (nLength > 0) sock.SendMsg(buf.data(), size_t(nLength));
}

// Sends the same kind of frame as OnPeerLost does for a departure, but without writing a peer's
// address into it. The local buffer makes it independent of the shared one.
void SendOwnerAbsent(CVisSock& sock) {
    std::array<uint8_t, kLeaveBuffer> buf{};
    const int nLength = CreateMGBuf(buf, wire::MG_RACTORLEAVE, CMgNoFields{});
    if (nLength > 0) sock.SendMsg(buf.data(), size_t(nLength));
}

// The routine gets two arguments, and the first has two forms: the puppet's actor, or the nickname
// as a string when there is no puppet. The second is the space's handle, 0 when the visitor has no
// valid space.
void CallEnterHook(CVisSock& sock, const CSpaceRecord* pSpace) {
    const uint32_t nRoutine = VhHookRoutine(EVhHook::VisEnter);
    if (nRoutine == 0) return;
    const CPoly space = CPoly::Int(pSpace ? pSpace->Handle() : 0);
    CActor* pPuppet = sock.m_nPuppet >= 0 && PuppetEntryAt(sock.m_nPuppet)
                          ? PuppetEntryAt(sock.m_nPuppet)->actor.get()
                          : nullptr;
    if (pPuppet) {
        CallRoutine(nRoutine, {pPuppet->SelfValue(), space});
        return;
    }
    CPolyRoot name = ScriptText(sock.m_strNickName);
    CallRoutine(nRoutine, {name.Value(), space});
}

// Turns an accepted connection into a registered visitor. The order matters: AnnounceArrival
// removes an earlier connection by its address, so it must run before the new one, which has the
// same address, is added. Hooks and house handlers run once the connection is registered and its
// puppet decided.
int64_t OnVisArrived(CFrameCall& call) {
    std::unique_ptr<CVisitorArrival> pArrival = call.record.Take<CVisitorArrival>();
    CSpaceMan* pMan = TheSpaceMan();
    if (!pArrival || !pMan) return 0;
    try {
        if (RegGetString("Settings", "RestoreOnVisitor", "1") == "1")
            if (CMainFrame* pFrame = CMainFrame::Get(); pFrame && pFrame->Window().IsMinimized())
                pFrame->Window().RestoreFrame();
        // The new connection's socket is used to refresh the own address, so this has to happen
        // before the socket is moved into Attach below.
        if (OwnAddress() == LoopbackAddress()) {
            NetLine("OnVisArrived: g_ia still loopback!\n");
            RefreshOwnerIA(&pArrival->sock);
        }
        CSpaceRecord* pSpace = pArrival->pSpace ? pArrival->pSpace : CurrentSpaceRecord();
        // An arrival with an invalid space is still handled, but with null: no earlier connection
        // is looked for, the log line has an empty space name, the enter hook gets 0 and no
        // lighting is sent.
        if (!IsValidSpace(pSpace)) pSpace = nullptr;
        AnnounceArrival(*pMan, pSpace, *pArrival);

        std::shared_ptr<CVisSock> pSock = CVisSock::NewHostSide(pSpace, pArrival->nTransferPort);
        CActorDescRef pDesc;
        if (pArrival->pDesc) {
            // The socket holds a reference of its own; the record's goes with the record.
            pArrival->pDesc->AddRef();
            pDesc = CActorDescRef::Adopt(pArrival->pDesc.get());
        }
        pSock->Attach(std::move(pArrival->sock), pArrival->dwPeer, pArrival->strNickName,
                      std::move(pDesc));
        pSock->m_strHouseName = pArrival->strHouse.substr(0, kVisSockHouseMax);

        // Read before the visitor is added, and used twice below: it decides whether a puppet is
        // made and whether the visitor is told that the owner is away.
        bool bOwnerPresent = false;
        int32_t nReservations = 0;
        pMan->GetNrVisitor(pSpace, bOwnerPresent, nReservations, false);
        pMan->AddVisitor(pSpace, pSock);
        pMan->SpUnRes(pSpace);
        MakePuppet(*pSock, bOwnerPresent);
        pArrival.reset();

        if (!bOwnerPresent) SendOwnerAbsent(*pSock);
        pSock->ResetReceiver();
        // Read notices are switched on only now. OnVisSockS finds the connection by its socket
        // among the registered visitors, and the receiver must start from a clean state, so both
        // the registration and the reset come first.
        pSock->SelectReadNotices(kMsgHostReadNotice);
        CallEnterHook(*pSock, pSpace);
        CallHouseHandlers(HH_ENTRY, {VisSockValue(*pSock)});
        if (ActiveUser().m_nFlags & kUserRightCoop) ClearCoopCandidates(pSock.get());
        if (RoomsFrameExists()) UpdateRoomsEntries(kRoomsVisitors, nullptr);
        if (pSpace) SendLighting(*pSock, *pSpace);
    } catch (...) {
        ReportCurrentException();
        DebugLogText("C OnVisArrived\n");
    }
    return 0;
}

// ---- the read notices (0x49F, 0x4A1) ----

// A notice that comes while one is handled (a routed frame that pumps messages) empties the
// socket: its frames are lost, the framing resynchronises on the next magic.
void Drain(CVisSock& sock) {
    // Runs until Receive gives zero or less. This relies on a socket that returns at once when it
    // is empty, since the loop runs on the main thread.
    std::vector<uint8_t> drop(kDrainBuffer);
    while (sock.Socket().Receive(drop.data(), drop.size()) > 0) {}
}

// Reads from the host while this user is visiting. The local shared pointer keeps the connection
// alive even if a routed frame ends the visit and clears the one in SceneLocation, as the failure
// path of RoomGo does.
int64_t OnVisSock(CFrameCall&) {
    std::shared_ptr<CVisSock> pSock = SceneLocation().pVisSock;
    if (g_nVisitorReads != 0) {
        NetLine("Re-Entered CMainFrame::OnVisSock\n");
        if (pSock) Drain(*pSock);
        return 0;
    }
    ++g_nVisitorReads;
    try {
        if (pSock) pSock->OnReceive();
    } catch (...) {
        ReportCurrentException();
        DebugLogText("C RcvMsg 1\n");
        if (pSock) pSock->Desync(kDesyncVisitorNotice);
    }
    // Reached after an exception too, because the catch above swallows it. A counter left at 1
    // would make each later notice drain its socket instead of reading it.
    --g_nVisitorReads;
    return 0;
}

// Reads from a visitor of this house; wParam carries the socket. The lookup comes before the
// re-entry test because a nested notice may belong to another connection than the one being read,
// and it is that other one which has to be drained. pBase keeps the object alive for the raw
// pSock, even after RemoveVisitor.
int64_t OnVisSockS(CFrameCall& call) {
    CSpaceMan* pMan = TheSpaceMan();
    std::shared_ptr<CVisSockBase> pBase = pMan ? pMan->FindVisitorBySocket(call.wParam) : nullptr;
    CVisSock* pSock = pBase ? pBase->AsVisSock() : nullptr;
    if (g_nHostReads != 0) {
        NetLine("Re-Entered CMainFrame::OnVisSockS\n");
        if (pSock) Drain(*pSock);
        return 0;
    }
    if (!pSock) return 0;
    ++g_nHostReads;
    try {
        // A routing that ends the connection: the socket goes with its registration.
        if (pSock->OnReceive() != 0) pMan->RemoveVisitor(pBase->m_pSpace, pBase->m_dwIPAddr, -1);
    } catch (...) {
        ReportCurrentException();
        DebugLogText("throw in RcvMsg 2\n");
        pSock->Desync(kDesyncHostNotice);
    }
    --g_nHostReads;
    return 0;
}

// ---- a lost peer (0x4B9) ----

// The name of a lost peer: its description's nickname for a visitor of this house, else the
// visited house's name (the peer is the host).
std::string LostPeerName(CVisSockBase& sock) {
    // The space pointer tells the two cases apart: set for a visitor, null for the host. A visitor
    // whose description yields no name is called by the connection's nickname; without a visited
    // house the result is empty.
    if (sock.m_pSpace) {
        std::string strName = PeerPort()->VisitorNickName(&sock);
        return strName.empty() ? sock.m_strNickName : strName;
    }
    std::optional<CVisitedHouse> house = PeerPort()->VisitedHouse();
    return house ? house->m_strName : std::string();
}

// Clears up after a peer whose address comes in wParam. The puppet goes first and the scene is
// drawn without it; then come the notice, the removal, the message to the other visitors and the
// exit handlers. A peer with no registered connection gets only the puppet part.
int64_t OnPeerLost(CFrameCall& call) {
    const uint32_t dwPeer = uint32_t(call.wParam);
    const bool bPuppetLeft = PuppetLeave(dwPeer, false, false) == 1;
    if (bPuppetLeft)
        if (CScene* pScene = TheScene()) {
            SceneState().bBackgroundSaved = false;
            pScene->Render(0);
        }
    CSpaceMan* pMan = TheSpaceMan();
    std::shared_ptr<CVisSockBase> pSock = pMan ? pMan->FindVisitor(dwPeer) : nullptr;
    if (!pSock) return 0;
    CSpaceRecord* pSpace = pSock->m_pSpace ? pSock->m_pSpace : CurrentSpaceRecord();
    // Counted before the removal, so the lost peer is still included: a size of 2 means that one
    // other visitor has to be told, a size of 1 that nobody is left.
    const bool bOthers = pSpace && pSpace->VisitorSnapshot().size() > 1;
    // The notice is for a departure not shown yet: it is skipped when PuppetLeave has just removed
    // a puppet or when this address was the last one announced.
    if (!bPuppetLeft && dwPeer != LastAnnouncedDeparture()) {
        const std::string strName = LostPeerName(*pSock);
        ShowNotice(FormatResourceTexts(kStrPeerLeft, "%s", {strName}), kLogKindNotice);
        NotifyCoopVisitorLeft(strName, pSock->AsVisSock());
    }
    // Comes after the comparison above, which still needs the value; the result itself is not
    // used.
    TakeLastAnnouncedDeparture();
    // The handlers get the connection's value while it is still registered.
    const CPoly sockValue = VisSockValue(*pSock);
    // Removing the peer before the frame is sent keeps it out of the receivers. pSock still holds
    // the connection, so the object lives until the exit handlers have run.
    pMan->RemoveVisitor(pSpace, dwPeer, -1);
    pMan->CloseSpace(pSpace, false);
    if (bOthers) {
        std::array<uint8_t, kLeaveBuffer> buf{};
        const int nLength = CreateMGBuf(buf, wire::MG_RACTORLEAVE, CMgNoFields{});
        // The leaving peer is the sender the others hear of.
        if (nLength > 0 && wire::PutAddress(buf, 10, dwPeer))
            pMan->SendToSpaceVisitors(buf.data(), size_t(nLength), nullptr, pSpace);
    }
    CallHouseHandlers(HH_EXIT, {sockValue});
    return 0;
}

// ---- entering another user's house (0x509) ----

int64_t OnEnterRemoteGUID(CFrameCall& call) {
    // Gives 0 when offline or without a request, and 1 otherwise. An entry already under way is
    // not started again: bRemoteEntry marks it, and a second request is only logged.
    if (!ClientOnline()) return 0;
    const CSpaceRequest* pRequest = call.record.Get<CSpaceRequest>();
    if (!pRequest) return 0;
    if (SceneLocation().bRemoteEntry) {
        DebugLogText("RE OnEnterRemoteGUID\n");
        return 1;
    }
    RoomGo(pRequest->m_dwAddress, &pRequest->m_guid, kRoomGoEnter, pRequest->m_strUserName,
           pRequest->m_nPorterPort, pRequest->m_nTransferPort);
    return 1;
}

// ---- the owner's admission (0x50F) ----

int64_t OnAdmissionQuestion(CFrameCall& call) {
    // The answer has three forms: 1 admits, 0 refuses without words, and kAdmitRefusedWithText
    // refuses with the owner's text in strAnswerText. An unknown space is refused.
    const CAdmissionQuestion* pQuestion = call.record.Get<CAdmissionQuestion>();
    if (!pQuestion) return 0;
    const std::optional<CSpaceKeyRecord> key = ReadSpaceKey(pQuestion->guid);
    if (!key) return 0;
    // The owner is asked only when the space has kSpaceAskOwner, even if it is marked closed as
    // well. Without that flag no dialog appears and the closed flag alone decides: closed gives 0,
    // open gives 1.
    if (!(key->m_nFlags & kSpaceAskOwner)) return (key->m_nFlags & kSpaceClosed) ? 0 : 1;
    CAdmitVisitorDlg dlg;
    dlg.m_strSpaceName = key->m_strName.substr(0, kSpaceNameMax);
    dlg.m_strVisitorName = pQuestion->strNickName;
    if (dlg.DoModal() == kDlgOK) return 1;
    if (dlg.m_strRefuseText.empty()) return 0;
    call.strAnswerText = dlg.m_strRefuseText.substr(0, kAdmitRefusalMax);
    return kAdmitRefusedWithText;
}

// Takes the record out of the call, so it is freed on return. The result is 1 even when there was
// nothing to close.
int64_t OnCloseSpace(CFrameCall& call) {
    std::unique_ptr<CCloseSpaceRecord> pClose = call.record.Take<CCloseSpaceRecord>();
    if (CSpaceMan* pMan = TheSpaceMan(); pMan && pClose) pMan->CloseSpace(pClose->pSpace, pClose->bOwner);
    return 1;
}

// ---- questions and answers ----

int Confirm(CActor* pActor, const std::string& strText) {
    return VisitorConfirm(pActor, strText, ActorWindowHooks().m_fnVisitorConfirm);
}

// Asks the owner whether a visitor's puppet may interact with the owner's actor. The interaction
// runs only if both actors still exist after the card, but the answer is sent in any case where a
// send buffer exists.
int64_t OnInteractRequest(CFrameCall& call) {
    std::unique_ptr<CInteractionRequest> pRequest = call.record.Take<CInteractionRequest>();
    if (!pRequest || OwnerSolo()) return 0;
    CActor* pRequester = FindPuppetActor(pRequest->dwRequester);
    if (!pRequester) return 0;
    const std::string strInteraction = Symbols.Text(pRequest->nInteraction);
    const std::string strShown = RegGetProductString("InterActionQ7", strInteraction, "???");
    std::string strText = FormatResourceTexts(kStrInteractionQuestion, "%s: %s?",
                                              {pRequester->GetName(), strShown});
    // Leaves at most 255 characters: a text of 300 is cut to 255, while one of exactly 255 is kept
    // whole.
    if (strText.size() >= kInteractionTextMax) strText.resize(kInteractionTextMax - 1);
    const int nAnswer = Confirm(pRequester, strText);
    // The card was modal: the requester may have left meanwhile.
    pRequester = FindPuppetActor(pRequest->dwRequester);
    if (CActor* pOwner = OwnerActor(); pOwner && pRequester)
        pOwner->InteractWith(pRequest->nInteraction, pRequester, nAnswer != 0);
    std::span<uint8_t> buf = SendBuffer();
    if (buf.empty()) return 0;
    const int nLength = CreateMGBuf(
        buf, wire::MG_CONFIRM,
        wire::CConfirm{.dwActor = pRequest->dwRequester, .nAnswer = nAnswer, .strInteraction = strInteraction});
    if (nLength > 0) SendToPeers(buf.data(), size_t(nLength));
    return 0;
}

int64_t OnCoopNotice(CFrameCall& call) {
    if (std::unique_ptr<CCoopInvitation> pInvitation = call.record.Take<CCoopInvitation>())
        AnswerCoopInvitation(*pInvitation);
    return 0;
}

// The peer's record, taken from the call; null for another kind.
template <class T>
std::optional<T> TakePeerRecord(CFrameCall& call) {
    // The record leaves the call before its kind is known. One of another kind is therefore
    // destroyed here and cannot be taken a second time.
    std::unique_ptr<PeerRecord> pRecord = call.record.Take<PeerRecord>();
    if (!pRecord) return std::nullopt;
    T* pTyped = std::get_if<T>(pRecord.get());
    if (!pTyped) return std::nullopt;
    return std::move(*pTyped);
}

// Shows a peer's question on a card. In ZombieMode the question counts as handled and nothing is
// shown, and the same goes for a missing show function; 0 is left for a missing record or an
// unknown asker.
int64_t OnQuestion(CFrameCall& call) {
    std::optional<PeerQuestionRecord> question = TakePeerRecord<PeerQuestionRecord>(call);
    if (!question) return 0;
    if (ZombieMode) return 1;
    // A question that names a servant comes from that servant, found by the atom of its name.
    // Otherwise the asker is the puppet that belongs to the sender's address.
    CActor* pAsker = question->servant
                         ? FindServantByAtom(Symbols.Add(question->servant->c_str()))
                         : FindPuppetActor(question->dwSender);
    if (!pAsker) {
        DebugLogText("Inv Act in OnQuestion\n");
        return 0;
    }
    CCardQuestion card;
    card.m_pAsker = pAsker;
    if (std::shared_ptr<CVisSock> pPeer = PuppetPeer(pAsker)) card.m_pConnection = pPeer.get();
    card.m_strQuestion = question->strFirst;
    card.m_strId = question->strSecond;
    card.m_nAnswerKind = question->nIndex;
    card.m_choices = question->choices;
    const auto fnShow = ActorWindowHooks().m_fnShowQuestion;
    if (!fnShow) return 1;
    try {
        fnShow(card);
    } catch (...) {
        ReportCurrentException();
        DebugLogText("C OnQuestion\n");
    }
    return 1;
}

// Passes an answer to the script routine named in strSecond. The first argument is the connection
// if its handle came along, else the sender's puppet, else nil. The second depends on the index:
// with 2 the routine gets (who, 2), with -1 and the text "later" it gets (who, "later").
int64_t OnAnswer(CFrameCall& call) {
    std::optional<PeerAnswerRecord> answer = TakePeerRecord<PeerAnswerRecord>(call);
    if (!answer || answer->strSecond.empty()) return 1;
    CPoly who = CPoly::Nil();
    if (answer->nVisSock != 0) {
        who = CPoly::Pointer(answer->nVisSock, kAtomVissock);
    } else if (CActor* pActor = FindPuppetActor(answer->dwSender)) {
        who = pActor->SelfValue();
    }
    const uint32_t nRoutine = Symbols.Add(answer->strSecond.c_str());
    if (answer->nIndex < 0) {
        CPolyRoot text = ScriptText(answer->strFirst);
        CallRoutine(nRoutine, {who, text.Value()});
    } else {
        CallRoutine(nRoutine, {who, CPoly::Int(answer->nIndex)});
    }
    return 1;
}

// Accepts its two values in either form, as a record or directly in wParam and lParam: the atom of
// the furniture handlers' argument and the connection's handle. A handle of 0 reaches the handlers
// as nil. The result is 0 when no handler is set.
int64_t OnFurnitureHandlers(CFrameCall& call) {
    const CUserMessageValues* pValues = call.record.Get<CUserMessageValues>();
    const uint32_t nAtom = pValues ? uint32_t(pValues->a) : uint32_t(call.wParam);
    const uint32_t nVisSock = pValues ? uint32_t(pValues->b) : uint32_t(call.lParam);
    if (HouseHandlerAtoms(HH_FURN_MOV).empty()) return 0;
    const CPoly sock = nVisSock ? CPoly::Pointer(nVisSock, kAtomVissock) : CPoly::Nil();
    CallHouseHandlers(HH_FURN_MOV, {sock, CPoly::Symbol(nAtom)});
    return 1;
}

// Both atoms may be 0, which gives an empty text. Two settings work independently: MissActNoMsg
// suppresses only the log line, while MissActNoWarn ends the handling before the runner and is the
// one case that returns 1.
int64_t OnMissingActor(CFrameCall& call) {
    const std::string strTemplate = call.wParam ? Symbols.Text(uint32_t(call.wParam)) : "";
    const std::string strOutfit = call.lParam ? Symbols.Text(uint32_t(call.lParam)) : "";
    std::shared_ptr<IShellPort> pShell = ShellPort();
    if (pShell->LogViewWindow() != 0 && RegGetString("HelpFlags", "MissActNoMsg", "0") != "1")
        pShell->LogViewAddLines(
            FormatResourceTexts(kStrMissingActor, "%s %s", {strTemplate, strOutfit}), kLogKindNotice);
    if (RegGetString("HelpFlags", "MissActNoWarn", "0") == "1") return 1;
    MissingActorRunner fnRun;
    {
        std::lock_guard guard(g_lock);
        fnRun = g_fnMissingActor;
    }
    if (fnRun) fnRun(strTemplate, strOutfit);
    return 0;
}

// ---- files ----

// A refused offer: MG_SENDFILE_RSP with the handle back to the sender.
void RefuseOffer(const FileOfferRecord& offer) {
    std::span<uint8_t> buf = SendBuffer();
    if (buf.empty()) return;
    // The offer's own handle and sender address go back in the frame, so that the sender can match
    // the refusal to its offer.
    const int nLength =
        CreateMGBuf(buf, wire::MG_SENDFILE_RSP,
                    wire::CSendFileRsp{uint32_t(offer.nHandle), 0, offer.dwSender});
    if (nLength > 0) SendToPeers(buf.data(), size_t(nLength));
}

// Asks the owner about an offered file and starts the transfer. The folder is worked out before
// the question because its path is part of the text shown. The result is 0 on every path; the
// sender learns of a refusal through RefuseOffer.
int64_t OnSendFileConf(CFrameCall& call) {
    std::optional<FileOfferRecord> offer = TakePeerRecord<FileOfferRecord>(call);
    if (!offer || OwnerSolo()) return 0;
    try {
        CActor* pActor = FindPuppetActor(offer->dwSender);
        if (!pActor) return 0;
        const std::string strSender = pActor->GetName();
        const std::string strFolder = GetReceivedFilePath(strSender, true);
        const std::string strText =
            FormatResourceTexts(kStrFileOffer, "%s %s %s", {strSender, offer->strName, strFolder});
        const bool bAccepted = Confirm(pActor, strText) != 0;
        const std::optional<std::string> name = ReceivedFileName(offer->strName);
        // An offer whose name cannot be used is refused even if the owner agreed; only that case
        // is logged.
        if (!bAccepted || !name) {
            if (bAccepted) DebugLogF("W OnSendFileConf name %s\n", offer->strName.c_str());
            RefuseOffer(*offer);
            return 0;
        }
        // Picks a free name, so a file received earlier is not overwritten: with a.txt present the
        // new one becomes "a (2).txt".
        const fs::path target = UniqueReceivedPath(platform::HostPath(strFolder), *name);
        // The card was modal: the sender may have left meanwhile.
        std::shared_ptr<CVisSock> pPeer = PuppetPeer(FindPuppetActor(offer->dwSender));
        const int32_t nPort = pPeer ? pPeer->m_nTransferPort : kDefaultTransferPort;
        StartHandleGetFile(strSender, offer->dwSender, offer->nHandle,
                           target.string().substr(0, kReceivedPathMax), nPort);
    } catch (...) {
        ReportCurrentException();
        DebugLogText("C CMainFrame::OnSendFileConf\n");
    }
    return 0;
}

// Reports a finished file along two separate ways: the hook routine gets the sender's puppet, the
// house handlers get the sender's connection. Either may be missing without stopping the other.
int64_t OnFileReceived(CFrameCall& call) {
    std::unique_ptr<COwnerReceivedRecord> pReceived = call.record.Take<COwnerReceivedRecord>();
    if (!pReceived) return 1;
    if (const uint32_t nRoutine = VhHookRoutine(EVhHook::OwnerReceived))
        if (CActor* pActor = FindPuppetActor(pReceived->dwSender)) {
            CPolyRoot path = ScriptText(pReceived->strPath);
            CallRoutine(nRoutine, {pActor->SelfValue(), path.Value()});
        }
    CSpaceMan* pMan = TheSpaceMan();
    if (std::shared_ptr<CVisSockBase> pSock = pMan ? pMan->FindVisitor(pReceived->dwSender) : nullptr) {
        CPolyRoot path = ScriptText(pReceived->strPath);
        CallHouseHandlers(HH_RCV_FILE, {VisSockValue(*pSock), path.Value()});
    }
    return 1;
}

// 0x533, 0x534: the visitor by its nickname, and only from the address its connection has.
int64_t OnVisReadWrite(CFrameCall& call, uint32_t nRight) {
    // Answers in two places, so the record is changed in place and not taken: the folder goes into
    // strFolder, the rights into the result. The result holds all rights found, not just the one
    // asked for. If a write is asked and only reading is allowed, the read right is returned but
    // the folder is empty.
    CXferAccessQuestion* pQuestion = call.record.Get<CXferAccessQuestion>();
    if (!pQuestion) return 0;
    try {
        pQuestion->strFolder.clear();
        CSpaceMan* pMan = TheSpaceMan();
        std::shared_ptr<CVisSockBase> pBase =
            pMan ? pMan->FindVisitorByName(pQuestion->strUser, pQuestion->dwPeer) : nullptr;
        CVisSock* pSock = pBase ? pBase->AsVisSock() : nullptr;
        if (!pSock || !IsValidVisSock(pSock) || pSock->m_dwIPAddr != pQuestion->dwPeer) return 0;
        uint32_t nRights = 0;
        try {
            pSock->GetSpaceInfo(pQuestion->strFolder, nRights);
        } catch (...) {
            ReportCurrentException();
            DebugLogF("C OnVisRW %s\n", pQuestion->strUser.c_str());
            pQuestion->strFolder.clear();
            return 0;
        }
        if (!(nRights & nRight)) pQuestion->strFolder.clear();
        return nRights;
    } catch (...) {
        ReportCurrentException();
        DebugLogText("C OVRW 1\n");
        pQuestion->strFolder.clear();
        return 0;
    }
}

// Turns a file that a visitor has uploaded into a thing in the visitor's space. Cases that do not
// concern it, such as an unknown user or a path outside the visitor's folder, return 1; the result
// 0 means that the space was not found or the thing could not be made.
int64_t OnVWOk(CFrameCall& call) {
    const CXferReceivedRecord* pReceived = call.record.Get<CXferReceivedRecord>();
    CSpaceMan* pMan = TheSpaceMan();
    if (!pReceived || !pMan) return 1;
    // Namesakes in other spaces are told apart by the connection's address.
    std::shared_ptr<CVisSockBase> pBase =
        pMan->FindVisitorByName(pReceived->strUser, pReceived->dwPeer);
    CVisSock* pSock = pBase ? pBase->AsVisSock() : nullptr;
    if (!pSock || pSock->m_dwIPAddr != pReceived->dwPeer) return 1;
    std::string strFolder;
    uint32_t nRights = 0;
    pSock->GetSpaceInfo(strFolder, nRights);
    if (strFolder.empty() || pReceived->strAlias.empty() ||
        !PathInsideFolder(pReceived->strPath, strFolder))
        return 1;
    const std::string strName = fs::path(pReceived->strPath).filename().string();
    CSpaceRecord* pSpace = pSock->GetSpace();
    if (!pSpace) {
        DebugLogF("NF Sp OnVWOk %d\n", pSock->m_pSpace ? int(pSock->m_pSpace->Handle()) : 0);
        return 0;
    }
    // While the owner is in this very space the thing must appear in the running scene and is
    // placed from the alias text. Otherwise it is only added to the space's record, with the same
    // alias.
    if (pSpace->m_bOwnerPresent && pSpace == CurrentSpaceRecord()) {
        CScene* pScene = TheScene();
        CThing* pThing =
            pScene ? dynamic_cast<CThing*>(pScene->AddFileThing(0, strName, nullptr)) : nullptr;
        if (!pThing) {
            DebugLogF("F OnVWOk %s\n", pReceived->strPath.c_str());
            return 0;
        }
        pThing->PlaceFromText(pReceived->strAlias);
        return 1;
    }
    pSpace->AddFileThing(strName, pReceived->strAlias);
    return 1;
}

// The space is returned inside the record. An unknown visitor gives a null space but still the
// result 1, so the caller has to check both; 0 stands for a missing record or an exception.
int64_t OnVisitorSpace(CFrameCall& call) {
    CVisitorSpaceQuestion* pQuestion = call.record.Get<CVisitorSpaceQuestion>();
    if (!pQuestion) return 0;
    try {
        CSpaceMan* pMan = TheSpaceMan();
        std::shared_ptr<CVisSockBase> pSock = pMan ? pMan->FindVisitorByName(pQuestion->strName) : nullptr;
        pQuestion->pSpace = pSock ? pSock->m_pSpace : nullptr;
        return 1;
    } catch (...) {
        ReportCurrentException();
        DebugLogText("C OSFN\n");
        return 0;
    }
}

// ---- relays ----

int64_t OnInVisitXfer(CFrameCall& call) {
    // Serves four messages of the table below. The handler does not look at which one came: the
    // post in the record determines what is sent.
    std::unique_ptr<CInVisitXferRecord> pRecord = call.record.Take<CInVisitXferRecord>();
    if (pRecord && pRecord->pSock) SendInVisitXferPost(*pRecord->pSock, pRecord->post);
    return 1;
}

// Gives 1 only if the frame was built and the connection accepted it for sending.
int64_t OnSendUrlOpen(CFrameCall& call) {
    std::optional<ThingUrlRecord> url = TakePeerRecord<ThingUrlRecord>(call);
    CSpaceMan* pMan = TheSpaceMan();
    if (!url || url->strUrl.empty() || !pMan) return 0;
    std::shared_ptr<CVisSockBase> pSock = pMan->FindVisitor(url->dwRequester);
    std::span<uint8_t> buf = SendBuffer();
    if (!pSock || buf.empty()) return 0;
    const int nLength = CreateMGBuf(buf, wire::MG_URLOPEN, wire::CUrlOpen{url->strUrl});
    return nLength > 0 && pSock->SendMsg(buf.data(), size_t(nLength)) ? 1 : 0;
}

struct CRowHandler {
    EFrameMsg nMessage;
    CFrameMessages::Handler handler;
};

// The one list of messages and handlers, used for both registering and unregistering, so a new
// message needs a row only here. Each call builds a fresh list, which lets the caller move the
// handlers out of it. The two lambdas bind the right that OnVisReadWrite has to check.
std::vector<CRowHandler> Handlers() {
    return {
        {EFrameMsg::VisArrived, OnVisArrived},
        {EFrameMsg::VisSock, OnVisSock},
        {EFrameMsg::VisSockS, OnVisSockS},
        {EFrameMsg::PeerLost, OnPeerLost},
        {EFrameMsg::EnterRemoteGUID, OnEnterRemoteGUID},
        {EFrameMsg::AdmissionQuestion, OnAdmissionQuestion},
        {EFrameMsg::CloseSpace, OnCloseSpace},
        {EFrameMsg::InteractRequest, OnInteractRequest},
        {EFrameMsg::CoopNotice, OnCoopNotice},
        {EFrameMsg::Question, OnQuestion},
        {EFrameMsg::Answer, OnAnswer},
        {EFrameMsg::FurnitureHandlers, OnFurnitureHandlers},
        {EFrameMsg::MissingActor, OnMissingActor},
        {EFrameMsg::SendFileConf, OnSendFileConf},
        {EFrameMsg::FileReceived, OnFileReceived},
        {EFrameMsg::VisRead, [](CFrameCall& call) { return OnVisReadWrite(call, kXferReadRight); }},
        {EFrameMsg::VisWrite, [](CFrameCall& call) { return OnVisReadWrite(call, kXferWriteRight); }},
        {EFrameMsg::VWOk, OnVWOk},
        {EFrameMsg::OSFN, OnVisitorSpace},
        {EFrameMsg::SendReqFileAck, OnInVisitXfer},
        {EFrameMsg::SendStartFileSend, OnInVisitXfer},
        {EFrameMsg::SendReqVisualsAck, OnInVisitXfer},
        {EFrameMsg::SendStartVisuals, OnInVisitXfer},
        {EFrameMsg::SendUrlOpen, OnSendUrlOpen},
    };
}

// 1252 upper case, for comparing names as the host's file system of the original did.
std::string Folded(std::string strName) {
    // The cast to uint8_t matters for letters above 0x7F, which are negative where char is signed.
    for (char& c : strName) c = char(platform::AnsiUpper(uint8_t(c)));
    return strName;
}

}  // namespace

// Switches the frame to the room view and enters the house at the address. Kinds from 0 up to, but
// not including, kRoomGoEnter end here without effect, while negative kinds go on. The user name
// is remembered before the entry is tried, so a failed attempt leaves it behind as well.
void RoomGo(uint32_t dwAddress, const platform::GUID* pGuid, int32_t nKind,
            const std::string& strUserName, int32_t nPorterPort, int32_t nTransferPort) {
    if (nKind >= 0 && nKind < kRoomGoEnter) return;
    if (nKind == kRoomGoFull) {
        ProblemDlg(kProblemSpaceFull);
        return;
    }
    if (!strUserName.empty()) SetLastVisitedUser(strUserName);
    if (CMainFrame* pFrame = CMainFrame::Get())
        pFrame->SetViewMode(kViewModeRoom);
    else
        SetMainViewMode(kViewModeRoom);
    // With no usable GUID given, the default entry is taken. Its constant text must parse, since
    // value() throws otherwise and this line lies outside the try block.
    const platform::GUID guid =
        pGuid && *pGuid != platform::GUID{} ? *pGuid
                                            : platform::GuidFromText(kDefaultEntryGuidText).value();
    // Without a name the last visited user's, else the last address typed.
    std::string strUser = strUserName.empty() ? LastVisitedUser() : strUserName;
    if (strUser.empty()) strUser = LastAddress();
    CScene* pScene = TheScene();
    if (!pScene) return;
    try {
        pScene->EnterRemoteGUID(strUser, dwAddress, nPorterPort, nTransferPort, guid, 0);
    } catch (...) {
        ReportCurrentException();
        const std::string strGuid = platform::GuidToText(guid);
        DebugLogF("C RoomGo %s %s %d\n", platform::AddressToDotted(dwAddress).c_str(),
                  strGuid.empty() ? "{bad guid}" : strGuid.c_str(), int(nKind));
        // The half-made visit is undone before the problem is shown. If bRemoteEntry stayed set,
        // OnEnterRemoteGUID would turn down each later request as a re-entry.
        CSceneLocation& loc = SceneLocation();
        loc.bVisiting = false;
        loc.bRemoteEntry = false;
        loc.pVisSock.reset();
        PeerPort()->MarkVisitEnded();
        ProblemDlg(kProblemEntryFailed);
        ShellPort()->EnableRoomMenus(true);
        ClearRoomsCurrent();
        // Runs last, on the cleared state, so that the user ends up in a place again after the
        // failed entry.
        pScene->EnterLastLocation(nullptr);
    }
}

// Returns a copy made under the lock, so the caller holds nothing that another thread could
// change.
std::string LastVisitedUser() {
    std::lock_guard guard(g_lock);
    return g_strLastVisited;
}

void SetLastVisitedUser(std::string strName) {
    std::lock_guard guard(g_lock);
    g_strLastVisited = std::move(strName);
}

// Keeps only what follows the last slash of either kind, whatever the system: "docs\a.txt" becomes
// "a.txt", while "docs/" leaves nothing and is refused. Control characters are refused too, and so
// is a colon, which on Windows can name a drive or a file's stream. Bytes from 0x80 up pass.
std::optional<std::string> ReceivedFileName(const std::string& strOffered) {
    const size_t nSlash = strOffered.find_last_of("\\/");
    std::string strName = nSlash == std::string::npos ? strOffered : strOffered.substr(nSlash + 1);
    if (strName.empty() || strName == "." || strName == "..") return std::nullopt;
    for (const char c : strName) {
        const auto b = uint8_t(c);
        if (b < 0x20 || b == 0x7F || c == ':') return std::nullopt;
    }
    return strName;
}

// Tries the plain name first and then counts from 2, with the number before the last extension:
// "a.tar.gz" leads to "a.tar (2).gz". symlink_status looks at a link itself, so a link whose
// target is gone still counts as taken. The path is only chosen; no file is made.
fs::path UniqueReceivedPath(const fs::path& folder, const std::string& strName) {
    fs::path path = folder / strName;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return path;
    const fs::path name(strName);
    const std::string strStem = name.stem().string();
    const std::string strExt = name.extension().string();
    for (int n = 2;; ++n) {
        path = folder / (strStem + " (" + std::to_string(n) + ")" + strExt);
        if (!fs::exists(fs::symlink_status(path, ec))) return path;
    }
}

// Resolves both paths, including links and "..", and compares them part by part without regard to
// case. For the folder /srv/in, the file /srv/in/a.txt matches in all parts and has "a.txt" left,
// so it is inside. /srv/inbox/a.txt fails at "inbox", which a plain prefix test would let through.
// An empty path or a failed resolution gives false.
bool PathInsideFolder(const std::string& strPath, const std::string& strFolder) {
    if (strPath.empty() || strFolder.empty()) return false;
    std::error_code ec;
    const fs::path file = fs::weakly_canonical(platform::HostPath(strPath), ec);
    if (ec) return false;
    const fs::path folder = fs::weakly_canonical(platform::HostPath(strFolder), ec);
    if (ec) return false;
    auto itFile = file.begin();
    for (auto itFolder = folder.begin(); itFolder != folder.end(); ++itFolder, ++itFile) {
        if (itFolder->empty()) continue;  // a trailing separator
        if (itFile == file.end() || Folded(itFile->string()) != Folded(itFolder->string()))
            return false;
    }
    // Something must follow the folder: the folder itself is no file in it.
    return itFile != file.end() && !itFile->empty();
}

// Replaces the runner that OnMissingActor calls; an empty one switches that step off.
void SetMissingActorRunner(MissingActorRunner fnRun) {
    std::lock_guard guard(g_lock);
    g_fnMissingActor = std::move(fnRun);
}

// Nonzero only while OnVisSock is reading from the host; HostReadDepth gives the same for
// OnVisSockS and the visitors.
int32_t VisitorReadDepth() { return g_nVisitorReads; }
int32_t HostReadDepth() { return g_nHostReads; }

// The handlers can be moved because the list is a temporary that lasts until the loop ends.
void RegisterVisitHandlers(CFrameMessages& messages) {
    for (CRowHandler& row : Handlers()) messages.Register(row.nMessage, std::move(row.handler));
}

// Goes through the same rows and registers an empty handler for each, so every message set by
// RegisterVisitHandlers is covered.
void UnregisterVisitHandlers(CFrameMessages& messages) {
    for (const CRowHandler& row : Handlers()) messages.Register(row.nMessage, nullptr);
}
