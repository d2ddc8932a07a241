// The host's side of a visitor's peer message: read whole and checked first, then the host's
// picture of the visitor kept up to date, the house's event handlers called, the few requests the
// host answers itself answered, the transfer kinds handed to the in-visit transfer, and the frame
// relayed unchanged to the other visitors of the space.
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "actors/model/ActorDescRecord.h"
#include "actors/world/HouseHandlers.h"
#include "actors/world/PuppetMessage.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "base/ports/PeerRecords.h"
#include "base/ports/ShellPort.h"
#include "base/shell/ShellWeb.h"
#include "geometry/Matrix.h"
#include "net/wire/ActorPayloads.h"
#include "net/wire/PeerWire.h"
#include "net/wire/ThingPayloads.h"
#include "net/wire/VisitPayloads.h"
#include "platform/net/Socket.h"
#include "rooms/PRGroup.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimConst.h"
#include "spaces/HouseWnd.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/VisSockBase.h"

namespace {

// Rights of a space a visitor's furniture move needs, and the one that forbids it.
constexpr uint32_t kRightAddThing = 0x200;
constexpr uint32_t kRightDismiss = 0x1000;
// Both ends count as furniture: kinds 1 and 8 pass in FurnitureOf, 0 and 9 do not.
constexpr int32_t kFurnitureKindFirst = 1;
constexpr int32_t kFurnitureKindLast = 8;
// A stored description whose texts beyond the first two stay as they are.
constexpr uint32_t kDescFixed = 0x1;
// Used both when a text is read from a description and when it is written to one.
constexpr size_t kDescTextMax = 64;
constexpr size_t kThingUrlMax = 2048;
// The chat window's entry kind of a visitor's line.
constexpr int32_t kChatEntryKind = 2;

// What the dispatcher does with the frame after this step.
enum class EAfter {
    Relay,     // to the other visitors, then 0
    Finished,  // nothing more: 1
    Passed,    // not relayed, 0
};

// The shared pointer holds the log file for the length of the write; without a net log the line is
// dropped.
void NetLogLine(const std::string& strLine) {
    if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->Write(strLine.c_str());
}

// Kinds the puppet master does not read, by their own readers; kinds without fields by the
// kinds table's length.
bool ReadHostOnlyKind(std::span<const uint8_t> frame, uint16_t nKind, CPuppetMsg& msg) {
    // Nearly all of these cases read the frame only to check its form and drop the fields.
    // MG_THINGURLREQ alone passes one on: the id goes into msg.nA, where ThingUrl takes it as the
    // thing's index.
    switch (nKind) {
        case wire::MG_PING: {
            wire::CNoPayload r;
            return wire::Read(frame, r);
        }
        case wire::MG_SENDFILE: {
            wire::CSendFile r;
            return wire::Read(frame, r);
        }
        case wire::MG_THINGURLREQ: {
            wire::CThingUrlReq r;
            if (!wire::Read(frame, r)) return false;
            msg.nA = int32_t(r.nId);
            return true;
        }
        case wire::MG_SETRIGHTS: {
            wire::CSetRights r;
            return wire::Read(frame, r);
        }
        case wire::MG_THINGREFRESH: {
            wire::CThingEnter r;
            return wire::Read(frame, r);
        }
        case wire::MG_REQVISUALS: {
            wire::CReqVisuals r;
            return wire::Read(frame, r);
        }
        case wire::MG_REQFILE: {
            wire::CReqFile r;
            return wire::Read(frame, r);
        }
        case wire::MG_REQFILEACK:
        case wire::MG_REQVISUALSACK: {
            wire::CReqFileAck r;
            return wire::Read(frame, r);
        }
        case wire::MG_STARTFILESEND:
        case wire::MG_STARTVISUALS: {
            wire::CStartFileSend r;
            return wire::Read(frame, r);
        }
        case wire::MG_FILESEG: {
            wire::CFileSeg r;
            return wire::Read(frame, r);
        }
        default:
            break;
    }
    // A kind no table row names has no reader: nothing of it can be trusted.
    const wire::CKind* pRow = wire::FindKind(nKind);
    if (!pRow) return false;
    // For a row length of 12, a fixed kind passes with exactly 12 bytes, any other kind with 12 or
    // more.
    return pRow->bFixed ? frame.size() == pRow->nLength : frame.size() >= pRow->nLength;
}

// The whole frame read by its kind's reader: exactly one frame of the length given.
bool ReadVisitorFrame(std::span<const uint8_t> frame, CPuppetMsg& msg) {
    wire::CHeader header;
    // The length in the header must equal the bytes received, so neither a cut frame nor one with
    // trailing bytes reaches the handlers or the relay.
    if (wire::ReadHeader(frame, header) != wire::EHeaderError::None ||
        header.nLength != frame.size())
        return false;
    // Only Unknown goes on to the host's own readers. Malformed is final: the puppet reader knows
    // the kind and has refused its content.
    switch (ReadPuppetMessage(frame, msg)) {
        case EMgRead::Ok:
            return true;
        case EMgRead::Malformed:
            return false;
        case EMgRead::Unknown:
            break;
    }
    return ReadHostOnlyKind(frame, header.nKind, msg);
}

// One received message with what every case needs.
struct CHostMsg {
    // References and a view only: the caller's objects must outlive this, which holds in ProcessMG
    // because the message is built and used within one call.
    CSpaceMan& man;
    CVisSockBase& sock;
    const CPuppetMsg& msg;
    std::span<const uint8_t> frame;
    CSpaceRecord* pSpace;  // the connection's space when valid, else none
    // True when the host's current scene is the connection's space. Furniture placement, creation
    // info, room signals and shot descriptions are then not handled here, though their frames are
    // still relayed.
    bool bOnScreen;
};

CPoly SockValue(const CVisSockBase& sock) { return CPoly::Pointer(sock.Handle(), kAtomVissock); }

bool HasHandlers(int32_t nRow) { return !HouseHandlerAtoms(nRow).empty(); }

// A text as a new script string of the calling thread, rooted while the handlers run.
CPolyRoot NewText(RuntimeThread& thread, std::string_view text) {
    return CPolyRoot(thread, sim::NewStringCopy(thread, text.data(), uint32_t(text.size())));
}

void NotifyHouseMove(int32_t nRow, const CVisSockBase& sock, const CVector& position,
                     float fDirection) {
    // Checked first so that no script vector is made when nobody listens.
    if (!HasHandlers(nRow)) return;
    RuntimeThread& thread = CurrentRuntimeThread();
    // The vector is a new script object and is rooted, so that a collection during the handlers
    // cannot take it away.
    CPolyRoot where(thread,
                    CPoly::Vector(sim::NewVector(thread, position.x, position.y, position.z)));
    CallHouseHandlers(nRow, {SockValue(sock), where.Value(), CPoly::Real(double(fDirection))});
}

// Needs no check for handlers first: the socket value wraps a handle and makes no script object.
void NotifyHouseEvent(int32_t nRow, const CVisSockBase& sock) {
    CallHouseHandlers(nRow, {SockValue(sock)});
}

// The three coordinates lie one after the other as 4-byte floats, hence the offsets 4 and 8 from
// kPosX.
void StorePosition(ActorDescRecord& desc, const CVector& v) {
    desc.PutFloat(ActorDescRecord::kPosX, v.x);
    desc.PutFloat(ActorDescRecord::kPosX + 4, v.y);
    desc.PutFloat(ActorDescRecord::kPosX + 8, v.z);
}

// The description's texts change for display; the connection keeps the nickname it entered
// with, which finds it by name.
void ChangeDescription(const CHostMsg& m) {
    CVisSockBase& sock = m.sock;
    const ActorDescRecord& in = *m.msg.record;
    // Fetched before the busy lock is taken, so the call into the peer port does not lengthen the
    // time that other threads wait.
    std::optional<std::vector<uint8_t>> creationInfo = PeerPort()->GetCI(m.msg.dwSender);
    {
        // Porter threads look visitors up by name under the busy lock.
        CSpaceManBusy busy(m.man);
        // Must come before the loop below, which overwrites the nickname in the description. Only
        // an empty name is filled, so a second change keeps the first nickname.
        if (sock.m_strNickName.empty())
            sock.m_strNickName = sock.m_desc.GetText(ActorDescRecord::kNickname, kDescTextMax);
        ActorDescRecord& desc = sock.m_desc;
        // Taken from the stored description, not from the incoming one, so a visitor cannot lift
        // the restriction by sending other flags.
        const bool bFixed = (desc.Flags() & kDescFixed) != 0;
        for (size_t nAt : {ActorDescRecord::kHouse, ActorDescRecord::kNickname,
                           ActorDescRecord::kTemplate, ActorDescRecord::kOutfit}) {
            // A fixed description still takes a new house and nickname; only template and outfit
            // are held.
            if (bFixed && (nAt == ActorDescRecord::kTemplate || nAt == ActorDescRecord::kOutfit))
                continue;
            desc.SetText(nAt, in.GetText(nAt, kDescTextMax), kDescTextMax);
        }
        desc.SetBlob(int32_t(m.msg.bytes.size()), m.msg.bytes.data());
        sock.m_creationInfo = std::move(creationInfo);
    }
    // Called after the block has released the busy lock, so handlers do not run under it and find
    // the new description in place.
    NotifyHouseEvent(HH_RACTORCHG, sock);
}

// The line in the space's chat window, when it has one open; a failure is traced with the last
// step done and does not stop the relay.
void ShowChatLine(const CHostMsg& m, const std::string& strText) {
    // The number names the last step reached: a trace of 5 means that the frame was open and
    // Activate threw.
    int nStep = 0;
    try {
        if (!m.pSpace) return;
        nStep = 1;
        const platform::GUID guid = m.pSpace->m_guid;
        nStep = 2;
        for (RoomsWndEntry& entry : RoomsEntries().m_entries) {
            // Only the first entry with the space's guid counts; if its frame is missing or
            // closed, the search ends there without a line.
            if (entry.m_guid != guid) continue;
            nStep = 3;
            // An own shared pointer keeps the frame alive through Activate and AddLines, even if
            // the entry lets go of it meanwhile.
            std::shared_ptr<ILogFrame> pFrame = entry.m_pLogFrame;
            if (!pFrame) return;
            nStep = 4;
            if (!pFrame->IsOpen()) return;
            nStep = 5;
            pFrame->Activate();
            nStep = 6;
            const uint32_t nSpeaker = Symbols.Add(m.sock.m_strNickName.c_str());
            nStep = 7;
            pFrame->AddLines(strText, nSpeaker, kChatEntryKind);
            return;
        }
    } catch (const std::exception&) {
        DebugLogF("C SM::PMg Ch (%d)\n", nStep);
    }
}

// The house's handlers run before the chat window is touched. The script text is made only when
// there are handlers, while the window gets its line in either case.
void Chat(const CHostMsg& m) {
    const std::string& strText = m.msg.texts[0];
    if (HasHandlers(HH_CHAT)) {
        RuntimeThread& thread = CurrentRuntimeThread();
        CPolyRoot text = NewText(thread, strText);
        CallHouseHandlers(HH_CHAT, {SockValue(m.sock), text.Value()});
    }
    ShowChatLine(m, strText);
}

void Whisper(const CHostMsg& m) {
    // The handlers are called only for a whisper aimed at the host's own address. Dispatch relays
    // the frame whatever is decided here.
    if (m.msg.dwTarget != PeerPort()->OwnIPAddr() || !HasHandlers(HH_WHISPER)) return;
    RuntimeThread& thread = CurrentRuntimeThread();
    CPolyRoot text = NewText(thread, m.msg.texts[0]);
    // The target becomes a signed integer for the script: address 0xC0A80001 arrives as
    // -1062731775.
    CallHouseHandlers(HH_WHISPER,
                      {SockValue(m.sock), CPoly::Int(int32_t(m.msg.dwTarget)), text.Value()});
}

// Interactions 38 and 50 and confirmations 39.
void InteractHandler(const CHostMsg& m) {
    const CPuppetMsg& msg = m.msg;
    // Interaction names travel as atoms, and the other arguments are plain numbers, so nothing
    // here needs a root.
    const CPoly interaction = CPoly::Symbol(Symbols.Add(msg.texts[0].c_str()));
    switch (msg.nKind) {
        case EMgKind::Interact:
            CallHouseHandlers(HH_INTERACT,
                              {SockValue(m.sock), interaction, CPoly::Int(int32_t(msg.dwTarget))});
            break;
        case EMgKind::FInteract:
            CallHouseHandlers(HH_FINTERACT, {SockValue(m.sock), interaction,
                                             CPoly::Symbol(Symbols.Add(msg.texts[1].c_str()))});
            break;
        case EMgKind::Confirm:
            // Any value but 0 counts as a yes: an nA of 5 reaches the handlers as 1.
            CallHouseHandlers(HH_CONFIRM,
                              {SockValue(m.sock), interaction, CPoly::Int(int32_t(msg.dwTarget)),
                               CPoly::Bool(msg.nA != 0 ? 1 : 0)});
            break;
        default:
            break;
    }
}

// An answer reaches the host's routine only when the host's question on this connection named
// it: the peer never chooses which routine the host runs.
EAfter Answer(const CHostMsg& m) {
    const CPuppetMsg& msg = m.msg;
    const bool bList = msg.nKind == EMgKind::LAns;
    // The two kinds order their texts differently: a list answer has the routine first, a plain
    // answer has its own text first and the routine second.
    const std::string& strRoutine = bList ? msg.texts[0] : msg.texts[1];
    // An empty routine name is refused before the connection is asked about it. The refused answer
    // is logged and consumed, not relayed.
    if (strRoutine.empty() || !m.sock.WasAsked(strRoutine)) {
        DebugLogF("W SM::PMg unasked %s from %s\n", strRoutine.c_str(),
                  platform::AddressToDotted(m.sock.m_dwIPAddr).c_str());
        return EAfter::Finished;
    }
    PeerAnswerRecord answer;
    // A list answer takes its sender from the message, a plain answer from the address of the
    // connection.
    answer.dwSender = bList ? msg.dwSender : m.sock.m_dwIPAddr;
    answer.nVisSock = m.sock.Handle();
    if (!bList) answer.strFirst = msg.texts[0];
    answer.strSecond = strRoutine;
    // -1 marks an answer that carries no list index.
    answer.nIndex = bList ? msg.nA : -1;
    ShellPort()->PostPeerRecord(kMsgPeerAnswer, std::move(answer));
    return EAfter::Finished;
}

// Posts the address stored in a thing's shortcut file, together with the sender who asked. Every
// failure is logged and ends without a post, and Dispatch answers Passed in each case, so other
// visitors do not see the request.
void ThingUrl(const CHostMsg& m) {
    const int32_t nIndex = m.msg.nA;
    // No valid space and an unknown index end in the same way, with no thing.
    CThing* pThing = m.pSpace ? m.man.FindThing(CSpaceArg(m.pSpace), nIndex) : nullptr;
    if (!pThing) {
        DebugLogF("CSpaceMan::ProcessMG unk arcidx %d\n", nIndex);
        return;
    }
    // The thing's file in the connection's space, whichever space is on screen.
    const std::string strPath = pThing->GetPathInSpace(m.pSpace->Name());
    // 2049 zeroed bytes: up to 2048 characters and the terminator.
    std::vector<char> url(kThingUrlMax + 1, '\0');
    // The order matters: the file is read only with a path, and the first character is looked at
    // only after a successful read. An empty address counts as a failure.
    if (strPath.empty() || !ReadInternetShortcut(strPath.c_str(), url.data(), url.size()) ||
        !url[0]) {
        DebugLogText("bad url\n");
        return;
    }
    ShellPort()->PostPeerRecord(kMsgPeerThingUrl, ThingUrlRecord{m.msg.dwSender, url.data()});
}

// The furniture group of the name in the connection's space; none for another kind of group.
CPRGroup* FurnitureOf(const CHostMsg& m, const std::string& strName) {
    if (!m.pSpace) return nullptr;
    // Looked up with Find, not Add, since a name that has no atom cannot belong to a group; 0 ends
    // the search.
    const uint32_t nAtom = Symbols.Find(strName.c_str());
    CPRGroup* pGroup = nAtom ? m.man.FindGroup(CSpaceArg(m.pSpace), nAtom) : nullptr;
    if (!pGroup || pGroup->m_nKind < kFurnitureKindFirst || pGroup->m_nKind > kFurnitureKindLast)
        return nullptr;
    return pGroup;
}

void PostFurnitureChanged(const CHostMsg& m, const CPRGroup& group) {
    // Carries the group's name atom and the connection's handle as numbers, not pointers, so the
    // posted message does not depend on either object staying alive.
    ShellPort()->PostUserMessage(kMsgFurnitureChanged, double(group.m_atomName),
                                 double(m.sock.Handle()), 0.0);
}

// Guards the placement against coordinates that are not numbers or lie too far out. The bound
// holds for x and z, with the limit itself allowed; y has only to be finite.
bool PeerPointUsable(const CVector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) &&
           std::fabs(v.x) <= kFurnPeerBound && std::fabs(v.z) <= kFurnPeerBound;
}

// Moves a furniture group to an absolute point. When the space is on screen the placement is left
// alone here, but the space is still marked as changed.
EAfter FurnitureMove(const CHostMsg& m) {
    if (m.pSpace &&
        (!(m.pSpace->m_nRights & kRightAddThing) || (m.pSpace->m_nRights & kRightDismiss)))
        return EAfter::Finished;
    CPRGroup* pGroup = FurnitureOf(m, m.msg.texts[0]);
    // Also covers a connection without a valid space, for which FurnitureOf finds nothing; the
    // frame is relayed with no change here.
    if (!pGroup) return EAfter::Relay;
    const CVector& to = m.msg.vec;
    if (!m.bOnScreen) {
        if (!PeerPointUsable(to)) {
            DebugLogF("W peer move of %s refused\n", m.msg.texts[0].c_str());
            return EAfter::Relay;
        }
        CVector& at = pGroup->m_Placement.m_vPosition;
        // Must be worked out before the new position is stored: from x 10 to x 25 the step is 15,
        // but after the assignment it would be 0.
        const CVector delta{to.x - at.x, to.y - at.y, to.z - at.z};
        at = to;
        // Given the step and not the target, with three zero angles, since a move does not turn
        // the group.
        pGroup->UpdatePositionName(delta, 0, 0, 0, nullptr);
        PostFurnitureChanged(m, *pGroup);
    }
    // The space cannot be null here, because FurnitureOf finds a group only when there is one.
    m.pSpace->m_bChanged = true;
    return EAfter::Relay;
}

// Turns a group by a number of degrees relative to its present orientation, unlike FurnitureMove,
// which takes an absolute point.
EAfter FurnitureTurn(const CHostMsg& m) {
    CPRGroup* pGroup = FurnitureOf(m, m.msg.texts[0]);
    if (!pGroup) return EAfter::Relay;
    if (!m.bOnScreen) {
        const int32_t nDegrees = m.msg.nA;
        CMatrix turn;
        turn.SetEulerDeg(0, nDegrees, 0);
        CMatrix& orientation = pGroup->m_Placement.m_mOrientation;
        // The turn is combined with the orientation already held, so two messages of 45 add up to
        // 90 degrees.
        MatrixConcat3(orientation, turn, orientation);
        // A zero step with the angle in the second place, matching the axis given to SetEulerDeg.
        pGroup->UpdatePositionName(CVector{}, 0, nDegrees, 0, nullptr);
        PostFurnitureChanged(m, *pGroup);
    }
    m.pSpace->m_bChanged = true;
    return EAfter::Relay;
}

void HandleRoomSig(const CHostMsg& m) {
    if (!HasHandlers(HH_ROOM_SIG)) return;
    RuntimeThread& thread = CurrentRuntimeThread();
    CPolyRoot text = NewText(thread, m.msg.texts[0]);
    CallHouseHandlers(HH_ROOM_SIG, {SockValue(m.sock), text.Value()});
}

// Updates the host's state for one message and says what becomes of the frame. Stored values
// change before the house's handlers are called, so handlers see the new state. Furniture, answers
// and transfers can end with Finished, which keeps the frame from the other visitors.
EAfter Dispatch(const CHostMsg& m) {
    const CPuppetMsg& msg = m.msg;
    CVisSockBase& sock = m.sock;
    const uint16_t nKind = uint16_t(msg.nKind);
    switch (nKind) {
        case wire::MG_WALKTO:
            StorePosition(sock.m_desc, msg.vec);
            // A walk carries one angle and leaves the stored kRotX as it was; a teleport sets both
            // angles and passes only the second to the handlers.
            sock.m_desc.PutFloat(ActorDescRecord::kRotY, msg.fA);
            NotifyHouseMove(HH_WALKTO, sock, msg.vec, msg.fA);
            return EAfter::Relay;
        case wire::MG_TELEPORT:
            StorePosition(sock.m_desc, msg.vec);
            sock.m_desc.PutFloat(ActorDescRecord::kRotX, msg.fA);
            sock.m_desc.PutFloat(ActorDescRecord::kRotY, msg.fB);
            NotifyHouseMove(HH_TELEPORT, sock, msg.vec, msg.fB);
            return EAfter::Relay;
        case wire::MG_PSTNOTIFY:
            NotifyHouseEvent(HH_PSTNOTIFY, sock);
            return EAfter::Relay;
        case wire::MG_EXPNOTIFY:
            CallHouseHandlers(HH_EXPNOTIFY, {SockValue(sock), CPoly::Int(msg.nA)});
            return EAfter::Relay;
        case wire::MG_RACTORCHG:
            ChangeDescription(m);
            return EAfter::Relay;
        case wire::MG_CHAT:
            Chat(m);
            return EAfter::Relay;
        case wire::MG_WHISPER:
            Whisper(m);
            return EAfter::Relay;
        case wire::MG_SENDFILE:
            return EAfter::Finished;
        case wire::MG_INTERACT:
        case wire::MG_CONFIRM:
        case wire::MG_FINTERACT:
            InteractHandler(m);
            return EAfter::Relay;
        case wire::MG_BEGIN_CI:
            // The sender and the two numbers come from the message. MG_CI follows with the data,
            // which AddCI takes under the same sender.
            if (!m.bOnScreen) PeerPort()->CrCI(msg.dwSender, uint32_t(msg.nA), uint32_t(msg.nB));
            return EAfter::Relay;
        case wire::MG_CI:
            if (!m.bOnScreen) PeerPort()->AddCI(msg.dwSender, uint32_t(msg.nA), msg.bytes);
            return EAfter::Relay;
        case wire::MG_ANS:
        case wire::MG_LANS:
            return Answer(m);
        case wire::MG_TPLINFOCHG:
            // Replaces only the description's blob; its texts stay, unlike in ChangeDescription.
            sock.m_desc.SetBlob(int32_t(msg.bytes.size()), msg.bytes.data());
            NotifyHouseEvent(HH_TPLINFOCHG, sock);
            return EAfter::Relay;
        case wire::MG_THINGURLREQ:
            ThingUrl(m);
            return EAfter::Passed;
        case wire::MG_ROOMSIG:
            if (!m.bOnScreen) HandleRoomSig(m);
            return EAfter::Relay;
        case wire::MG_PRGROUPMOVE:
            return FurnitureMove(m);
        case wire::MG_PRGROUPROT:
            return FurnitureTurn(m);
        case wire::MG_SHOTDESC:
            if (!m.bOnScreen) PeerPort()->CallMsgHook(sock.AsVisSock(), nullptr, m.frame);
            return EAfter::Relay;
        default:
            // Kinds with no case of their own end here: those routed as transfer go to the
            // transfer and are not relayed, the rest are relayed with no further action.
            if (wire::RoutedAs(nKind, wire::kRouteTransfer)) {
                // Without an in-visit transfer the message is consumed all the same.
                PeerPort()->HostTransferMessage(sock.AsVisSock(), m.frame);
                return EAfter::Finished;
            }
            return EAfter::Relay;
    }
}

}  // namespace

// Answers 1 when the frame is finished with, malformed frames included, and 0 otherwise. nResult
// is 0 on every path.
int CSpaceMan::ProcessMG(const uint8_t* pFrame, size_t nLength, CVisSockBase& sock, int& nResult) {
    nResult = 0;
    // A null frame becomes an empty span whatever its length says, so it fails the header check
    // and is logged as a bad message.
    const std::span<const uint8_t> frame(pFrame, pFrame ? nLength : 0);
    // Read ahead of the full check, so that a refused frame can still be named in the log; one too
    // short to hold a kind counts as 0.
    uint16_t nKind = wire::GetU16(frame, 8).value_or(0);
    try {
        CPuppetMsg msg;
        if (!ReadVisitorFrame(frame, msg)) {
            NetLogLine("SM: bad msg " + std::to_string(nKind) + " from " +
                       platform::AddressToDotted(sock.m_dwIPAddr) + "\n");
            return 1;
        }
        // The connection may still point at a space that is no longer valid; the handlers and the
        // relay get null in that case.
        CSpaceRecord* pSpace =
            sock.m_pSpace && IsValidSpace(sock.m_pSpace) ? sock.m_pSpace : nullptr;
        // The first test keeps a connection without a space from matching a scene without one, as
        // two null pointers would be equal.
        const bool bOnScreen = sock.m_pSpace && sock.m_pSpace == SceneLocation().pCurrentSpace;
        const CHostMsg m{*this, sock, msg, frame, pSpace, bOnScreen};
        switch (Dispatch(m)) {
            case EAfter::Finished:
                return 1;
            case EAfter::Passed:
                return 0;
            case EAfter::Relay:
                break;
        }
        // The frame goes out after Dispatch, just as it was received; sock is passed along as its
        // sender.
        if (pSpace) pSpace->RelayToVisitors(pFrame, nLength, &sock);
        // Posted after the relay, so the others have been sent the farewell before the host hears
        // of the loss. It does not depend on a valid space.
        if (nKind == wire::MG_RACTORLEAVE)
            ShellPort()->PostUserMessage(kMsgPeerLost, double(sock.m_dwIPAddr), 0.0, 0.0);
        return 0;
    } catch (const std::exception&) {
        // No standard exception leaves this method. One thrown in Dispatch skips the relay, but
        // changes already made to the host's state stay.
        DebugLogF("C CSpaceMan::ProcessMG %d\n", int(nKind));
        return 0;
    }
}
