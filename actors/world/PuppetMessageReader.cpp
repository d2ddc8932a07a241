// The checked reading of a visit message for the puppet master. Every field is taken only when it
// lies inside the message, a text only when its NUL does, a count or length only when the bytes
// it announces are there; the whole message is read before anything acts on it.
#include <algorithm>
#include <array>
#include <utility>

#include "actors/model/ActorDesc.h"
#include "actors/world/PuppetMessage.h"
#include "base/files/FileTools.h"
#include "net/wire/ActorPayloads.h"
#include "net/wire/PeerWire.h"
#include "net/wire/ShotPayloads.h"
#include "net/wire/ThingPayloads.h"
#include "net/wire/VisitPayloads.h"

namespace {

// A face posture: the name's length word, the name, and its values ended by a NUL.
bool PosturePayload(std::span<const uint8_t> payload) {
    if (payload.size() < 4) return false;
    const uint32_t n = uint32_t(payload[0]) | uint32_t(payload[1]) << 8 |
                       uint32_t(payload[2]) << 16 | uint32_t(payload[3]) << 24;
    if (n > payload.size() - 4) return false;
    const auto values = payload.subspan(4 + n);
    return std::find(values.begin(), values.end(), uint8_t(0)) != values.end();
}

// An actor's description record and its blob; blob lengths beyond what an actor makes are
// refused before a record is made.
bool TakeActorRecord(std::span<const uint8_t> record, std::span<const uint8_t> blob,
                     CPuppetMsg& msg) {
    if (blob.size() > kMaxStateBlob) return false;
    msg.record = ActorDescRecord::FromBytes(record);
    if (!msg.record) return false;
    msg.bytes = blob;
    return true;
}

// What each record gives the message: the fields a kind's handler reads, in the message's
// slots.
void Take(const wire::CWalkTo& m, CPuppetMsg& msg) {
    msg.vec = m.vTarget;
    msg.fA = m.fDirection;
    msg.nA = m.nMode;
}
void Take(const wire::CTeleport& m, CPuppetMsg& msg) {
    msg.vec = m.vPosition;
    msg.fA = m.fRotX;
    msg.fB = m.fRotY;
}
void Take(const wire::CPstNotify& m, CPuppetMsg& msg) { msg.bytes = m.posture; }
void Take(const wire::CJntNotify& m, CPuppetMsg& msg) {
    msg.nA = m.nAxis;
    msg.nB = m.nJoint;
    msg.nC = m.nAngle;
}
void Take(const wire::CWhisper& m, CPuppetMsg& msg) {
    msg.dwTarget = m.dwTo;
    msg.texts[0] = m.strText;
}
void Take(const wire::CCallFunc& m, CPuppetMsg& msg) {
    msg.dwTarget = m.dwTo;
    msg.texts[0] = m.strCall;
}
void Take(const wire::CInteract& m, CPuppetMsg& msg) {
    msg.dwTarget = m.dwActor;
    msg.texts[0] = m.strInteraction;
}
void Take(const wire::CConfirm& m, CPuppetMsg& msg) {
    msg.dwTarget = m.dwActor;
    msg.nA = m.nAnswer;
    msg.texts[0] = m.strInteraction;
}
void Take(const wire::CBeginCI& m, CPuppetMsg& msg) {
    msg.nA = int32_t(m.nTotal);
    msg.nB = int32_t(m.nPieces);
}
// Pieces larger than any sender makes are refused by the wire reader before anything is stored.
void Take(const wire::CCI& m, CPuppetMsg& msg) {
    msg.nA = int32_t(m.nPiece);
    msg.bytes = m.bytes;
}
void Take(const wire::CFInteract& m, CPuppetMsg& msg) {
    msg.nA = int32_t(m.strInteraction.size());
    msg.texts[0] = m.strInteraction;
    msg.texts[1] = m.strGroup;
}
void Take(const wire::CTplInfoChg& m, CPuppetMsg& msg) { msg.bytes = m.scales; }
// The code and the text are not used, but a sender always writes them.
void Take(const wire::CDismiss& m, CPuppetMsg& msg) {
    msg.dwTarget = m.dwVisitor;
    msg.nA = m.nCode;
    msg.texts[0] = m.strText;
}
void Take(const wire::CSWalkTo& m, CPuppetMsg& msg) {
    msg.vec = m.vTarget;
    msg.fA = m.fDirection;
    msg.nA = m.nFast;
    msg.texts[0] = m.strServant;
}
void Take(const wire::CSTeleport& m, CPuppetMsg& msg) {
    msg.vec = m.vPosition;
    msg.fA = m.fRotX;
    msg.fB = m.fRotY;
    msg.texts[0] = m.strServant;
}
void Take(const wire::CSPstNotify& m, CPuppetMsg& msg) {
    msg.texts[0] = m.strServant;
    msg.bytes = m.posture;
}
void Take(const wire::CSExpNotify& m, CPuppetMsg& msg) {
    msg.nA = m.nExpression;
    msg.texts[0] = m.strServant;
}
void Take(const wire::CLighting& m, CPuppetMsg& msg) {
    msg.nA = m.nAmbient;
    msg.nB = m.nDiffuse;
    msg.nC = m.nFlags;
    msg.vec = m.vDirection;
}
void Take(const wire::CGroupMove& m, CPuppetMsg& msg) {
    msg.nA = int32_t(m.nGroup);
    msg.vec = m.vPosition;
    msg.texts[0] = m.strName;
}
void Take(const wire::CThingLeave& m, CPuppetMsg& msg) { msg.nA = int32_t(m.nId); }
void Take(const wire::CSendFileVis& m, CPuppetMsg& msg) {
    msg.nA = int32_t(m.nHandle);
    msg.dwTarget = m.dwTo;
    msg.texts[0] = m.strName;
}
void Take(const wire::CSendFileRsp& m, CPuppetMsg& msg) {
    msg.nA = int32_t(m.nHandle);
    msg.nB = m.nAnswer;
    msg.dwTarget = m.dwTo;
}
void Take(const wire::CThingDragTo& m, CPuppetMsg& msg) {
    msg.nA = int32_t(m.nId);
    msg.nB = m.nType;
    msg.vec = m.vPosition;
    msg.nC = m.nSection;
    msg.nD = m.nExtra;
}
void Take(const wire::CThingDragToG& m, CPuppetMsg& msg) {
    msg.nA = int32_t(m.nId);
    msg.vec = m.vPosition;
    msg.nB = int32_t(m.nGroup);
    msg.texts[0] = m.strGroup;
}
void Take(const wire::CPaint& m, CPuppetMsg& msg) {
    msg.nA = int32_t(m.nNumber);
    msg.texts[0] = m.strText;
}
void Take(const wire::CLQuest& m, CPuppetMsg& msg) {
    msg.texts[0] = m.strPrompt;
    msg.texts[1] = m.strRoutine;
    msg.choices = {m.choices.begin(), m.choices.end()};
}
void Take(const wire::CLAns& m, CPuppetMsg& msg) {
    msg.nA = m.nIndex;
    msg.texts[0] = m.strRoutine;
}
void Take(const wire::CSLQuest& m, CPuppetMsg& msg) {
    msg.texts[0] = m.strPrompt;
    msg.texts[1] = m.strRoutine;
    msg.texts[2] = m.strServant;
    msg.choices = {m.choices.begin(), m.choices.end()};
}
// The group's name, the text, the speaker's name (empty when the frame has none).
void Take(const wire::CGroupSay& m, CPuppetMsg& msg) {
    msg.texts[0] = m.strGroup;
    msg.texts[1] = m.strText;
    msg.texts[2] = m.logName.value_or(std::string_view());
}
void Take(const wire::CPRGroupMove& m, CPuppetMsg& msg) {
    msg.vec = m.vPosition;
    msg.texts[0] = m.strName;
}
void Take(const wire::CFurnAdd& m, CPuppetMsg& msg) {
    msg.vec = m.vPosition;
    msg.texts[0] = m.strRecord;
}
void Take(const wire::CPRGroupRot& m, CPuppetMsg& msg) {
    msg.nA = m.nDegrees;
    msg.texts[0] = m.strName;
}
void Take(const wire::CMsgBox& m, CPuppetMsg& msg) {
    msg.texts[0] = m.strMessage;
    msg.texts[1] = m.strCaption;
    msg.nA = m.nType;
}

// A kind's record through its wire reader, its fields taken by its Take.
template <typename R>
bool ReadAs(std::span<const uint8_t> frame, CPuppetMsg& msg) {
    R record;
    if (!wire::Read(frame, record)) return false;
    Take(record, msg);
    return true;
}

template <typename M>
struct RecordOf;
template <typename R, typename T>
struct RecordOf<T R::*> {
    using type = R;
};

// A kind that carries texts alone: its record's texts, in order, become the message's.
template <auto pFirst, auto... pRest>
bool ReadTexts(std::span<const uint8_t> frame, CPuppetMsg& msg) {
    typename RecordOf<decltype(pFirst)>::type record;
    if (!wire::Read(frame, record)) return false;
    size_t n = 0;
    for (std::string_view s : {record.*pFirst, record.*pRest...}) msg.texts[n++] = s;
    return true;
}

bool ReadNothing(std::span<const uint8_t>, CPuppetMsg&) { return true; }

bool ReadExpNotify(std::span<const uint8_t> frame, CPuppetMsg& msg) {
    wire::CExpNotify m;
    if (!wire::Read(frame, m)) return false;
    msg.nA = m.nExpression;
    msg.bytes = m.expression;
    return m.nExpression != wire::CExpNotify::kGiven || PosturePayload(msg.bytes);
}

bool ReadActorChange(std::span<const uint8_t> frame, CPuppetMsg& msg) {
    wire::CRActorChg m;
    return wire::Read(frame, m) && TakeActorRecord(m.record, m.blob, msg);
}

bool ReadActorEnter(std::span<const uint8_t> frame, CPuppetMsg& msg) {
    wire::CRActorEnter m;
    if (!wire::Read(frame, m)) return false;
    msg.dwTarget = m.dwActor;
    return TakeActorRecord(m.record, m.blob, msg);
}

bool ReadThing(std::span<const uint8_t> frame, CPuppetMsg& msg) {
    msg.thing = ReadThingEnter(frame);
    return msg.thing.has_value();
}

// The hooks take the whole frame; its fields are checked here once.
bool ReadShot(std::span<const uint8_t> frame, CPuppetMsg& msg) {
    wire::CShotDesc shot;
    if (!wire::Read(frame, shot)) return false;
    msg.texts[0] = shot.strGroup;
    msg.bytes = frame;
    return true;
}

// The receiver takes the whole frame once it is a header or a data piece that reads.
bool ReadSnapshot(std::span<const uint8_t> frame, CPuppetMsg& msg) {
    wire::CSnapshotHeader header;
    wire::CSnapshotPiece piece;
    if (!wire::Read(frame, header) && !wire::Read(frame, piece)) return false;
    msg.bytes = frame;
    return true;
}

using KindReader = bool (*)(std::span<const uint8_t>, CPuppetMsg&);

enum class EFrom : bool {
    Anyone,
    Host,  // only the visited host sends it: taken only from its address while visiting
};

struct CKindRow {
    EMgKind nKind;
    KindReader pRead;
    EFrom from;
};

// Every kind the puppet master handles: how it is read and who may send it.
constexpr CKindRow kKinds[] = {
    {EMgKind::FileReady, ReadTexts<&wire::CFileReady::strName>, EFrom::Host},
    {EMgKind::Lighting, ReadAs<wire::CLighting>, EFrom::Host},
    {EMgKind::WalkTo, ReadAs<wire::CWalkTo>, EFrom::Anyone},
    {EMgKind::Teleport, ReadAs<wire::CTeleport>, EFrom::Anyone},
    {EMgKind::PstNotify, ReadAs<wire::CPstNotify>, EFrom::Anyone},
    {EMgKind::ExpNotify, ReadExpNotify, EFrom::Anyone},
    {EMgKind::JntNotify, ReadAs<wire::CJntNotify>, EFrom::Anyone},
    {EMgKind::RActorChg, ReadActorChange, EFrom::Anyone},
    {EMgKind::Chat, ReadTexts<&wire::CChat::strText>, EFrom::Anyone},
    {EMgKind::Whisper, ReadAs<wire::CWhisper>, EFrom::Anyone},
    {EMgKind::RActorEnter, ReadActorEnter, EFrom::Host},
    {EMgKind::RActorLeave, ReadNothing, EFrom::Anyone},
    {EMgKind::CallFunc, ReadAs<wire::CCallFunc>, EFrom::Host},
    {EMgKind::GroupMove, ReadAs<wire::CGroupMove>, EFrom::Host},
    {EMgKind::Interact, ReadAs<wire::CInteract>, EFrom::Anyone},
    {EMgKind::Confirm, ReadAs<wire::CConfirm>, EFrom::Anyone},
    {EMgKind::ThingEnter, ReadThing, EFrom::Host},
    {EMgKind::ThingLeave, ReadAs<wire::CThingLeave>, EFrom::Host},
    {EMgKind::BeginCI, ReadAs<wire::CBeginCI>, EFrom::Anyone},
    {EMgKind::CI, ReadAs<wire::CCI>, EFrom::Anyone},
    {EMgKind::FInteract, ReadAs<wire::CFInteract>, EFrom::Anyone},
    {EMgKind::Quest, ReadTexts<&wire::CQuest::strPrompt, &wire::CQuest::strRoutine>, EFrom::Host},
    {EMgKind::Ans, ReadTexts<&wire::CAns::strAnswer, &wire::CAns::strRoutine>, EFrom::Anyone},
    {EMgKind::TplInfoChg, ReadAs<wire::CTplInfoChg>, EFrom::Anyone},
    {EMgKind::SendFileVis, ReadAs<wire::CSendFileVis>, EFrom::Anyone},
    {EMgKind::SendFileRsp, ReadAs<wire::CSendFileRsp>, EFrom::Anyone},
    {EMgKind::ThingDragTo, ReadAs<wire::CThingDragTo>, EFrom::Host},
    {EMgKind::Snapshot, ReadSnapshot, EFrom::Anyone},
    {EMgKind::Dismiss, ReadAs<wire::CDismiss>, EFrom::Host},
    {EMgKind::ThingDragToG, ReadAs<wire::CThingDragToG>, EFrom::Host},
    {EMgKind::Paint, ReadAs<wire::CPaint>, EFrom::Host},
    {EMgKind::ServantAdd,
     ReadTexts<&wire::CServantAdd::strName, &wire::CServantAdd::strTemplate,
               &wire::CServantAdd::strOutfit, &wire::CServantAdd::strSoul>,
     EFrom::Host},
    {EMgKind::ServantDel, ReadTexts<&wire::CServantDel::strName>, EFrom::Host},
    {EMgKind::SWalkTo, ReadAs<wire::CSWalkTo>, EFrom::Host},
    {EMgKind::STeleport, ReadAs<wire::CSTeleport>, EFrom::Host},
    {EMgKind::SPstNotify, ReadAs<wire::CSPstNotify>, EFrom::Host},
    {EMgKind::SExpNotify, ReadAs<wire::CSExpNotify>, EFrom::Host},
    {EMgKind::SSay, ReadTexts<&wire::CSSay::strSaid, &wire::CSSay::strServant>, EFrom::Host},
    {EMgKind::LQuest, ReadAs<wire::CLQuest>, EFrom::Host},
    {EMgKind::LAns, ReadAs<wire::CLAns>, EFrom::Anyone},
    {EMgKind::SQuest,
     ReadTexts<&wire::CSQuest::strPrompt, &wire::CSQuest::strRoutine, &wire::CSQuest::strServant>,
     EFrom::Host},
    {EMgKind::SLQuest, ReadAs<wire::CSLQuest>, EFrom::Host},
    {EMgKind::RoomSig, ReadTexts<&wire::CRoomSig::strSignal>, EFrom::Anyone},
    {EMgKind::GroupSay, ReadAs<wire::CGroupSay>, EFrom::Host},
    {EMgKind::PRGroupMove, ReadAs<wire::CPRGroupMove>, EFrom::Anyone},
    {EMgKind::PRGroupRot, ReadAs<wire::CPRGroupRot>, EFrom::Anyone},
    {EMgKind::PackCheck,
     ReadTexts<&wire::CPackCheck::strRoutine, &wire::CPackCheck::strPackage,
               &wire::CPackCheck::strUrl>,
     EFrom::Host},
    {EMgKind::MsgBox, ReadAs<wire::CMsgBox>, EFrom::Host},
    {EMgKind::UrlOpen, ReadTexts<&wire::CUrlOpen::strUrl>, EFrom::Host},
    {EMgKind::ShotDesc, ReadShot, EFrom::Anyone},
    {EMgKind::FurnAdd, ReadAs<wire::CFurnAdd>, EFrom::Host},
    {EMgKind::FurnDel, ReadTexts<&wire::CFurnDel::strName>, EFrom::Host},
    {EMgKind::ThingAllGone, ReadNothing, EFrom::Host},
    {EMgKind::FurnAllGone, ReadNothing, EFrom::Host},
    {EMgKind::OwnerSet,
     ReadTexts<&wire::COwnerSet::strTemplate, &wire::COwnerSet::strOutfit,
               &wire::COwnerSet::strSoul>,
     EFrom::Host},
    {EMgKind::PaintAllGone, ReadNothing, EFrom::Host},
};

// The rows by kind number, for the sender check of every message; kinds beyond it are unknown.
constexpr size_t kKindSlots = 256;
constexpr std::array<const CKindRow*, kKindSlots> kByKind = [] {
    std::array<const CKindRow*, kKindSlots> rows{};
    for (const CKindRow& row : kKinds) rows[size_t(row.nKind)] = &row;
    return rows;
}();

const CKindRow* RowOf(uint16_t nKind) { return nKind < kKindSlots ? kByKind[nKind] : nullptr; }

// The kind's reader called directly, as from a switch: through the row's pointer every message
// would pay an indirect call and its reader could not be inlined (about a tenth slower).
template <size_t... I>
EMgRead ReadByTable(uint16_t nKind, std::span<const uint8_t> frame, CPuppetMsg& msg,
                    std::index_sequence<I...>) {
    EMgRead result = EMgRead::Unknown;
    (void)((nKind == uint16_t(kKinds[I].nKind) &&
            (result = kKinds[I].pRead(frame, msg) ? EMgRead::Ok : EMgRead::Malformed, true)) ||
           ...);
    return result;
}

}  // namespace

EMgRead ReadPuppetMessage(std::span<const uint8_t> message, CPuppetMsg& msg) {
    msg = CPuppetMsg{};
    // Kind and sender as far as they arrived, for the trace of a message that does not read.
    const uint16_t nKind = wire::GetU16(message, 8).value_or(0);
    msg.nKind = EMgKind(nKind);
    msg.dwSender = wire::GetAddress(message, 10).value_or(0);
    if (message.size() < kMgHeader) return EMgRead::Malformed;
    return ReadByTable(nKind, message, msg, std::make_index_sequence<std::size(kKinds)>());
}

std::optional<RemoteThingRecord> ReadThingEnter(std::span<const uint8_t> message) {
    wire::CThingEnter enter;
    // The name becomes a path for pictures, transfers and the inventory.
    if (!wire::Read(message, enter) ||
        !IsPlainFileName(std::string(enter.strName), kRemoteThingNameField - 1))
        return std::nullopt;
    RemoteThingRecord t;
    t.nId = int32_t(enter.nId);
    t.vPosition = enter.vPosition;
    t.afOrientation = enter.afPlacement;
    t.nSupportGroup = enter.nSupportGroup;
    t.nResolutionStep = enter.nResolutionStep;
    t.nWallSizeStep = enter.nWallSizeStep;
    t.nPictureWidth = enter.nPictureWidth;
    t.nPictureHeight = enter.nPictureHeight;
    t.nWriteTime = enter.nWriteTime;
    t.nSize = enter.nSize;
    t.strName = enter.strName;
    t.strTitle = enter.strTitle;
    t.strLink = enter.strLink;
    t.bNoPicture = t.nPictureWidth == -1;
    return t;
}

bool HostOnlyKind(EMgKind nKind) {
    const CKindRow* pRow = RowOf(uint16_t(nKind));
    return pRow && pRow->from == EFrom::Host;
}
