#pragma once

// Field records, writers and checked readers of the peer messages about visits: texts, questions
// and answers, boxes, servants, offered files, rights, dismissal, owner settings, the in-visit
// transfer and snapshots.
//
// Write gives the frame's length, or -1 (nothing usable written) when the frame would be 1024
// bytes or more, does not fit the buffer, or a value cannot travel as given. Read fills the
// record only from a frame of the record's kind whose every field, text and counted run lies
// inside the frame; otherwise the record is untouched. Bytes after the last field are accepted.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire/PayloadCodec.h"
#include "net/wire/PeerWire.h"

namespace wire {

// ---- scrambled texts ----

struct CFileReady {
    static constexpr uint16_t kKind = MG_FILEREADY;
    std::string strName;  // the resource that has arrived
    bool operator==(const CFileReady&) const = default;
};

struct CChat {
    static constexpr uint16_t kKind = MG_CHAT;
    std::string strText;
    bool operator==(const CChat&) const = default;
};

struct CWhisper {
    static constexpr uint16_t kKind = MG_WHISPER;
    uint32_t dwTo = 0;  // the user whispered to
    std::string strText;
    bool operator==(const CWhisper&) const = default;
};

struct CRoomSig {
    static constexpr uint16_t kKind = MG_ROOMSIG;
    std::string strSignal;
    bool operator==(const CRoomSig&) const = default;
};

struct CUrlOpen {
    static constexpr uint16_t kKind = MG_URLOPEN;
    std::string strUrl;
    bool operator==(const CUrlOpen&) const = default;
};

// ---- plain texts ----

struct CCallFunc {
    static constexpr uint16_t kKind = MG_CALLFUNC;
    uint32_t dwTo = 0;         // the actor addressed
    std::string_view strCall;  // a routine name and its arguments in parentheses
    bool operator==(const CCallFunc&) const = default;
};

struct CSSay {
    static constexpr uint16_t kKind = MG_SSAY;
    std::string_view strSaid;
    std::string_view strServant;
    bool operator==(const CSSay&) const = default;
};

struct CGroupSay {
    static constexpr uint16_t kKind = MG_GROUPSAY;
    std::string_view strGroup;
    std::string_view strText;
    // Absent from the frame, not even a NUL, when none is given.
    std::optional<std::string_view> logName;
    bool operator==(const CGroupSay&) const = default;
};

// ---- questions, answers, boxes ----

struct CQuest {
    static constexpr uint16_t kKind = MG_QUEST;
    std::string_view strPrompt;
    std::string_view strRoutine;  // the script routine that gets the answer
    bool operator==(const CQuest&) const = default;
};

struct CAns {
    static constexpr uint16_t kKind = MG_ANS;
    std::string_view strAnswer;
    std::string_view strRoutine;
    bool operator==(const CAns&) const = default;
};

// The choices travel as their printable texts, preceded by their count.
struct CLQuest {
    static constexpr uint16_t kKind = MG_LQUEST;
    std::string_view strPrompt;
    std::string_view strRoutine;
    std::vector<std::string_view> choices;
    bool operator==(const CLQuest&) const = default;
};

struct CLAns {
    static constexpr uint16_t kKind = MG_LANS;
    int32_t nIndex = 0;  // of the choice
    std::string_view strRoutine;
    bool operator==(const CLAns&) const = default;
};

struct CSQuest {
    static constexpr uint16_t kKind = MG_SQUEST;
    std::string_view strPrompt;
    std::string_view strRoutine;
    std::string_view strServant;  // who asks
    bool operator==(const CSQuest&) const = default;
};

struct CSLQuest {
    static constexpr uint16_t kKind = MG_SLQUEST;
    std::string_view strPrompt;
    std::string_view strRoutine;
    std::string_view strServant;
    std::vector<std::string_view> choices;
    bool operator==(const CSLQuest&) const = default;
};

struct CPackCheck {
    static constexpr uint16_t kKind = MG_PACKCHECK;
    std::string_view strRoutine;  // a routine that only the package has
    std::string_view strPackage;
    std::string_view strUrl;  // empty when none is given
    bool operator==(const CPackCheck&) const = default;
};

struct CMsgBox {
    static constexpr uint16_t kKind = MG_MSGBOX;
    std::string_view strMessage;
    std::string_view strCaption;
    int32_t nType = 0;
    bool operator==(const CMsgBox&) const = default;
};

// ---- servants ----

struct CServantAdd {
    static constexpr uint16_t kKind = MG_SERVANTADD;
    std::string_view strName;
    std::string_view strTemplate;
    std::string_view strOutfit;
    std::string_view strSoul;  // empty (one NUL) when none is given
    bool operator==(const CServantAdd&) const = default;
};

struct CServantDel {
    static constexpr uint16_t kKind = MG_SERVANTDEL;
    std::string_view strName;
    bool operator==(const CServantDel&) const = default;
};

// ---- files offered between users ----

struct CSendFile {
    static constexpr uint16_t kKind = MG_SENDFILE;
    uint32_t nHandle = 0;
    std::string_view strName;
    bool operator==(const CSendFile&) const = default;
};

struct CSendFileVis {
    static constexpr uint16_t kKind = MG_SENDFILE_VIS;
    uint32_t nHandle = 0;
    uint32_t dwTo = 0;  // the user offered to
    std::string_view strName;
    bool operator==(const CSendFileVis&) const = default;
};

struct CSendFileRsp {
    static constexpr uint16_t kKind = MG_SENDFILE_RSP;
    uint32_t nHandle = 0;  // of the offer answered
    int32_t nAnswer = 0;   // 0 refused
    uint32_t dwTo = 0;     // the user who made the offer
    bool operator==(const CSendFileRsp&) const = default;
};

// ---- rights, dismissal, owner settings ----

struct CSetRights {
    static constexpr uint16_t kKind = MG_SETRIGHTS;
    uint32_t nRights = 0;
    bool operator==(const CSetRights&) const = default;
};

struct CDismiss {
    static constexpr uint16_t kKind = MG_DISMISS;
    uint32_t dwVisitor = 0;
    int32_t nCode = 0;
    std::string_view strText;  // one NUL when none is given
    bool operator==(const CDismiss&) const = default;
};

struct COwnerSet {
    static constexpr uint16_t kKind = MG_OWNERSET;
    std::string_view strTemplate;
    std::string_view strOutfit;
    std::string_view strSoul;
    bool operator==(const COwnerSet&) const = default;
};

// ---- the in-visit transfer ----

// Ends with an empty text that carries nothing.
struct CReqVisuals {
    static constexpr uint16_t kKind = MG_REQVISUALS;
    int32_t nThingId = 0;
    uint32_t nKey = 0;
    bool operator==(const CReqVisuals&) const = default;
};

struct CReqFile {
    static constexpr uint16_t kKind = MG_REQFILE;
    int32_t nItemType = 0;  // negated for the remote-resource cache
    uint32_t nKey = 0;
    std::string_view strName;  // one NUL when none is given
    bool operator==(const CReqFile&) const = default;
};

// MG_REQFILEACK or MG_REQVISUALSACK; a zero word travels between the size and the time.
struct CReqFileAck {
    uint16_t nKind = MG_REQFILEACK;
    uint32_t nKey = 0;
    int32_t nSource = 0;      // 0 a file, 3 the remote-resource cache
    uint32_t nSize = 0;       // 0: not available
    uint64_t nWriteTime = 0;  // file time, zero for the cache
    bool operator==(const CReqFileAck&) const = default;
};

// MG_STARTFILESEND or MG_STARTVISUALS; 40 zero bytes follow the offset.
struct CStartFileSend {
    uint16_t nKind = MG_STARTFILESEND;
    uint32_t nKey = 0;
    uint32_t nOffset = 0;
    bool operator==(const CStartFileSend&) const = default;
};

inline constexpr uint32_t kFileSegMax = 512;

struct CFileSeg {
    static constexpr uint16_t kKind = MG_FILESEG;
    uint32_t nKey = 0;
    uint32_t nOffset = 0;
    std::span<const uint8_t> bytes;  // at most kFileSegMax
};

// ---- snapshots: a header piece, then the data pieces ----

inline constexpr uint32_t kSnapshotPieceMax = 994;
// A receiver keeps width x height x 3 bytes per sender; larger sides are refused.
inline constexpr uint32_t kSnapshotSideMax = 4096;

// Travels after a word of -1, which tells it from a data piece.
struct CSnapshotHeader {
    static constexpr uint16_t kKind = MG_SNAPSHOT;
    uint32_t nNumber = 0;
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    uint32_t nJpegSize = 0;
    uint32_t nPieces = 0;
    bool operator==(const CSnapshotHeader&) const = default;
};

struct CSnapshotPiece {
    static constexpr uint16_t kKind = MG_SNAPSHOT;
    uint32_t nNumber = 0;  // never 0xFFFFFFFF, the header's mark
    uint32_t nPiece = 0;
    std::span<const uint8_t> bytes;  // at most kSnapshotPieceMax
};

int Write(std::span<uint8_t> out, uint32_t dwSender, const CFileReady& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CChat& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CWhisper& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CRoomSig& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CUrlOpen& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CCallFunc& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CSSay& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CGroupSay& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CQuest& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CAns& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CLQuest& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CLAns& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CSQuest& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CSLQuest& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CPackCheck& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CMsgBox& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CServantAdd& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CServantDel& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CSendFile& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CSendFileVis& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CSendFileRsp& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CSetRights& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CDismiss& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const COwnerSet& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CReqVisuals& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CReqFile& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CReqFileAck& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CStartFileSend& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CFileSeg& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CSnapshotHeader& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CSnapshotPiece& r);

bool Read(std::span<const uint8_t> frame, CFileReady& r);
bool Read(std::span<const uint8_t> frame, CChat& r);
bool Read(std::span<const uint8_t> frame, CWhisper& r);
bool Read(std::span<const uint8_t> frame, CRoomSig& r);
bool Read(std::span<const uint8_t> frame, CUrlOpen& r);
bool Read(std::span<const uint8_t> frame, CCallFunc& r);
bool Read(std::span<const uint8_t> frame, CSSay& r);
bool Read(std::span<const uint8_t> frame, CGroupSay& r);
bool Read(std::span<const uint8_t> frame, CQuest& r);
bool Read(std::span<const uint8_t> frame, CAns& r);
bool Read(std::span<const uint8_t> frame, CLQuest& r);
bool Read(std::span<const uint8_t> frame, CLAns& r);
bool Read(std::span<const uint8_t> frame, CSQuest& r);
bool Read(std::span<const uint8_t> frame, CSLQuest& r);
bool Read(std::span<const uint8_t> frame, CPackCheck& r);
bool Read(std::span<const uint8_t> frame, CMsgBox& r);
bool Read(std::span<const uint8_t> frame, CServantAdd& r);
bool Read(std::span<const uint8_t> frame, CServantDel& r);
bool Read(std::span<const uint8_t> frame, CSendFile& r);
bool Read(std::span<const uint8_t> frame, CSendFileVis& r);
bool Read(std::span<const uint8_t> frame, CSendFileRsp& r);
bool Read(std::span<const uint8_t> frame, CSetRights& r);
bool Read(std::span<const uint8_t> frame, CDismiss& r);
bool Read(std::span<const uint8_t> frame, COwnerSet& r);
bool Read(std::span<const uint8_t> frame, CReqVisuals& r);
bool Read(std::span<const uint8_t> frame, CReqFile& r);
bool Read(std::span<const uint8_t> frame, CReqFileAck& r);
bool Read(std::span<const uint8_t> frame, CStartFileSend& r);
bool Read(std::span<const uint8_t> frame, CFileSeg& r);
// Only the piece whose word at 14 is -1, with sides of at most kSnapshotSideMax.
bool Read(std::span<const uint8_t> frame, CSnapshotHeader& r);
// Only a piece whose word at 14 is not -1.
bool Read(std::span<const uint8_t> frame, CSnapshotPiece& r);

}  // namespace wire
