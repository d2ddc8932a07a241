#pragma once

// The puppet master's side of a received visit message: one checked reading of the whole
// message into CPuppetMsg, then its effect on puppets, servants and the owner. A message that
// fails a check has no effect at all. Main thread only; nothing is kept between messages.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "actors/model/ActorDescRecord.h"
#include "base/math/Vector.h"

class CVisSock;

// The visit message kinds the puppet master reads.
enum class EMgKind : uint16_t {
    FileReady = 7,
    WalkTo = 16,
    Teleport = 17,
    PstNotify = 18,
    ExpNotify = 19,
    JntNotify = 20,
    RActorChg = 21,
    Chat = 22,
    Whisper = 23,
    RActorEnter = 24,
    RActorLeave = 25,
    CallFunc = 26,
    Interact = 38,
    Confirm = 39,
    BeginCI = 48,
    CI = 49,
    FInteract = 50,
    TplInfoChg = 54,
    Dismiss = 66,
    ServantAdd = 96,
    ServantDel = 97,
    SWalkTo = 98,
    STeleport = 99,
    SPstNotify = 100,
    SExpNotify = 101,
    SSay = 102,
    RoomSig = 109,
    ShotDesc = 118,
    OwnerSet = 125,
};

inline constexpr size_t kMgHeader = 14;
// The largest piece of creation information a sender makes.
inline constexpr uint32_t kMgCIPieceMax = 512;

// One message as read: the fields its kind carries, the texts unscrambled. The byte spans point
// into the message.
struct CPuppetMsg {
    EMgKind nKind{};
    uint32_t dwSender = 0;  // as it lies in the header (network order)
    uint32_t dwTarget = 0;  // an addressed actor or user, -1 for none
    CVector vec{};
    float fA = 0.0f;
    float fB = 0.0f;
    int32_t nA = 0;
    int32_t nB = 0;
    int32_t nC = 0;
    std::array<std::string, 4> texts;
    std::span<const uint8_t> bytes;
    std::optional<ActorDescRecord> record;
};

enum class EMgRead {
    Ok,
    Malformed,  // a field, text, count or length outside the message
    Unknown,    // a kind the puppet master does not handle
};

// Reads the whole message; Ok only when every field the kind's handler uses lies inside it.
EMgRead ReadPuppetMessage(std::span<const uint8_t> message, CPuppetMsg& msg);

// The message's effect: 1, or 0 when a handler raised (after the trace line).
int MessageForPuppet(const uint8_t* pMessage, size_t nLength, CVisSock* pSock);

// Kinds only the visited host sends: taken only from its address while visiting.
bool HostOnlyKind(EMgKind nKind);
