#pragma once

// The puppet master's side of a received visit message: one checked reading of the whole
// message into CPuppetMsg, then its effect on puppets, servants and the owner. A message that
// fails a check has no effect at all. Main thread only; nothing is kept between messages.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "actors/model/ActorDescRecord.h"
#include "base/math/Vector.h"
#include "base/ports/PeerRecords.h"

class CVisSock;

// The visit message kinds the puppet master reads.
enum class EMgKind : uint16_t {
    FileReady = 7,
    Lighting = 9,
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
    GroupMove = 32,
    Interact = 38,
    Confirm = 39,
    ThingEnter = 40,
    ThingLeave = 41,
    BeginCI = 48,
    CI = 49,
    FInteract = 50,
    Quest = 52,
    Ans = 53,
    TplInfoChg = 54,
    SendFileVis = 55,
    SendFileRsp = 56,
    ThingDragTo = 57,
    Snapshot = 65,
    Dismiss = 66,
    ThingDragToG = 68,
    Paint = 87,
    ServantAdd = 96,
    ServantDel = 97,
    SWalkTo = 98,
    STeleport = 99,
    SPstNotify = 100,
    SExpNotify = 101,
    SSay = 102,
    LQuest = 104,
    LAns = 105,
    SQuest = 106,
    SLQuest = 107,
    RoomSig = 109,
    GroupSay = 110,
    PRGroupMove = 112,
    PRGroupRot = 113,
    PackCheck = 114,
    MsgBox = 116,
    UrlOpen = 117,
    ShotDesc = 118,
    FurnAdd = 120,
    FurnDel = 121,
    ThingAllGone = 123,
    FurnAllGone = 124,
    OwnerSet = 125,
    PaintAllGone = 136,
};

inline constexpr size_t kMgHeader = 14;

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
    int32_t nD = 0;
    std::array<std::string, 4> texts;
    std::vector<std::string> choices;
    std::span<const uint8_t> bytes;
    std::optional<ActorDescRecord> record;
    std::optional<RemoteThingRecord> thing;
    CVisSock* pSock = nullptr;  // the connection it came on, when known
};

enum class EMgRead {
    Ok,
    Malformed,  // a field, text, count or length outside the message
    Unknown,    // a kind the puppet master does not handle
};

// Reads the whole message; Ok only when every field the kind's handler uses lies inside it.
EMgRead ReadPuppetMessage(std::span<const uint8_t> message, CPuppetMsg& msg);

// Whether a peer's change is being applied now (its furniture is not announced back).
bool PeerChangeBeingApplied();

// The message's effect: 1, or 0 when a handler raised (after the trace line).
int MessageForPuppet(const uint8_t* pMessage, size_t nLength, CVisSock* pSock);

// Kinds only the visited host sends: taken only from its address while visiting.
bool HostOnlyKind(EMgKind nKind);

// The thing of a thing announcement (the whole message); none when a field lies outside it or
// the name is not a plain file name that fits its field.
std::optional<RemoteThingRecord> ReadThingEnter(std::span<const uint8_t> message);
// UnpackThingEnter: the announced thing sent to the main frame at once (1207, or 1210 with
// bRefresh); false, and nothing sent, for an announcement ReadThingEnter refuses.
bool UnpackThingEnter(const uint8_t* pMessage, size_t nLength, bool bRefresh);

// What opens a web address a host sends (the desktop's opener unless replaced); gives back the
// previous one. An empty one restores the desktop's.
using PeerUrlOpener = std::function<int(const char*)>;
PeerUrlOpener SetPeerUrlOpener(PeerUrlOpener opener);
