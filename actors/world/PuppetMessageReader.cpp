// The checked reading of a visit message for the puppet master. Every field is taken only when it
// lies inside the message, a text only when its NUL does, a count or length only when the bytes
// it announces are there; the whole message is read before anything acts on it.
#include <algorithm>
#include <cstring>

#include "actors/model/ActorDesc.h"
#include "actors/world/PuppetMessage.h"
#include "base/crypt/Scrambler.h"
#include "base/files/FileTools.h"
#include "net/wire/ThingPayloads.h"

namespace {

constexpr size_t kKindAt = 8;
constexpr size_t kSenderAt = 10;
constexpr size_t kRecordAt = kMgHeader;
constexpr size_t kAfterRecord = kRecordAt + kActorDescRecordSize;  // 402
// Shot descriptions: the fixed part, the target type and what follows for types 1 and 2.
constexpr size_t kShotFixed = 54;
constexpr size_t kShotTypeAt = 42;
constexpr int32_t kShotTargetActor = 1;
constexpr int32_t kShotTargetGroup = 2;

class CMgReader {
public:
    explicit CMgReader(std::span<const uint8_t> message) : m_m(message) {}

    bool Has(size_t nAt, size_t nCount) const {
        return nAt <= m_m.size() && m_m.size() - nAt >= nCount;
    }
    bool U32(size_t nAt, uint32_t& n) const {
        if (!Has(nAt, 4)) return false;
        const uint8_t* p = m_m.data() + nAt;
        n = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return true;
    }
    bool I32(size_t nAt, int32_t& n) const {
        uint32_t u = 0;
        if (!U32(nAt, u)) return false;
        n = int32_t(u);
        return true;
    }
    bool F32(size_t nAt, float& f) const {
        uint32_t u = 0;
        if (!U32(nAt, u)) return false;
        std::memcpy(&f, &u, 4);
        return true;
    }
    bool Vec(size_t nAt, CVector& v) const {
        return F32(nAt, v.x) && F32(nAt + 4, v.y) && F32(nAt + 8, v.z);
    }
    // A text whose NUL lies inside; *pNext is the offset after the NUL.
    bool Text(size_t nAt, std::string& s, size_t* pNext = nullptr) const {
        if (nAt >= m_m.size()) return false;
        const auto begin = m_m.begin() + std::ptrdiff_t(nAt);
        const auto nul = std::find(begin, m_m.end(), uint8_t(0));
        if (nul == m_m.end()) return false;
        s.assign(begin, nul);
        if (pNext) *pNext = size_t(nul - m_m.begin()) + 1;
        return true;
    }
    // A scrambled text: everything from nAt to the end unscrambled as one run (the sender's
    // count), then a text whose NUL lies inside that run.
    bool ScrambledText(size_t nAt, std::string& s) const {
        if (nAt >= m_m.size()) return false;
        std::string run(m_m.begin() + std::ptrdiff_t(nAt), m_m.end());
        ScrambleBytes(run.data(), run.size(), ScramblerKeyText());
        const size_t nNul = run.find('\0');
        if (nNul == std::string::npos) return false;
        run.resize(nNul);
        s = std::move(run);
        return true;
    }
    bool Bytes(size_t nAt, size_t nCount, std::span<const uint8_t>& out) const {
        if (!Has(nAt, nCount)) return false;
        out = m_m.subspan(nAt, nCount);
        return true;
    }
    // A length word at nAt, 0 to nMax, and that many bytes right after it.
    bool CountedBytes(size_t nAt, uint32_t nMax, std::span<const uint8_t>& out) const {
        uint32_t n = 0;
        return U32(nAt, n) && n <= nMax && Bytes(nAt + 4, n, out);
    }
    std::span<const uint8_t> From(size_t nAt) const { return m_m.subspan(nAt); }
    size_t Size() const { return m_m.size(); }

private:
    std::span<const uint8_t> m_m;
};

// Joint records to the end: each whole (a byte of 128 or more, or a joint byte and its word).
bool JointRecords(std::span<const uint8_t> records) {
    size_t i = 0;
    while (i < records.size()) i += records[i] >= 0x80 ? 1 : 5;
    return i == records.size();
}

// A face posture: the name's length word, the name, and its values ended by a NUL.
bool PosturePayload(std::span<const uint8_t> payload) {
    if (payload.size() < 4) return false;
    const uint32_t n = uint32_t(payload[0]) | uint32_t(payload[1]) << 8 |
                       uint32_t(payload[2]) << 16 | uint32_t(payload[3]) << 24;
    if (n > payload.size() - 4) return false;
    const auto values = payload.subspan(4 + n);
    return std::find(values.begin(), values.end(), uint8_t(0)) != values.end();
}

// A count word and that many texts; a count beyond what the bytes could hold is refused before
// anything is kept.
bool Choices(const CMgReader& r, size_t nAt, std::vector<std::string>& out) {
    uint32_t nCount = 0;
    if (!r.U32(nAt, nCount) || nCount > r.Size() - nAt - 4) return false;
    size_t nNext = nAt + 4;
    out.resize(nCount);
    for (std::string& s : out)
        if (!r.Text(nNext, s, &nNext)) return false;
    return true;
}

bool ReadRecord(const CMgReader& r, CPuppetMsg& msg) {
    std::span<const uint8_t> bytes;
    if (!r.Bytes(kRecordAt, kActorDescRecordSize, bytes)) return false;
    msg.record = ActorDescRecord::FromBytes(bytes);
    return msg.record.has_value();
}

bool ReadKind(const CMgReader& r, CPuppetMsg& msg) {
    auto& t = msg.texts;
    size_t nNext = 0;
    switch (msg.nKind) {
        case EMgKind::FileReady:
        case EMgKind::Chat:
        case EMgKind::RoomSig:
            return r.ScrambledText(14, t[0]);
        case EMgKind::WalkTo:
            return r.Vec(14, msg.vec) && r.F32(26, msg.fA) && r.I32(30, msg.nA);
        case EMgKind::Teleport:
            return r.Vec(14, msg.vec) && r.F32(26, msg.fA) && r.F32(30, msg.fB);
        case EMgKind::PstNotify:
            msg.bytes = r.From(14);
            return JointRecords(msg.bytes);
        case EMgKind::ExpNotify:
            if (!r.I32(14, msg.nA)) return false;
            if (msg.nA != -1) return true;
            msg.bytes = r.From(18);
            return PosturePayload(msg.bytes);
        case EMgKind::JntNotify:
            return r.I32(14, msg.nA) && r.I32(18, msg.nB) && r.I32(22, msg.nC);
        case EMgKind::RActorChg:
            // Blob lengths beyond what an actor makes are refused before a record is made.
            return ReadRecord(r, msg) && r.CountedBytes(kAfterRecord, kMaxStateBlob, msg.bytes);
        case EMgKind::Whisper:
            return r.U32(14, msg.dwTarget) && r.ScrambledText(18, t[0]);
        case EMgKind::RActorEnter:
            return ReadRecord(r, msg) && r.U32(kAfterRecord, msg.dwTarget) &&
                   r.CountedBytes(kAfterRecord + 4, kMaxStateBlob, msg.bytes);
        case EMgKind::RActorLeave:
            return true;
        case EMgKind::CallFunc:
        case EMgKind::Interact:
            return r.U32(14, msg.dwTarget) && r.Text(18, t[0]);
        case EMgKind::Confirm:
            return r.U32(14, msg.dwTarget) && r.I32(18, msg.nA) && r.Text(22, t[0]);
        case EMgKind::BeginCI:
            return r.I32(14, msg.nA) && r.I32(18, msg.nB);
        case EMgKind::CI:
            // Pieces larger than any sender makes are refused before anything is stored.
            return r.I32(14, msg.nA) && r.CountedBytes(18, kMgCIPieceMax, msg.bytes);
        case EMgKind::FInteract: {
            // The name's length without its NUL, the name, the group's name after the NUL.
            if (!r.I32(14, msg.nA) || msg.nA < 0 || !r.Text(18, t[0], &nNext)) return false;
            return nNext == 18 + size_t(msg.nA) + 1 && r.Text(nNext, t[1]);
        }
        case EMgKind::TplInfoChg:
            return r.CountedBytes(14, uint32_t(INT32_MAX), msg.bytes);
        case EMgKind::Dismiss:
            // The code and the text are not used, but a sender always writes them.
            return r.U32(14, msg.dwTarget) && r.I32(18, msg.nA) && r.Text(22, t[0]);
        case EMgKind::ServantAdd:
            // Name, template, outfit, soul: the order the sender writes (the soul may be empty).
            return r.Text(14, t[0], &nNext) && r.Text(nNext, t[1], &nNext) &&
                   r.Text(nNext, t[2], &nNext) && r.Text(nNext, t[3]);
        case EMgKind::ServantDel:
            return r.Text(14, t[0]);
        case EMgKind::SWalkTo:
            return r.Vec(14, msg.vec) && r.F32(26, msg.fA) && r.I32(30, msg.nA) && r.Text(34, t[0]);
        case EMgKind::STeleport:
            return r.Vec(14, msg.vec) && r.F32(26, msg.fA) && r.F32(30, msg.fB) && r.Text(34, t[0]);
        case EMgKind::SPstNotify:
            if (!r.Text(14, t[0], &nNext)) return false;
            msg.bytes = r.From(nNext);
            return JointRecords(msg.bytes);
        case EMgKind::SExpNotify:
            return r.I32(14, msg.nA) && r.Text(18, t[0]);
        case EMgKind::SSay:
            return r.Text(14, t[0], &nNext) && r.Text(nNext, t[1]);
        case EMgKind::ShotDesc: {
            int32_t nType = 0;
            if (!r.Has(0, kShotFixed) || !r.I32(kShotTypeAt, nType)) return false;
            if (nType == kShotTargetActor && !r.Has(kShotFixed, 4)) return false;
            if (nType == kShotTargetGroup && !r.Text(kShotFixed, t[0])) return false;
            msg.bytes = r.From(0);
            return true;
        }
        case EMgKind::OwnerSet:
        case EMgKind::PackCheck:
            return r.Text(14, t[0], &nNext) && r.Text(nNext, t[1], &nNext) && r.Text(nNext, t[2]);
        case EMgKind::Lighting: {
            wire::CLighting lighting;
            if (!wire::Read(r.From(0), lighting)) return false;
            msg.nA = lighting.nAmbient;
            msg.nB = lighting.nDiffuse;
            msg.nC = lighting.nFlags;
            msg.vec = lighting.vDirection;
            return true;
        }
        case EMgKind::GroupMove: {
            wire::CGroupMove move;
            if (!wire::Read(r.From(0), move)) return false;
            msg.nA = int32_t(move.nGroup);
            msg.vec = move.vPosition;
            t[0] = move.strName;
            return true;
        }
        case EMgKind::ThingEnter:
            msg.thing = ReadThingEnter(r.From(0));
            return msg.thing.has_value();
        case EMgKind::ThingLeave: {
            wire::CThingLeave leave;
            if (!wire::Read(r.From(0), leave)) return false;
            msg.nA = int32_t(leave.nId);
            return true;
        }
        case EMgKind::Quest:
        case EMgKind::Ans:
            return r.Text(14, t[0], &nNext) && r.Text(nNext, t[1]);
        case EMgKind::SendFileVis:
            return r.I32(14, msg.nA) && r.U32(18, msg.dwTarget) && r.Text(22, t[0]);
        case EMgKind::SendFileRsp:
            return r.I32(14, msg.nA) && r.I32(18, msg.nB) && r.U32(22, msg.dwTarget);
        case EMgKind::ThingDragTo: {
            wire::CThingDragTo drag;
            if (!wire::Read(r.From(0), drag)) return false;
            msg.nA = int32_t(drag.nId);
            msg.nB = drag.nType;
            msg.vec = drag.vPosition;
            msg.nC = drag.nSection;
            msg.nD = drag.nExtra;
            return true;
        }
        case EMgKind::Snapshot:
            msg.bytes = r.From(0);
            return true;
        case EMgKind::ThingDragToG: {
            wire::CThingDragToG drag;
            if (!wire::Read(r.From(0), drag)) return false;
            msg.nA = int32_t(drag.nId);
            msg.vec = drag.vPosition;
            msg.nB = int32_t(drag.nGroup);
            t[0] = drag.strGroup;
            return true;
        }
        case EMgKind::Paint: {
            wire::CPaint paint;
            if (!wire::Read(r.From(0), paint)) return false;
            msg.nA = int32_t(paint.nNumber);
            t[0] = paint.strText;
            return true;
        }
        case EMgKind::LQuest:
            return r.Text(14, t[0], &nNext) && r.Text(nNext, t[1], &nNext) &&
                   Choices(r, nNext, msg.choices);
        case EMgKind::LAns:
            return r.I32(14, msg.nA) && r.Text(18, t[0]);
        case EMgKind::SQuest:
            return r.Text(14, t[0], &nNext) && r.Text(nNext, t[1], &nNext) && r.Text(nNext, t[2]);
        case EMgKind::SLQuest:
            return r.Text(14, t[0], &nNext) && r.Text(nNext, t[1], &nNext) &&
                   r.Text(nNext, t[2], &nNext) && Choices(r, nNext, msg.choices);
        case EMgKind::GroupSay:
            // The group's name, the text, the speaker's name.
            return r.Text(14, t[0], &nNext) && r.Text(nNext, t[1], &nNext) && r.Text(nNext, t[2]);
        case EMgKind::PRGroupMove: {
            wire::CPRGroupMove move;
            if (!wire::Read(r.From(0), move)) return false;
            msg.vec = move.vPosition;
            t[0] = move.strName;
            return true;
        }
        case EMgKind::FurnAdd: {
            wire::CFurnAdd add;
            if (!wire::Read(r.From(0), add)) return false;
            msg.vec = add.vPosition;
            t[0] = add.strRecord;
            return true;
        }
        case EMgKind::PRGroupRot: {
            wire::CPRGroupRot rot;
            if (!wire::Read(r.From(0), rot)) return false;
            msg.nA = rot.nDegrees;
            t[0] = rot.strName;
            return true;
        }
        case EMgKind::MsgBox:
            return r.Text(14, t[0], &nNext) && r.Text(nNext, t[1], &nNext) && r.I32(nNext, msg.nA);
        case EMgKind::UrlOpen:
            return r.ScrambledText(14, t[0]);
        case EMgKind::FurnDel: {
            wire::CFurnDel del;
            if (!wire::Read(r.From(0), del)) return false;
            t[0] = del.strName;
            return true;
        }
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
    const CMgReader r(message);
    uint32_t nKindWord = 0;
    if (r.Has(kKindAt, 2))
        nKindWord = uint32_t(message[kKindAt]) | uint32_t(message[kKindAt + 1]) << 8;
    msg.nKind = EMgKind(nKindWord);
    r.U32(kSenderAt, msg.dwSender);
    if (message.size() < kMgHeader) return EMgRead::Malformed;
    if (!KnownKind(uint16_t(nKindWord))) return EMgRead::Unknown;
    return ReadKind(r, msg) ? EMgRead::Ok : EMgRead::Malformed;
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
