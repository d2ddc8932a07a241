// The checked reading of a visit message for the puppet master. Every field is taken only when it
// lies inside the message, a text only when its NUL does, a count or length only when the bytes
// it announces are there; the whole message is read before anything acts on it.
#include <algorithm>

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

// A kind's record through its wire reader; fill copies its fields into the message.
template <typename R, typename F>
bool ReadWireRecord(std::span<const uint8_t> frame, F&& fill) {
    R record;
    if (!wire::Read(frame, record)) return false;
    fill(record);
    return true;
}

std::vector<std::string> VisitChoices(const std::vector<std::string_view>& choices) {
    return {choices.begin(), choices.end()};
}

bool ReadKind(std::span<const uint8_t> frame, CPuppetMsg& msg) {
    auto& t = msg.texts;
    switch (msg.nKind) {
        case EMgKind::FileReady:
            return ReadWireRecord<wire::CFileReady>(frame, [&](auto& v) { t[0] = v.strName; });
        case EMgKind::Chat:
            return ReadWireRecord<wire::CChat>(frame, [&](auto& v) { t[0] = v.strText; });
        case EMgKind::RoomSig:
            return ReadWireRecord<wire::CRoomSig>(frame, [&](auto& v) { t[0] = v.strSignal; });
        case EMgKind::WalkTo:
            return ReadWireRecord<wire::CWalkTo>(frame, [&](const auto& m) {
                msg.vec = m.vTarget;
                msg.fA = m.fDirection;
                msg.nA = m.nMode;
            });
        case EMgKind::Teleport:
            return ReadWireRecord<wire::CTeleport>(frame, [&](const auto& m) {
                msg.vec = m.vPosition;
                msg.fA = m.fRotX;
                msg.fB = m.fRotY;
            });
        case EMgKind::PstNotify:
            return ReadWireRecord<wire::CPstNotify>(frame,
                                                    [&](const auto& m) { msg.bytes = m.posture; });
        case EMgKind::ExpNotify: {
            wire::CExpNotify m;
            if (!wire::Read(frame, m)) return false;
            msg.nA = m.nExpression;
            msg.bytes = m.expression;
            return m.nExpression != wire::CExpNotify::kGiven || PosturePayload(msg.bytes);
        }
        case EMgKind::JntNotify:
            return ReadWireRecord<wire::CJntNotify>(frame, [&](const auto& m) {
                msg.nA = m.nAxis;
                msg.nB = m.nJoint;
                msg.nC = m.nAngle;
            });
        case EMgKind::RActorChg: {
            wire::CRActorChg m;
            return wire::Read(frame, m) && TakeActorRecord(m.record, m.blob, msg);
        }
        case EMgKind::Whisper:
            return ReadWireRecord<wire::CWhisper>(frame, [&](auto& v) {
                msg.dwTarget = v.dwTo;
                t[0] = v.strText;
            });
        case EMgKind::RActorEnter: {
            wire::CRActorEnter m;
            if (!wire::Read(frame, m)) return false;
            msg.dwTarget = m.dwActor;
            return TakeActorRecord(m.record, m.blob, msg);
        }
        case EMgKind::RActorLeave:
            return true;
        case EMgKind::CallFunc:
            return ReadWireRecord<wire::CCallFunc>(frame, [&](auto& v) {
                msg.dwTarget = v.dwTo;
                t[0] = v.strCall;
            });
        case EMgKind::Interact:
            return ReadWireRecord<wire::CInteract>(frame, [&](const auto& m) {
                msg.dwTarget = m.dwActor;
                t[0] = m.strInteraction;
            });
        case EMgKind::Confirm:
            return ReadWireRecord<wire::CConfirm>(frame, [&](const auto& m) {
                msg.dwTarget = m.dwActor;
                msg.nA = m.nAnswer;
                t[0] = m.strInteraction;
            });
        case EMgKind::BeginCI:
            return ReadWireRecord<wire::CBeginCI>(frame, [&](const auto& m) {
                msg.nA = int32_t(m.nTotal);
                msg.nB = int32_t(m.nPieces);
            });
        case EMgKind::CI: {
            // Pieces larger than any sender makes are refused before anything is stored.
            wire::CCI m;
            if (!wire::Read(frame, m)) return false;
            msg.nA = int32_t(m.nPiece);
            msg.bytes = m.bytes;
            return true;
        }
        case EMgKind::FInteract:
            return ReadWireRecord<wire::CFInteract>(frame, [&](const auto& m) {
                msg.nA = int32_t(m.strInteraction.size());
                t[0] = m.strInteraction;
                t[1] = m.strGroup;
            });
        case EMgKind::TplInfoChg:
            return ReadWireRecord<wire::CTplInfoChg>(frame,
                                                     [&](const auto& m) { msg.bytes = m.scales; });
        case EMgKind::Dismiss:
            // The code and the text are not used, but a sender always writes them.
            return ReadWireRecord<wire::CDismiss>(frame, [&](auto& v) {
                msg.dwTarget = v.dwVisitor;
                msg.nA = v.nCode;
                t[0] = v.strText;
            });
        case EMgKind::ServantAdd:
            return ReadWireRecord<wire::CServantAdd>(frame, [&](auto& v) {
                t = {std::string(v.strName), std::string(v.strTemplate), std::string(v.strOutfit),
                     std::string(v.strSoul)};
            });
        case EMgKind::ServantDel:
            return ReadWireRecord<wire::CServantDel>(frame, [&](auto& v) { t[0] = v.strName; });
        case EMgKind::SWalkTo:
            return ReadWireRecord<wire::CSWalkTo>(frame, [&](const auto& m) {
                msg.vec = m.vTarget;
                msg.fA = m.fDirection;
                msg.nA = m.nFast;
                t[0] = m.strServant;
            });
        case EMgKind::STeleport:
            return ReadWireRecord<wire::CSTeleport>(frame, [&](const auto& m) {
                msg.vec = m.vPosition;
                msg.fA = m.fRotX;
                msg.fB = m.fRotY;
                t[0] = m.strServant;
            });
        case EMgKind::SPstNotify:
            return ReadWireRecord<wire::CSPstNotify>(frame, [&](const auto& m) {
                t[0] = m.strServant;
                msg.bytes = m.posture;
            });
        case EMgKind::SExpNotify:
            return ReadWireRecord<wire::CSExpNotify>(frame, [&](const auto& m) {
                msg.nA = m.nExpression;
                t[0] = m.strServant;
            });
        case EMgKind::SSay:
            return ReadWireRecord<wire::CSSay>(frame, [&](auto& v) {
                t[0] = v.strSaid;
                t[1] = v.strServant;
            });
        case EMgKind::ShotDesc:
            // The hooks take the whole frame; its fields are checked here once.
            return ReadWireRecord<wire::CShotDesc>(frame, [&](const auto& shot) {
                t[0] = shot.strGroup;
                msg.bytes = frame;
            });
        case EMgKind::OwnerSet:
            return ReadWireRecord<wire::COwnerSet>(frame, [&](auto& v) {
                t[0] = v.strTemplate;
                t[1] = v.strOutfit;
                t[2] = v.strSoul;
            });
        case EMgKind::PackCheck:
            return ReadWireRecord<wire::CPackCheck>(frame, [&](auto& v) {
                t[0] = v.strRoutine;
                t[1] = v.strPackage;
                t[2] = v.strUrl;
            });
        case EMgKind::Lighting:
            return ReadWireRecord<wire::CLighting>(frame, [&](const auto& lighting) {
                msg.nA = lighting.nAmbient;
                msg.nB = lighting.nDiffuse;
                msg.nC = lighting.nFlags;
                msg.vec = lighting.vDirection;
            });
        case EMgKind::GroupMove:
            return ReadWireRecord<wire::CGroupMove>(frame, [&](const auto& move) {
                msg.nA = int32_t(move.nGroup);
                msg.vec = move.vPosition;
                t[0] = move.strName;
            });
        case EMgKind::ThingEnter:
            msg.thing = ReadThingEnter(frame);
            return msg.thing.has_value();
        case EMgKind::ThingLeave:
            return ReadWireRecord<wire::CThingLeave>(
                frame, [&](const auto& leave) { msg.nA = int32_t(leave.nId); });
        case EMgKind::Quest:
            return ReadWireRecord<wire::CQuest>(frame, [&](auto& v) {
                t[0] = v.strPrompt;
                t[1] = v.strRoutine;
            });
        case EMgKind::Ans:
            return ReadWireRecord<wire::CAns>(frame, [&](auto& v) {
                t[0] = v.strAnswer;
                t[1] = v.strRoutine;
            });
        case EMgKind::SendFileVis:
            return ReadWireRecord<wire::CSendFileVis>(frame, [&](auto& v) {
                msg.nA = int32_t(v.nHandle);
                msg.dwTarget = v.dwTo;
                t[0] = v.strName;
            });
        case EMgKind::SendFileRsp:
            return ReadWireRecord<wire::CSendFileRsp>(frame, [&](auto& v) {
                msg.nA = int32_t(v.nHandle);
                msg.nB = v.nAnswer;
                msg.dwTarget = v.dwTo;
            });
        case EMgKind::ThingDragTo:
            return ReadWireRecord<wire::CThingDragTo>(frame, [&](const auto& drag) {
                msg.nA = int32_t(drag.nId);
                msg.nB = drag.nType;
                msg.vec = drag.vPosition;
                msg.nC = drag.nSection;
                msg.nD = drag.nExtra;
            });
        case EMgKind::Snapshot: {
            // The receiver takes the whole frame once it is a header or a data piece that reads.
            wire::CSnapshotHeader header;
            wire::CSnapshotPiece piece;
            if (!wire::Read(frame, header) && !wire::Read(frame, piece)) return false;
            msg.bytes = frame;
            return true;
        }
        case EMgKind::ThingDragToG:
            return ReadWireRecord<wire::CThingDragToG>(frame, [&](const auto& drag) {
                msg.nA = int32_t(drag.nId);
                msg.vec = drag.vPosition;
                msg.nB = int32_t(drag.nGroup);
                t[0] = drag.strGroup;
            });
        case EMgKind::Paint:
            return ReadWireRecord<wire::CPaint>(frame, [&](const auto& paint) {
                msg.nA = int32_t(paint.nNumber);
                t[0] = paint.strText;
            });
        case EMgKind::LQuest:
            return ReadWireRecord<wire::CLQuest>(frame, [&](auto& v) {
                t[0] = v.strPrompt;
                t[1] = v.strRoutine;
                msg.choices = VisitChoices(v.choices);
            });
        case EMgKind::LAns:
            return ReadWireRecord<wire::CLAns>(frame, [&](auto& v) {
                msg.nA = v.nIndex;
                t[0] = v.strRoutine;
            });
        case EMgKind::SQuest:
            return ReadWireRecord<wire::CSQuest>(frame, [&](auto& v) {
                t[0] = v.strPrompt;
                t[1] = v.strRoutine;
                t[2] = v.strServant;
            });
        case EMgKind::SLQuest:
            return ReadWireRecord<wire::CSLQuest>(frame, [&](auto& v) {
                t[0] = v.strPrompt;
                t[1] = v.strRoutine;
                t[2] = v.strServant;
                msg.choices = VisitChoices(v.choices);
            });
        case EMgKind::GroupSay:
            // The group's name, the text, the speaker's name (empty when the frame has none).
            return ReadWireRecord<wire::CGroupSay>(frame, [&](auto& v) {
                t[0] = v.strGroup;
                t[1] = v.strText;
                t[2] = v.logName.value_or(std::string_view());
            });
        case EMgKind::PRGroupMove:
            return ReadWireRecord<wire::CPRGroupMove>(frame, [&](const auto& move) {
                msg.vec = move.vPosition;
                t[0] = move.strName;
            });
        case EMgKind::FurnAdd:
            return ReadWireRecord<wire::CFurnAdd>(frame, [&](const auto& add) {
                msg.vec = add.vPosition;
                t[0] = add.strRecord;
            });
        case EMgKind::PRGroupRot:
            return ReadWireRecord<wire::CPRGroupRot>(frame, [&](const auto& rot) {
                msg.nA = rot.nDegrees;
                t[0] = rot.strName;
            });
        case EMgKind::MsgBox:
            return ReadWireRecord<wire::CMsgBox>(frame, [&](auto& v) {
                t[0] = v.strMessage;
                t[1] = v.strCaption;
                msg.nA = v.nType;
            });
        case EMgKind::UrlOpen:
            return ReadWireRecord<wire::CUrlOpen>(frame, [&](auto& v) { t[0] = v.strUrl; });
        case EMgKind::FurnDel:
            return ReadWireRecord<wire::CFurnDel>(frame,
                                                  [&](const auto& del) { t[0] = del.strName; });
        case EMgKind::ThingAllGone:
        case EMgKind::FurnAllGone:
        case EMgKind::PaintAllGone:
            return true;
    }
    return false;
}

bool KnownKind(uint16_t nKind) {
    switch (EMgKind(nKind)) {
        case EMgKind::FileReady:
        case EMgKind::Lighting:
        case EMgKind::WalkTo:
        case EMgKind::Teleport:
        case EMgKind::PstNotify:
        case EMgKind::ExpNotify:
        case EMgKind::JntNotify:
        case EMgKind::RActorChg:
        case EMgKind::Chat:
        case EMgKind::Whisper:
        case EMgKind::RActorEnter:
        case EMgKind::RActorLeave:
        case EMgKind::CallFunc:
        case EMgKind::GroupMove:
        case EMgKind::Interact:
        case EMgKind::Confirm:
        case EMgKind::ThingEnter:
        case EMgKind::ThingLeave:
        case EMgKind::BeginCI:
        case EMgKind::CI:
        case EMgKind::FInteract:
        case EMgKind::Quest:
        case EMgKind::Ans:
        case EMgKind::TplInfoChg:
        case EMgKind::SendFileVis:
        case EMgKind::SendFileRsp:
        case EMgKind::ThingDragTo:
        case EMgKind::Snapshot:
        case EMgKind::Dismiss:
        case EMgKind::ThingDragToG:
        case EMgKind::Paint:
        case EMgKind::ServantAdd:
        case EMgKind::ServantDel:
        case EMgKind::SWalkTo:
        case EMgKind::STeleport:
        case EMgKind::SPstNotify:
        case EMgKind::SExpNotify:
        case EMgKind::SSay:
        case EMgKind::LQuest:
        case EMgKind::LAns:
        case EMgKind::SQuest:
        case EMgKind::SLQuest:
        case EMgKind::RoomSig:
        case EMgKind::GroupSay:
        case EMgKind::PRGroupMove:
        case EMgKind::PRGroupRot:
        case EMgKind::PackCheck:
        case EMgKind::MsgBox:
        case EMgKind::UrlOpen:
        case EMgKind::ShotDesc:
        case EMgKind::FurnAdd:
        case EMgKind::FurnDel:
        case EMgKind::ThingAllGone:
        case EMgKind::FurnAllGone:
        case EMgKind::OwnerSet:
        case EMgKind::PaintAllGone:
            return true;
    }
    return false;
}

}  // namespace

EMgRead ReadPuppetMessage(std::span<const uint8_t> message, CPuppetMsg& msg) {
    msg = CPuppetMsg{};
    // Kind and sender as far as they arrived, for the trace of a message that does not read.
    const uint16_t nKind = wire::GetU16(message, 8).value_or(0);
    msg.nKind = EMgKind(nKind);
    msg.dwSender = wire::GetAddress(message, 10).value_or(0);
    if (message.size() < kMgHeader) return EMgRead::Malformed;
    if (!KnownKind(nKind)) return EMgRead::Unknown;
    return ReadKind(message, msg) ? EMgRead::Ok : EMgRead::Malformed;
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
    switch (nKind) {
        case EMgKind::Lighting:
        case EMgKind::GroupMove:
        case EMgKind::ThingEnter:
        case EMgKind::ThingLeave:
        case EMgKind::Quest:
        case EMgKind::ThingDragTo:
        case EMgKind::ThingDragToG:
        case EMgKind::Paint:
        case EMgKind::LQuest:
        case EMgKind::SQuest:
        case EMgKind::SLQuest:
        case EMgKind::GroupSay:
        case EMgKind::PackCheck:
        case EMgKind::MsgBox:
        case EMgKind::UrlOpen:
        case EMgKind::FurnAdd:
        case EMgKind::FurnDel:
        case EMgKind::ThingAllGone:
        case EMgKind::FurnAllGone:
        case EMgKind::PaintAllGone:
        case EMgKind::FileReady:
        case EMgKind::RActorEnter:
        case EMgKind::CallFunc:
        case EMgKind::Dismiss:
        case EMgKind::ServantAdd:
        case EMgKind::ServantDel:
        case EMgKind::SWalkTo:
        case EMgKind::STeleport:
        case EMgKind::SPstNotify:
        case EMgKind::SExpNotify:
        case EMgKind::SSay:
        case EMgKind::OwnerSet:
            return true;
        default:
            return false;
    }
}
