/*
 * Lets scripts find connected visitors, read what is known about them and send them servant
 * orders, boxes and questions. A sending handler turns its script arguments into texts and numbers
 * and packs them into a wire record; SendTo or Ask then looks up the connection from the first
 * argument and answers TRUE only when the frame was built and sent. Ask also notes the routine
 * that may take the answer. The search by name across all spaces and the listing of connections
 * hold the space manager's busy lock meanwhile.
 */
#include "spaces/vhcall/VhVisitors.h"

#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actors/model/ActorDescRecord.h"
#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "net/wire/ActorPayloads.h"
#include "net/wire/VisitPayloads.h"
#include "rooms/PolyGroup.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/shell/ShellCalls.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/VisSockBase.h"
#include "spaces/vhcall/VhArgs.h"

namespace {

constexpr char kMsgBoxCaption[] = "Tessarand";
constexpr int32_t kMsgBoxInformation = 64;
constexpr uint32_t kEscape = 27;

CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

// A value VhText gives no text for becomes an empty string, so the handlers below go on with an
// empty name or text instead of stopping.
std::string TextArg(const CPoly& value) { return VhText(value).value_or(""); }

// A NUMBER as a double: NIL 0, any other type the runtime's type error and 0.
double NumArg(const CPoly& value) {
    if (value.Tag() == kPolyReal) return value.RealValue();
    if (value.Tag() == kPolyInt) return value.IntValue();
    if (!value.IsNil()) {
        CPoly copy = value;
        copy.TypeError(kPolyNumber);
    }
    return 0.0;
}

// Scripts give servant angles in degrees and the wire records carry radians: 90 becomes about
// 1.5708.
float Radians(double dDegrees) { return float(dDegrees * std::numbers::pi / 180.0); }

// The record's frame on the connection; false when it cannot be built or sent.
template <class Record>
bool Send(CVisSockBase& sock, const Record& record) {
    uint8_t* pFrame = nullptr;
    const size_t nLength = VhBuildFrame(record, pFrame);
    return nLength > 0 && sock.SendMsg(pFrame, nLength);
}

// The record sent to the visitor the first argument names; FALSE for none.
template <class Record>
CPoly SendTo(const CPoly& target, const Record& record) {
    // The shared pointer keeps the connection object alive until the send is over, even if its
    // other holders let go of it meanwhile.
    std::shared_ptr<CVisSockBase> pSock = VhPeerArg(target);
    return Bool(pSock && Send(*pSock, record));
}

// A question names the routine that takes its answer: only an answer to a routine asked on the
// connection is accepted from that visitor.
template <class Record>
CPoly Ask(const CPoly& target, const Record& record) {
    std::shared_ptr<CVisSockBase> pSock = VhPeerArg(target);
    if (!pSock || !Send(*pSock, record)) return Bool(false);
    // Noted only after a successful send, so a question that never left opens no routine to
    // answers.
    pSock->NoteAskedRoutine(std::string(record.strRoutine));
    return Bool(true);
}

// The texts of a choices array; none for another type.
std::optional<std::vector<std::string>> Choices(const CPoly& value) {
    // No value means the argument wasn't an array; an empty array gives an empty list instead, and
    // the question is still sent.
    if (value.Tag() != kPolyArray) return std::nullopt;
    std::vector<std::string> choices;
    const ArrayHead* pHead = value.Head();
    for (uint32_t i = 0; i < pHead->m_nCount; ++i) {
        const CStringSpan text = pHead->m_pElements[i].AsStringSpan();
        choices.emplace_back(text.m_pChars, text.m_nLength);
    }
    return choices;
}

// The views point into the given strings, so the vector passed in must outlive the record built
// from the result.
std::vector<std::string_view> Views(const std::vector<std::string>& texts) {
    return {texts.begin(), texts.end()};
}

// A connection without a handle can't be named by a script, so it reads as NIL, the same as no
// connection.
CPoly SockValue(const std::shared_ptr<CVisSockBase>& pSock) {
    return pSock && pSock->Handle() ? CPoly::Pointer(pSock->Handle(), kAtomVissock) : CPoly::Nil();
}

// A description text as a STRING, NIL when empty.
CPoly DescText(RuntimeThread& thread, const ActorDescRecord& desc, size_t nOffset, size_t nMax) {
    const std::string strText = desc.GetText(nOffset, nMax);
    if (strText.empty()) return CPoly::Nil();
    return sim::NewStringCopy(thread, strText.data(), uint32_t(strText.size()));
}

// The busy lock of the space manager for a scope.
class CBusyLock {
public:
    // Locking in the constructor and unlocking in the destructor releases the manager also when an
    // exception leaves the scope. Copying is deleted because a copy would unlock a second time.
    explicit CBusyLock(CSpaceMan& man) : m_man(man) { m_man.LockBusy(); }
    ~CBusyLock() { m_man.UnlockBusy(); }
    CBusyLock(const CBusyLock&) = delete;
    CBusyLock& operator=(const CBusyLock&) = delete;

private:
    CSpaceMan& m_man;
};

}  // namespace

// ---- finding and inspecting connections ----

// With a space only that space's visitors count (0 and -1 name none there).
CPoly SfVisFind(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return CPoly::Nil();
    const CPoly& who = pArgs[0];
    CSpaceRecord* pSpace = nullptr;
    if (!pArgs[1].IsNil()) {
        const int32_t nSpace = VhInt(pArgs[1]);
        if (nSpace == 0 || nSpace == -1) return CPoly::Nil();
        pSpace = SpaceOfHandle(nSpace);
        // An unknown space ends the search here: going on with a null pSpace would search without
        // regard to space.
        if (!pSpace) return CPoly::Nil();
    }
    if (who.Tag() == kPolyString) {
        const std::string strName = TextArg(who);
        if (pSpace) {
            std::optional<CSpaceVisitor> visitor = FindVisitorByName(pSpace, strName);
            // The space's visitor entry gives only an address; the connection is then found by it
            // and has to belong to the same space. An entry with address 0 is treated as having no
            // connection.
            if (!visitor || !visitor->m_dwIPAddr) return CPoly::Nil();
            std::shared_ptr<CVisSockBase> pSock = pMan->FindVisitor(visitor->m_dwIPAddr);
            return pSock && pSock->m_pSpace == pSpace ? SockValue(pSock) : CPoly::Nil();
        }
        try {
            CBusyLock lock(*pMan);
            return SockValue(pMan->FindVisitorByName(strName));
        } catch (...) {
            DebugLogText("C SM::FindVisitor\n");
            return CPoly::Nil();
        }
    }
    CPoly address = who;
    // Anything but a string is read as an address. One with its top bit set is a negative INT in a
    // script, and the cast restores it: -1073741823 becomes 0xC0000001, the reverse of what VI_IA
    // gives out.
    std::shared_ptr<CVisSockBase> pSock = pMan->FindVisitor(uint32_t(address.AsInt()));
    if (!pSock || (pSpace && pSock->m_pSpace != pSpace)) return CPoly::Nil();
    return SockValue(pSock);
}

CPoly SfVisSockInfo(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& handle = pArgs[0];
    // An actor pointer is turned away before VhPeerArg is asked, so only other pointers can name a
    // connection here.
    std::shared_ptr<CVisSockBase> pSock =
        handle.Tag() == kPolyPointer && handle.PtrClass() != kAtomActor ? VhPeerArg(handle)
                                                                        : nullptr;
    // Without a field the call only tests whether the connection exists and answers TRUE or FALSE;
    // with one, a missing connection gives NIL.
    if (pArgs[1].IsNil()) return Bool(pSock != nullptr);
    if (!pSock) return CPoly::Nil();
    const ActorDescRecord& desc = pSock->m_desc;
    using R = ActorDescRecord;
    switch (VhInt(pArgs[1])) {
        case VI_HOUSENAME:
            // A text's length limit is the distance to the next field's offset less one byte, so
            // the cases that subtract offsets depend on the order of the fields in the record.
            return DescText(thread, desc, R::kHouse, R::kNickname - R::kHouse - 1);
        case VI_ROOMNAME:
            return CPoly::Nil();
        case VI_SOCKET:
            return CPoly::Int(int32_t(pSock->m_nSocket));
        case VI_TIMEOUT:
            return CPoly::Int(pSock->SendTimeout());
        case VI_IA:
            return CPoly::Int(int32_t(pSock->m_dwIPAddr));
        case VI_ROOMIDX:
            return CPoly::Int(-1);
        case VI_SPACEIDX:
            // The pointer is checked with IsValidSpace before it is followed, since the space a
            // connection refers to may be gone.
            return IsValidSpace(pSock->m_pSpace) ? CPoly::Int(pSock->m_pSpace->Handle())
                                                 : CPoly::Nil();
        case VI_LASTACT:
            return CPoly::Int(int32_t(uint32_t(pSock->LastReceiveTime())));
        case VI_USERNAME:
            return DescText(thread, desc, R::kNickname, R::kTemplate - R::kNickname - 1);
        case VI_USERTPL:
            return DescText(thread, desc, R::kTemplate, R::kFlags - R::kTemplate - 1);
        case VI_USEROUTFIT:
            return DescText(thread, desc, R::kOutfit, R::kSoul - R::kOutfit - 1);
        case VI_USERSOUL:
            return DescText(thread, desc, R::kSoul, R::kReservedWord - R::kSoul - 1);
        case VI_USERPOS:
            return CPoly::Vector(sim::NewVector(
                thread, desc.Float(R::kPosX), desc.Float(R::kPosX + 4), desc.Float(R::kPosX + 8)));
        case VI_USERYROT:
            return CPoly::Real(desc.Float(R::kRotY));
        default:
            return CPoly::Nil();
    }
}

CPoly SfVisSockList(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    std::vector<CPoly> handles;
    try {
        CSpaceMan* pMan = TheSpaceMan();
        if (pMan) {
            CSpaceRecord* pSpace = pArgs[0].IsNil() ? nullptr : SpaceOfHandle(VhInt(pArgs[0]));
            // A null pSpace has two meanings, which this flag keeps apart: NIL lists the visitors
            // of all spaces, while a handle that names no space gives an empty list.
            const bool bAll = pArgs[0].IsNil();
            // The lock is released at the end of this block, before the script array is made from
            // the collected handles.
            CBusyLock lock(*pMan);
            pMan->ForEachVisitor([&](CVisSockBase& sock) {
                if ((bAll || (pSpace && sock.m_pSpace == pSpace)) && sock.Handle())
                    handles.push_back(CPoly::Pointer(sock.Handle(), kAtomVissock));
                return true;
            });
        }
    } catch (...) {
        DebugLogText("C VH_SysVisSockList\n");
        // A walk that broke off answers with an empty array and not with part of the visitors.
        handles.clear();
    }
    return ArrayBuildFrom(thread, handles.data(), uint32_t(handles.size()));
}

// ---- servants ----

CPoly SfVisAddServant(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strName = TextArg(pArgs[1]);
    // Names beginning with "*" are the program's own servants.
    if (strName.starts_with("*")) return Bool(false);
    const std::string strTemplate = TextArg(pArgs[2]), strOutfit = TextArg(pArgs[3]),
                      strSoul = TextArg(pArgs[4]);
    return SendTo(pArgs[0], wire::CServantAdd{strName, strTemplate, strOutfit, strSoul});
}

CPoly SfVisRemoveServant(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strName = TextArg(pArgs[1]);
    return SendTo(pArgs[0], wire::CServantDel{strName});
}

CPoly SfVisSWalkTo(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strName = TextArg(pArgs[1]);
    wire::CSWalkTo walk;
    // The x component carries kNoDirection as the mark for no target; it stays only when the third
    // argument is not a VECTOR.
    walk.vTarget = CVector{wire::kNoDirection, 0.0f, 0.0f};
    if (pArgs[2].Tag() == kPolyVector) {
        const float* p = pArgs[2].VectorData();
        walk.vTarget = CVector{p[0], p[1], p[2]};
    }
    if (!pArgs[3].IsNil()) walk.fDirection = Radians(NumArg(pArgs[3]));
    walk.nFast = pArgs[4].IsNil() ? 0 : VhInt(pArgs[4]);
    walk.strServant = strName;
    return SendTo(pArgs[0], walk);
}

CPoly SfVisSPutAtPos(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strName = TextArg(pArgs[1]);
    wire::CSTeleport put;
    // The script gives x and z only; the height is sent as 0.
    put.vPosition = CVector{float(NumArg(pArgs[2])), 0.0f, float(NumArg(pArgs[3]))};
    put.fRotX = Radians(NumArg(pArgs[4]));
    put.fRotY = Radians(NumArg(pArgs[5]));
    put.strServant = strName;
    return SendTo(pArgs[0], put);
}

CPoly SfVisSSetExpr(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strName = TextArg(pArgs[1]);
    return SendTo(pArgs[0], wire::CSExpNotify{int32_t(NumArg(pArgs[2])), strName});
}

// The posture's joints are numbered by the own actor's template, as the own postures are.
CPoly SfVisSSetPosture(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CVisSockBase> pSock = VhPeerArg(pArgs[0]);
    if (!pSock) return Bool(false);
    const std::string strName = TextArg(pArgs[1]);
    const uint32_t nAtom = VhRoutineAtom(pArgs[2]);
    std::shared_ptr<const Posture> pPosture = nAtom ? PostureCache::Get(nAtom) : nullptr;
    CActor* pOwner = OwnerActor();
    if (!pPosture || !pOwner) return Bool(false);
    // Sized to the send buffer; only the n bytes EncodePosture reports are sent, and the span
    // refers to this vector, which lives through the send.
    std::vector<uint8_t> records(kPeerSendBuffer);
    const size_t n = pOwner->EncodePosture(*pPosture, records);
    return Bool(Send(*pSock, wire::CSPstNotify{strName, std::span(records).first(n)}));
}

CPoly SfVisSSay(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strName = TextArg(pArgs[1]), strText = TextArg(pArgs[2]);
    // The record takes the text before the name, the reverse of the script's order; both are
    // strings, so a swap would still compile.
    return SendTo(pArgs[0], wire::CSSay{strText, strName});
}

// ---- boxes, pages and questions ----

CPoly SfVisMsgBox(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strText = TextArg(pArgs[1]);
    const std::string strCaption = pArgs[2].IsNil() ? kMsgBoxCaption : TextArg(pArgs[2]);
    const int32_t nType = pArgs[3].IsNil() ? kMsgBoxInformation : int32_t(NumArg(pArgs[3]));
    return SendTo(pArgs[0], wire::CMsgBox{strText, strCaption, nType});
}

// The frame's writer scrambles the address.
CPoly SfVisURLOpen(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The temporary string lives until the end of this statement, so it is still there while
    // SendTo builds and sends the frame.
    return SendTo(pArgs[0], wire::CUrlOpen{TextArg(pArgs[1])});
}

CPoly SfVisPackCheck(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strRoutine = TextArg(pArgs[1]), strPackage = TextArg(pArgs[2]),
                      strUrl = TextArg(pArgs[3]);
    return SendTo(pArgs[0], wire::CPackCheck{strRoutine, strPackage, strUrl});
}

CPoly SfVisAsk(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strPrompt = TextArg(pArgs[1]), strRoutine = TextArg(pArgs[2]);
    return Ask(pArgs[0], wire::CQuest{strPrompt, strRoutine});
}

CPoly SfVisAskPickList(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strPrompt = TextArg(pArgs[1]), strRoutine = TextArg(pArgs[2]);
    std::optional<std::vector<std::string>> choices = Choices(pArgs[3]);
    // Left before Ask, so a wrong choices argument sends nothing and notes no routine.
    if (!choices) return Bool(false);
    return Ask(pArgs[0], wire::CLQuest{strPrompt, strRoutine, Views(*choices)});
}

CPoly SfVisSAsk(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strName = TextArg(pArgs[1]), strPrompt = TextArg(pArgs[2]),
                      strRoutine = TextArg(pArgs[3]);
    return Ask(pArgs[0], wire::CSQuest{strPrompt, strRoutine, strName});
}

CPoly SfVisSAskPickList(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strName = TextArg(pArgs[1]), strPrompt = TextArg(pArgs[2]),
                      strRoutine = TextArg(pArgs[3]);
    std::optional<std::vector<std::string>> choices = Choices(pArgs[4]);
    if (!choices) return Bool(false);
    return Ask(pArgs[0], wire::CSLQuest{strPrompt, strRoutine, strName, Views(*choices)});
}

// The space manager sends MG_DISMISS without a message and lets the connection go.
CPoly SfVisDismiss(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CVisSockBase> pSock = VhPeerArg(pArgs[0]);
    CSpaceMan* pMan = TheSpaceMan();
    if (!pSock || !pMan) return Bool(false);
    return Bool(pMan->DismissVisitorSock(pSock, CDismissReason{int32_t(0)}) != 0);
}

// ---- the rest of the family ----

CPoly SfVisSendArt(RuntimeThread&, CPoly*, uint32_t) { return Bool(true); }
// The fixed answers in this group ignore their arguments; SfFPDirList needs the thread only to
// make its empty array.
CPoly SfVisCheckArt(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }
CPoly SfFPDirList(RuntimeThread& thread, CPoly*, uint32_t) { return NewArray(thread, 0); }
CPoly SfFPAdd(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }
CPoly SfRoomPickActive(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }

CPoly SfGroupSelect(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPolyGroup* pGroup = ArgPolyGroup(pArgs[0]);
    if (!pGroup) return Bool(false);
    // An argument that is not a VECTOR leaves the point empty, and Select then gets a null
    // pointer. The optional lives through the call, so the address given stays valid.
    std::optional<CVector> point;
    if (pArgs[2].Tag() == kPolyVector) {
        const float* p = pArgs[2].VectorData();
        point = CVector{p[0], p[1], p[2]};
    }
    const float fRadius = float(NumArg(pArgs[3]));
    return Bool(pGroup->Select(VhOptBool(pArgs[1]) ? 1 : 0, point ? &*point : nullptr, fRadius) !=
                0);
}

CPoly SfIsEsc(RuntimeThread&, CPoly*, uint32_t) {
    // Filled by reference on the main thread, so the call below has to finish before key is read.
    // It stays empty when there is no key message, and that answers FALSE like a key other than
    // 27.
    std::optional<uint32_t> key;
    // The main window's messages are read on the main thread.
    RunOnMainThread([&] { key = ShellPort()->TakeKeyMessage(); }, 0);
    return Bool(key && *key == kEscape);
}
