#pragma once

// Field records, writers and checked readers of the peer messages about actors: movement of the
// own actor and of servants, postures, expressions and joints, the actor description records,
// interactions and the pieces of a large creation record.
//
// Write answers the frame's length, or -1 (nothing written) when the frame would be 1024 bytes
// or more, does not fit the buffer, or a field holds a value its place cannot carry. Read fills
// the record only from a frame of the record's kind whose every field lies inside its length;
// otherwise the record is untouched and the answer is false.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/math/Vector.h"
#include "net/wire/PayloadCodec.h"
#include "net/wire/PeerWire.h"

namespace wire {

// "No direction" (and, for a servant's walk, "no target" in x): the largest float.
inline constexpr float kNoDirection = 3.4028235e38f;
// The address that names the sender's own actor in an interaction or a confirmation.
inline constexpr uint32_t kOwnActor = 0xFFFFFFFFu;
// The actor description record travels whole; its blob follows it separately.
inline constexpr size_t kActorRecordSize = 388;
// The record's blob length and blob place: meaningless to a peer, so an entering actor's
// record carries zeros there.
inline constexpr size_t kActorRecordBlobWordsAt = 364;
inline constexpr size_t kActorRecordBlobWordsSize = 8;
// The zero filler after an entering actor's blob.
inline constexpr size_t kActorEnterFiller = 12;
inline constexpr size_t kMaxServantName = 511;
inline constexpr size_t kMaxCIPiece = 512;
inline constexpr uint32_t kMaxCITotal = 100000;
inline constexpr uint32_t kMaxJointIndex = 127;

// ---- posture payload ----
// A sequence of joint entries ended by the frame's length: one byte 0x80 + j for a joint with
// all three angles 0, else byte j and a word flex * 2^18 + twist * 2^9 + pivot. Which joint j is
// belongs to the actor's template.
struct CJointEntry {
    uint32_t nJoint = 0;
    int32_t nFlex = 0;
    int32_t nTwist = 0;
    int32_t nPivot = 0;
};

// One entry at the front of out: its size (1 or 5), or 0 when it does not fit or the joint
// index is above 127.
size_t EncodeJointEntry(std::span<uint8_t> out, const CJointEntry& entry);
// The entry at the front of in: its size, or 0 when in is empty or ends inside the entry. Flex
// keeps its sign; twist and pivot come back as 0 … 511.
size_t DecodeJointEntry(std::span<const uint8_t> in, CJointEntry& entry);
// The entries appended to out; false, and out unchanged, when a joint index is above 127.
bool EncodePosture(std::span<const CJointEntry> entries, std::vector<uint8_t>& out);
// Every entry; false, and entries unchanged, when the last one is cut short.
bool DecodePosture(std::span<const uint8_t> bytes, std::vector<CJointEntry>& entries);
// Whether the bytes are whole entries.
bool IsPosture(std::span<const uint8_t> bytes);

// ---- movement ----
struct CWalkTo {
    static constexpr uint16_t kKind = MG_WALKTO;
    CVector vTarget;
    float fDirection = kNoDirection;  // about the vertical axis, radians
    int32_t nMode = 0;                // the speed mode of the actor's walk
};

struct CTeleport {
    static constexpr uint16_t kKind = MG_TELEPORT;
    CVector vPosition;
    float fRotX = 0.0f;
    float fRotY = 0.0f;
};

struct CSWalkTo {
    static constexpr uint16_t kKind = MG_SWALKTO;
    CVector vTarget;  // x = kNoDirection for no target
    float fDirection = kNoDirection;
    int32_t nFast = 0;
    std::string_view strServant;
};

struct CSTeleport {
    static constexpr uint16_t kKind = MG_STELEPORT;
    CVector vPosition;
    float fRotX = 0.0f;
    float fRotY = 0.0f;
    std::string_view strServant;
};

// ---- postures, expressions, joints ----
struct CPstNotify {
    static constexpr uint16_t kKind = MG_PSTNOTIFY;
    std::span<const uint8_t> posture;  // encoded joint entries
};

struct CSPstNotify {
    static constexpr uint16_t kKind = MG_SPSTNOTIFY;
    std::string_view strServant;  // at most 511 characters
    std::span<const uint8_t> posture;
};

// An expression by number, or with -1 one given as k > 0 bytes the actors interpret.
struct CExpNotify {
    static constexpr uint16_t kKind = MG_EXPNOTIFY;
    static constexpr int32_t kGiven = -1;
    int32_t nExpression = 0;
    std::span<const uint8_t> expression;  // only with kGiven
};

struct CSExpNotify {
    static constexpr uint16_t kKind = MG_SEXPNOTIFY;
    int32_t nExpression = 0;
    std::string_view strServant;
};

struct CJntNotify {
    static constexpr uint16_t kKind = MG_JNTNOTIFY;
    int32_t nAxis = 0;  // 0 flex, 1 twist, 2 pivot
    int32_t nJoint = 0;
    int32_t nAngle = 0;
};

// ---- actor records ----
struct CRActorChg {
    static constexpr uint16_t kKind = MG_RACTORCHG;
    std::span<const uint8_t> record;  // kActorRecordSize bytes
    std::span<const uint8_t> blob;    // the state blob
};

struct CRActorEnter {
    static constexpr uint16_t kKind = MG_RACTORENTER;
    std::span<const uint8_t> record;  // kActorRecordSize bytes; the blob words go out as 0
    uint32_t dwActor = 0;             // network order
    std::span<const uint8_t> blob;    // the record's blob
};

struct CTplInfoChg {
    static constexpr uint16_t kKind = MG_TPLINFOCHG;
    std::span<const uint8_t> scales;
};

// ---- interactions ----
struct CInteract {
    static constexpr uint16_t kKind = MG_INTERACT;
    uint32_t dwActor = kOwnActor;  // network order
    std::string_view strInteraction;
};

struct CConfirm {
    static constexpr uint16_t kKind = MG_CONFIRM;
    uint32_t dwActor = kOwnActor;
    int32_t nAnswer = 0;
    std::string_view strInteraction;
};

// The count word ahead of the names is the interaction's length without its NUL.
struct CFInteract {
    static constexpr uint16_t kKind = MG_FINTERACT;
    std::string_view strInteraction;
    std::string_view strGroup;
};

// ---- multi-part records ----
// The total is 1 … 100000 when written; a reader hands any total on to the store that judges it.
struct CBeginCI {
    static constexpr uint16_t kKind = MG_BEGIN_CI;
    uint32_t nTotal = 0;
    uint32_t nPieces = 0;
};

struct CCI {
    static constexpr uint16_t kKind = MG_CI;
    uint32_t nPiece = 0;
    std::span<const uint8_t> bytes;  // at most kMaxCIPiece
};

int Write(std::span<uint8_t> out, uint32_t dwSender, const CWalkTo& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CTeleport& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CSWalkTo& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CSTeleport& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CPstNotify& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CSPstNotify& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CExpNotify& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CSExpNotify& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CJntNotify& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CRActorChg& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CRActorEnter& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CTplInfoChg& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CInteract& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CConfirm& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CFInteract& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CBeginCI& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CCI& r);

bool Read(std::span<const uint8_t> frame, CWalkTo& r);
bool Read(std::span<const uint8_t> frame, CTeleport& r);
bool Read(std::span<const uint8_t> frame, CSWalkTo& r);
bool Read(std::span<const uint8_t> frame, CSTeleport& r);
bool Read(std::span<const uint8_t> frame, CPstNotify& r);
bool Read(std::span<const uint8_t> frame, CSPstNotify& r);
bool Read(std::span<const uint8_t> frame, CExpNotify& r);
bool Read(std::span<const uint8_t> frame, CSExpNotify& r);
bool Read(std::span<const uint8_t> frame, CJntNotify& r);
bool Read(std::span<const uint8_t> frame, CRActorChg& r);
bool Read(std::span<const uint8_t> frame, CRActorEnter& r);
bool Read(std::span<const uint8_t> frame, CTplInfoChg& r);
bool Read(std::span<const uint8_t> frame, CInteract& r);
bool Read(std::span<const uint8_t> frame, CConfirm& r);
bool Read(std::span<const uint8_t> frame, CFInteract& r);
bool Read(std::span<const uint8_t> frame, CBeginCI& r);
bool Read(std::span<const uint8_t> frame, CCI& r);

}  // namespace wire
