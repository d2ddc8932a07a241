#pragma once

// The builder of peer messages: one frame of a kind from the kind's typed fields, into the
// caller's buffer, with the own address as sender. Every kind a program sends is built here: the
// kinds without payload from CMgNoFields, the scrambled-text kinds also from CMgText (MG_WHISPER
// from CMgWhisper), and every kind from its wire record.
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "base/math/Vector.h"
#include "base/ports/PeerRecords.h"
#include "net/wire/ActorPayloads.h"
#include "net/wire/ShotPayloads.h"
#include "net/wire/ThingPayloads.h"
#include "net/wire/VisitPayloads.h"

static_assert(wire::CT_UNKNOWN == CShotDescription{}.nTargetType &&
              wire::SD_REQ == CShotDescription{}.nFlags);

struct CMgNoFields {};
// A text ends at its first NUL; the frame carries it with one NUL.
struct CMgText {
    std::string_view strText;
};
struct CMgWhisper {
    uint32_t dwTo = 0;  // network order
    std::string_view strText;
};
using CMgFields = std::variant<
    CMgNoFields, CMgText, CMgWhisper,
    // actors
    wire::CWalkTo, wire::CTeleport, wire::CSWalkTo, wire::CSTeleport, wire::CPstNotify,
    wire::CSPstNotify, wire::CExpNotify, wire::CSExpNotify, wire::CJntNotify, wire::CRActorChg,
    wire::CRActorEnter, wire::CTplInfoChg, wire::CInteract, wire::CConfirm, wire::CFInteract,
    wire::CBeginCI, wire::CCI,
    // things, groups, furniture, paints, lighting
    wire::CNoPayload, wire::CLighting, wire::CGroupMove, wire::CThingEnter, wire::CThingLeave,
    wire::CThingUrlReq, wire::CThingDragTo, wire::CThingDragToG, wire::CPaint, wire::CPRGroupMove,
    wire::CPRGroupRot, wire::CFurnAdd, wire::CFurnDel,
    // texts, questions, servants, files, rights, transfers, snapshots
    wire::CFileReady, wire::CChat, wire::CWhisper, wire::CRoomSig, wire::CUrlOpen, wire::CCallFunc,
    wire::CSSay, wire::CGroupSay, wire::CQuest, wire::CAns, wire::CLQuest, wire::CLAns,
    wire::CSQuest, wire::CSLQuest, wire::CPackCheck, wire::CMsgBox, wire::CServantAdd,
    wire::CServantDel, wire::CSendFile, wire::CSendFileVis, wire::CSendFileRsp, wire::CSetRights,
    wire::CDismiss, wire::COwnerSet, wire::CReqVisuals, wire::CReqFile, wire::CReqFileAck,
    wire::CStartFileSend, wire::CFileSeg, wire::CSnapshotHeader, wire::CSnapshotPiece,
    // MG_SHOTDESC, through CreateMG_SHOTDESC
    const CShotDescription*>;

// The frame's length, or -1 (traced to the network log) when the own address is still the
// loopback address after a renewed look, the kind is unknown, refused or not the record's, or
// the frame does not fit the buffer or the 1023-byte limit or its writer refuses a value; nothing
// of the payload is written then. Never throws.
int CreateMGBuf(std::span<uint8_t> buf, uint16_t nKind, const CMgFields& fields);

// The shot description's frame: the target actor's address (the own address for the owner) for
// CT_ACTOR, the group's number at 46 and its name for CT_GROUP, the target data otherwise. -1
// without a description, for a frame of 1024 bytes or more or one above the buffer, and when the
// group's name cannot be read (traced "C CreateMG_SHOTDESC").
int CreateMG_SHOTDESC(std::span<uint8_t> buf, const CShotDescription* pDesc);

// The own-address rule of every builder: a loopback own address is looked up again
// (main thread); false when it is still the loopback address, traced.
bool OwnAddressForBuild();
