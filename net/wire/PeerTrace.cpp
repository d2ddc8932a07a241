#include "net/wire/PeerTrace.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/errors/LogFile.h"
#include "base/text/Format.h"
#include "net/wire/ActorPayloads.h"
#include "net/wire/ShotPayloads.h"
#include "net/wire/ThingPayloads.h"
#include "net/wire/VisitPayloads.h"

namespace wire {

namespace {

// Texts of the actor description record that the line shows, and where its numbers lie.
constexpr size_t kRecordHouseAt = 0;
// The text at 0 fills bytes 0 to 64 of the record, so this one begins at 65 and ends before 130.
constexpr size_t kRecordNicknameAt = 65;
constexpr size_t kRecordTextSize = 65;
// Three floats in a row, at 200, 204 and 208; the two rotations follow directly at 212 and 216.
constexpr size_t kRecordPositionAt = 200;
constexpr size_t kRecordRotXAt = 212;
constexpr size_t kRecordRotYAt = 216;

// Adds a row's own fields to the head. Name, sender and length take the format's first three
// conversions, so args must match the conversions after them in number, order and type. The answer
// is a constant true, which lets a row write Read(...) && Print(...) and be false only for a frame
// that did not read.
template <class... A>
bool Print(const CTraceLine& l, A... args) {
    BufPrintFN(l.pszBuf, l.nCapacity, l.pszFormat, l.pszName, l.pszSender, l.nLength, args...);
    return true;
}

// A reader's text ends at its NUL inside the frame.
const char* Sz(std::string_view text) { return text.data() ? text.data() : ""; }

std::string Dotted(uint32_t dwAddress) {
    uint8_t b[4];
    std::memcpy(b, &dwAddress, 4);
    // Four numbers of up to three digits, three dots and the terminator: 12 + 3 + 1 = 16.
    char sz[16];
    BufPrintFL(sz, sizeof sz, "%d.%d.%d.%d", int(b[0]), int(b[1]), int(b[2]), int(b[3]));
    return sz;
}

// A kind whose line shows no field: the frame must still read.
template <class R>
bool Plain(const CTraceLine& l) {
    // The record is filled only to have the payload checked; its fields are then dropped.
    R r{};
    return Read(l.frame, r) && Print(l);
}

// For rows that do not look at the payload: the header alone decides, and a malformed payload
// still gets its line.
bool HeaderOnly(const CTraceLine& l) { return CFrameIn(l.frame).Ok() && Print(l); }

// Scrambled texts are shown as they lie, never unscrambled.
template <class R>
bool AsItLies(const CTraceLine& l) {
    R r{};
    const CKind* pKind = FindKind(R::kKind);
    // Read comes first, so a frame that does not read as R is refused before its bytes are copied;
    // a kind absent from the kinds table has no offset to start from.
    if (!Read(l.frame, r) || !pKind) return false;
    // The run goes from the offset in the kinds table to the frame's end. A zero byte among the
    // scrambled ones ends the shown text early, since the format takes it through %s.
    const std::string raw(l.frame.begin() + pKind->nScrambledAt, l.frame.begin() + l.nLength);
    return Print(l, raw.c_str());
}

// Text of fixed width inside the actor description record, ended by its NUL or its width.
std::string RecordText(std::span<const uint8_t> record, size_t nAt) {
    const auto begin = record.begin() + std::ptrdiff_t(nAt);
    const auto end = begin + std::ptrdiff_t(kRecordTextSize);
    // Without a zero in the 65 bytes, find answers end and all 65 are taken; the copy then
    // supplies the terminator that the record lacks.
    return std::string(begin, std::find(begin, end, uint8_t(0)));
}

float RecordFloat(std::span<const uint8_t> record, size_t nAt) {
    float f = 0;
    // Copied out rather than read through a float pointer, because the record is a byte run with
    // no promise of alignment.
    std::memcpy(&f, record.data() + nAt, 4);
    return f;
}

// The line shared by the two actor record messages. tail holds what one of them shows beyond the
// common fields: nothing for CRActorChg, the actor's address for CRActorEnter, whose format has
// one more %s at its end.
template <class R>
bool ActorRecord(const CTraceLine& l, const R& r, auto... tail) {
    // RecordText and RecordFloat do not check their offsets. This test covers them: the furthest
    // read ends at 216 + 4 = 220, inside the 388 bytes.
    if (r.record.size() != kActorRecordSize) return false;
    // Both copies are kept in named strings, so the pointers handed to Print stay good while it
    // runs.
    const std::string strNick = RecordText(r.record, kRecordNicknameAt);
    const std::string strHouse = RecordText(r.record, kRecordHouseAt);
    return Print(l, RecordFloat(r.record, kRecordPositionAt),
                 RecordFloat(r.record, kRecordPositionAt + 4),
                 RecordFloat(r.record, kRecordPositionAt + 8), RecordFloat(r.record, kRecordRotXAt),
                 RecordFloat(r.record, kRecordRotYAt), strNick.c_str(), strHouse.c_str(),
                 int(r.blob.size()), tail...);
}

template <class R>
bool ReqAck(const CTraceLine& l) {
    R r{};
    if (!Read(l.frame, r)) return false;
    // The word between size and time, zero from senders, is shown as it came; the reader has
    // seen that it lies inside the frame.
    const uint32_t nZero = GetU32(l.frame, 26).value_or(0);
    // The 64-bit time is shown as two 32-bit numbers, upper half first: 0x0000000100000002 comes
    // out as 1 2.
    return Print(l, r.nKey, r.nSize, nZero, uint32_t(r.nWriteTime >> 32), uint32_t(r.nWriteTime));
}

template <class R>
bool KeyOffset(const CTraceLine& l) {
    R r{};
    return Read(l.frame, r) && Print(l, r.nKey, r.nOffset);
}

// Shared by MG_THINGENTER and MG_THINGREFRESH, so a change of the arguments here needs a change in
// the formats of both rows.
bool ThingEnter(const CTraceLine& l) {
    CThingEnter r;
    return Read(l.frame, r) && Print(l, Sz(r.strName), r.nId, r.nResolutionStep, r.vPosition.x,
                                     r.vPosition.y, r.vPosition.z);
}

const char* FirstChoice(const std::vector<std::string_view>& choices) {
    // front() of an empty vector is undefined, so a message without choices shows an empty text.
    return choices.empty() ? "" : Sz(choices.front());
}

// HeadsMatch holds each row's format against this text; a change of the head has to be made here
// and in all rows together, and the count of 11 there is its length.
constexpr const char* kHead = "%s [%s, %d]";

// Every kind; the head of each format is kHead.
constexpr CTraceFormat kFormats[] = {
    {MG_FILEREADY, MG_CI, "%s [%s, %d]", Plain<CFileReady>},
    {MG_LIGHTING, MG_LIGHTING, "%s [%s, %d]", Plain<CLighting>},
    {MG_PING, MG_PING, "%s [%s, %d]", Plain<CNoPayload>},
    {MG_WALKTO, MG_WALKTO, "%s [%s, %d] %.2f %.2f %.2f, %.2f, %d",
     [](const CTraceLine& l) {
         CWalkTo r;
         // A walk without a direction carries kNoDirection, and %.2f writes that float out in
         // full, with 39 digits before the point.
         return Read(l.frame, r) &&
                Print(l, r.vTarget.x, r.vTarget.y, r.vTarget.z, r.fDirection, r.nMode);
     }},
    {MG_TELEPORT, MG_TELEPORT, "%s [%s, %d] %.2f %.2f %.2f, %.2f, %.2f",
     [](const CTraceLine& l) {
         CTeleport r;
         return Read(l.frame, r) &&
                Print(l, r.vPosition.x, r.vPosition.y, r.vPosition.z, r.fRotX, r.fRotY);
     }},
    {MG_PSTNOTIFY, MG_PSTNOTIFY, "%s [%s, %d]", Plain<CPstNotify>},
    {MG_EXPNOTIFY, MG_EXPNOTIFY, "%s [%s, %d] %d",
     [](const CTraceLine& l) {
         CExpNotify r;
         // With kGiven the number shows as -1; the bytes of the expression stay out of the line.
         return Read(l.frame, r) && Print(l, r.nExpression);
     }},
    {MG_JNTNOTIFY, MG_JNTNOTIFY, "%s [%s, %d] %d %d %d",
     [](const CTraceLine& l) {
         CJntNotify r;
         return Read(l.frame, r) && Print(l, r.nAxis, r.nJoint, r.nAngle);
     }},
    {MG_RACTORCHG, MG_RACTORCHG, "%s [%s, %d] %.2f %.2f %.2f, %.2f %.2f, %s %s, %d",
     [](const CTraceLine& l) {
         CRActorChg r;
         return Read(l.frame, r) && ActorRecord(l, r);
     }},
    {MG_CHAT, MG_CHAT, "%s [%s, %d] <encrypted>", Plain<CChat>},
    {MG_WHISPER, MG_WHISPER, "%s [%s, %d] %s <encrypted>",
     [](const CTraceLine& l) {
         CWhisper r;
         // The string Dotted returns lives until the end of the whole expression, so its pointer
         // holds through Print. A pointer stored in a variable beforehand would dangle.
         return Read(l.frame, r) && Print(l, Dotted(r.dwTo).c_str());
     }},
    {MG_RACTORENTER, MG_RACTORENTER, "%s [%s, %d] %.2f %.2f %.2f, %.2f %.2f, %s %s, %d, %s",
     [](const CTraceLine& l) {
         CRActorEnter r;
         return Read(l.frame, r) && ActorRecord(l, r, Dotted(r.dwActor).c_str());
     }},
    {MG_RACTORLEAVE, MG_RACTORLEAVE, "%s [%s, %d]", Plain<CNoPayload>},
    {MG_CALLFUNC, MG_CALLFUNC, "%s [%s, %d] %s %s",
     [](const CTraceLine& l) {
         CCallFunc r;
         return Read(l.frame, r) && Print(l, Dotted(r.dwTo).c_str(), Sz(r.strCall));
     }},
    {MG_GROUPMOVE, MG_GROUPMOVE, "%s [%s, %d] %s %.2f %.2f %.2f",
     [](const CTraceLine& l) {
         CGroupMove r;
         return Read(l.frame, r) &&
                Print(l, Sz(r.strName), r.vPosition.x, r.vPosition.y, r.vPosition.z);
     }},
    {MG_PUT, MG_PUT, "%s [%s, %d]", HeaderOnly},
    {MG_SENDFILE, MG_SENDFILE, "%s [%s, %d] %d %s",
     [](const CTraceLine& l) {
         CSendFile r;
         return Read(l.frame, r) && Print(l, r.nHandle, Sz(r.strName));
     }},
    {MG_RECVFILE, MG_RECVFILE, "%s [%s, %d]", HeaderOnly},
    {MG_INTERACT, MG_INTERACT, "%s [%s, %d] %s %s",
     [](const CTraceLine& l) {
         CInteract r;
         return Read(l.frame, r) && Print(l, Dotted(r.dwActor).c_str(), Sz(r.strInteraction));
     }},
    {MG_CONFIRM, MG_CONFIRM, "%s [%s, %d] %s %s %d",
     [](const CTraceLine& l) {
         CConfirm r;
         return Read(l.frame, r) &&
                Print(l, Dotted(r.dwActor).c_str(), Sz(r.strInteraction), r.nAnswer);
     }},
    {MG_THINGENTER, MG_THINGENTER, "%s [%s, %d] %s %d, %d, %.2f %.2f %.2f", ThingEnter},
    {MG_THINGLEAVE, MG_THINGLEAVE, "%s [%s, %d] %d",
     [](const CTraceLine& l) {
         CThingLeave r;
         return Read(l.frame, r) && Print(l, r.nId);
     }},
    {MG_BEGIN_CI, MG_BEGIN_CI, "%s [%s, %d]", Plain<CBeginCI>},
    {MG_CI, MG_CI, "%s [%s, %d]", Plain<CCI>},
    {MG_FINTERACT, MG_FINTERACT, "%s [%s, %d] %s %s",
     [](const CTraceLine& l) {
         CFInteract r;
         return Read(l.frame, r) && Print(l, Sz(r.strInteraction), Sz(r.strGroup));
     }},
    {MG_QUEST, MG_QUEST, "%s [%s, %d] %s %s",
     [](const CTraceLine& l) {
         CQuest r;
         return Read(l.frame, r) && Print(l, Sz(r.strPrompt), Sz(r.strRoutine));
     }},
    {MG_ANS, MG_ANS, "%s [%s, %d] %s %s",
     [](const CTraceLine& l) {
         CAns r;
         return Read(l.frame, r) && Print(l, Sz(r.strAnswer), Sz(r.strRoutine));
     }},
    {MG_TPLINFOCHG, MG_TPLINFOCHG, "%s [%s, %d] %d",
     [](const CTraceLine& l) {
         CTplInfoChg r;
         // The cast is needed because %d takes an int, while size() answers a size_t, which is
         // wider on 64-bit platforms.
         return Read(l.frame, r) && Print(l, int(r.scales.size()));
     }},
    {MG_SENDFILE_VIS, MG_SENDFILE_VIS, "%s [%s, %d] %d %s %s",
     [](const CTraceLine& l) {
         CSendFileVis r;
         return Read(l.frame, r) && Print(l, r.nHandle, Dotted(r.dwTo).c_str(), Sz(r.strName));
     }},
    {MG_SENDFILE_RSP, MG_SENDFILE_RSP, "%s [%s, %d] %d %s %s",
     [](const CTraceLine& l) {
         CSendFileRsp r;
         // Zero shows as NO and every other answer as YES, so the line does not tell the nonzero
         // ones apart.
         return Read(l.frame, r) &&
                Print(l, r.nHandle, r.nAnswer == 0 ? "NO" : "YES", Dotted(r.dwTo).c_str());
     }},
    {MG_THINGDRAGTO, MG_THINGDRAGTO, "%s [%s, %d] %d %d, %.2f %.2f %.2f",
     [](const CTraceLine& l) {
         CThingDragTo r;
         return Read(l.frame, r) &&
                Print(l, r.nId, r.nType, r.vPosition.x, r.vPosition.y, r.vPosition.z);
     }},
    {MG_SNAPSHOT, MG_SNAPSHOT, "%s [%s, %d] %d %d %d",
     [](const CTraceLine& l) {
         CSnapshotHeader h;
         // One kind carries two shapes, so the header is tried first and the piece only when that
         // fails. The leading -1 marks a header's line: number 7 with width 320 shows -1 7 320,
         // while piece 2 of number 7 with 500 bytes shows 7 2 500.
         if (Read(l.frame, h)) return Print(l, -1, h.nNumber, h.nWidth);
         CSnapshotPiece p;
         return Read(l.frame, p) && Print(l, p.nNumber, p.nPiece, int(p.bytes.size()));
     }},
    {MG_DISMISS, MG_DISMISS, "%s [%s, %d] %s %d %s",
     [](const CTraceLine& l) {
         CDismiss r;
         return Read(l.frame, r) && Print(l, Dotted(r.dwVisitor).c_str(), r.nCode, Sz(r.strText));
     }},
    {MG_THINGDRAGTOG, MG_THINGDRAGTOG, "%s [%s, %d] %d, %.2f %.2f %.2f",
     [](const CTraceLine& l) {
         CThingDragToG r;
         return Read(l.frame, r) && Print(l, r.nId, r.vPosition.x, r.vPosition.y, r.vPosition.z);
     }},
    {MG_THINGURLREQ, MG_THINGURLREQ, "%s [%s, %d] %d",
     [](const CTraceLine& l) {
         CThingUrlReq r;
         return Read(l.frame, r) && Print(l, r.nId);
     }},
    {MG_THINGREFRESH, MG_THINGREFRESH, "%s [%s, %d] %s %d, %d, %.2f %.2f %.2f", ThingEnter},
    {MG_PAINT, MG_PAINT, "%s [%s, %d] %d %s",
     [](const CTraceLine& l) {
         CPaint r;
         return Read(l.frame, r) && Print(l, r.nNumber, Sz(r.strText));
     }},
    {MG_SERVANTADD, MG_SERVANTADD, "%s [%s, %d] %s %s %s %s",
     [](const CTraceLine& l) {
         CServantAdd r;
         return Read(l.frame, r) &&
                Print(l, Sz(r.strName), Sz(r.strTemplate), Sz(r.strOutfit), Sz(r.strSoul));
     }},
    {MG_SERVANTDEL, MG_SERVANTDEL, "%s [%s, %d] %s",
     [](const CTraceLine& l) {
         CServantDel r;
         return Read(l.frame, r) && Print(l, Sz(r.strName));
     }},
    {MG_SWALKTO, MG_SWALKTO, "%s [%s, %d] %s %.2f %.2f %.2f, %.2f, %d",
     [](const CTraceLine& l) {
         CSWalkTo r;
         // A servant's walk without a target has kNoDirection in x; it is printed like any other
         // number, so a huge first coordinate means "no target".
         return Read(l.frame, r) && Print(l, Sz(r.strServant), r.vTarget.x, r.vTarget.y,
                                          r.vTarget.z, r.fDirection, r.nFast);
     }},
    {MG_STELEPORT, MG_STELEPORT, "%s [%s, %d] %s %.2f %.2f %.2f, %.2f, %.2f",
     [](const CTraceLine& l) {
         CSTeleport r;
         return Read(l.frame, r) && Print(l, Sz(r.strServant), r.vPosition.x, r.vPosition.y,
                                          r.vPosition.z, r.fRotX, r.fRotY);
     }},
    {MG_SPSTNOTIFY, MG_SPSTNOTIFY, "%s [%s, %d] %s",
     [](const CTraceLine& l) {
         CSPstNotify r;
         // The encoded posture stays out of the line; only the servant's name is shown.
         return Read(l.frame, r) && Print(l, Sz(r.strServant));
     }},
    {MG_SEXPNOTIFY, MG_SEXPNOTIFY, "%s [%s, %d] %s %d",
     [](const CTraceLine& l) {
         CSExpNotify r;
         return Read(l.frame, r) && Print(l, Sz(r.strServant), r.nExpression);
     }},
    {MG_SSAY, MG_SSAY, "%s [%s, %d] %s %s",
     [](const CTraceLine& l) {
         CSSay r;
         return Read(l.frame, r) && Print(l, Sz(r.strSaid), Sz(r.strServant));
     }},
    {MG_SETRIGHTS, MG_SETRIGHTS, "%s [%s, %d] 0x%x",
     [](const CTraceLine& l) {
         CSetRights r;
         return Read(l.frame, r) && Print(l, r.nRights);
     }},
    {MG_LQUEST, MG_LQUEST, "%s [%s, %d] %s %d %s...",
     [](const CTraceLine& l) {
         CLQuest r;
         // Only the count and the first choice are shown: with the choices A, B and C the line
         // ends in "3 A...". The dots belong to the format, so they appear for a single choice or
         // none as well.
         return Read(l.frame, r) &&
                Print(l, Sz(r.strPrompt), int(r.choices.size()), FirstChoice(r.choices));
     }},
    {MG_LANS, MG_LANS, "%s [%s, %d] %d %s",
     [](const CTraceLine& l) {
         CLAns r;
         return Read(l.frame, r) && Print(l, r.nIndex, Sz(r.strRoutine));
     }},
    {MG_SQUEST, MG_SQUEST, "%s [%s, %d] %s %s %s",
     [](const CTraceLine& l) {
         CSQuest r;
         return Read(l.frame, r) && Print(l, Sz(r.strPrompt), Sz(r.strRoutine), Sz(r.strServant));
     }},
    {MG_SLQUEST, MG_SLQUEST, "%s [%s, %d] %s %s %d %s...",
     [](const CTraceLine& l) {
         CSLQuest r;
         return Read(l.frame, r) && Print(l, Sz(r.strPrompt), Sz(r.strRoutine),
                                          int(r.choices.size()), FirstChoice(r.choices));
     }},
    {MG_REQVISUALS, MG_REQVISUALS, "%s [%s, %d] %d %d %s",
     [](const CTraceLine& l) {
         CReqVisuals r;
         // The name the frame ends with carries nothing.
         return Read(l.frame, r) && Print(l, r.nThingId, r.nKey, "");
     }},
    {MG_ROOMSIG, MG_ROOMSIG, "%s [%s, %d] %s", AsItLies<CRoomSig>},
    {MG_GROUPSAY, MG_GROUPSAY, "%s [%s, %d] %s %s %s",
     [](const CTraceLine& l) {
         CGroupSay r;
         // logName may be absent; an empty text then takes its place, because the third %s must
         // have an argument.
         return Read(l.frame, r) &&
                Print(l, Sz(r.strGroup), Sz(r.strText), r.logName ? Sz(*r.logName) : "");
     }},
    {MG_PRGROUPMOVE, MG_PRGROUPMOVE, "%s [%s, %d] %s %.2f %.2f %.2f",
     [](const CTraceLine& l) {
         CPRGroupMove r;
         return Read(l.frame, r) &&
                Print(l, Sz(r.strName), r.vPosition.x, r.vPosition.y, r.vPosition.z);
     }},
    {MG_PRGROUPROT, MG_PRGROUPROT, "%s [%s, %d] %s %d",
     [](const CTraceLine& l) {
         CPRGroupRot r;
         return Read(l.frame, r) && Print(l, Sz(r.strName), r.nDegrees);
     }},
    {MG_PACKCHECK, MG_PACKCHECK, "%s [%s, %d] %s %s %s",
     [](const CTraceLine& l) {
         CPackCheck r;
         return Read(l.frame, r) && Print(l, Sz(r.strRoutine), Sz(r.strPackage), Sz(r.strUrl));
     }},
    {MG_MSGBOX, MG_MSGBOX, "%s [%s, %d] %s %s %d",
     [](const CTraceLine& l) {
         CMsgBox r;
         return Read(l.frame, r) && Print(l, Sz(r.strMessage), Sz(r.strCaption), r.nType);
     }},
    {MG_URLOPEN, MG_URLOPEN, "%s [%s, %d] %s", AsItLies<CUrlOpen>},
    {MG_SHOTDESC, MG_SHOTDESC, "%s [%s, %d]", Plain<CShotDesc>},
    {MG_FURNADD, MG_FURNADD, "%s [%s, %d] %s %.2f %.2f %.2f",
     [](const CTraceLine& l) {
         CFurnAdd r;
         return Read(l.frame, r) &&
                Print(l, Sz(r.strRecord), r.vPosition.x, r.vPosition.y, r.vPosition.z);
     }},
    {MG_FURNDEL, MG_FURNDEL, "%s [%s, %d] %s",
     [](const CTraceLine& l) {
         CFurnDel r;
         return Read(l.frame, r) && Print(l, Sz(r.strName));
     }},
    {MG_THINGALLGONE, MG_THINGALLGONE, "%s [%s, %d]", Plain<CNoPayload>},
    {MG_FURNALLGONE, MG_FURNALLGONE, "%s [%s, %d]", Plain<CNoPayload>},
    {MG_OWNERSET, MG_OWNERSET, "%s [%s, %d] %s %s %s",
     [](const CTraceLine& l) {
         COwnerSet r;
         return Read(l.frame, r) && Print(l, Sz(r.strTemplate), Sz(r.strOutfit), Sz(r.strSoul));
     }},
    {MG_COOP, MG_COOP, "%s [%s, %d]", HeaderOnly},
    {MG_REQFILE, MG_REQFILE, "%s [%s, %d] %d %d %s",
     [](const CTraceLine& l) {
         CReqFile r;
         return Read(l.frame, r) && Print(l, r.nItemType, r.nKey, Sz(r.strName));
     }},
    {MG_REQFILEACK, MG_REQFILEACK, "%s [%s, %d] %d %d %d %d %d", ReqAck<CReqFileAck>},
    {MG_STARTFILESEND, MG_STARTFILESEND, "%s [%s, %d] %d %d", KeyOffset<CStartFileSend>},
    {MG_FILESEG, MG_FILESEG, "%s [%s, %d] %d %d %d",
     [](const CTraceLine& l) {
         CFileSeg r;
         // The segment's bytes are shown by their count, not their content.
         return Read(l.frame, r) && Print(l, r.nKey, r.nOffset, int(r.bytes.size()));
     }},
    {MG_REQVISUALSACK, MG_REQVISUALSACK, "%s [%s, %d] %d %d %d %d %d", ReqAck<CReqFileAck>},
    {MG_STARTVISUALS, MG_STARTVISUALS, "%s [%s, %d] %d %d", KeyOffset<CStartFileSend>},
    {MG_PAINTALLGONE, MG_PAINTALLGONE, "%s [%s, %d]", Plain<CNoPayload>},
};

// Evaluated while compiling. The comparison is >=, so two rows with the same number are refused as
// well as a row out of place.
constexpr bool Ordered() {
    for (size_t i = 1; i < std::size(kFormats); ++i)
        if (kFormats[i - 1].nKind >= kFormats[i].nKind) return false;
    return true;
}
static_assert(Ordered(), "FindTraceFormat searches the table by number");

// The table must name every kind of the kinds table; its names come from there.
constexpr bool HeadsMatch() {
    // The comparison is by content and stops after the head, so a row is free in what it adds
    // behind it.
    for (const CTraceFormat& row : kFormats)
        if (std::string_view(row.pszFormat).substr(0, 11) != kHead) return false;
    return true;
}
static_assert(HeadsMatch(), "every line starts with the name, the sender and the length");

// The text goes through "%s" instead of serving as the format itself, so a percent sign in it
// would not be taken for a conversion.
void Put(char* pszBuf, size_t nCapacity, const char* pszText) {
    BufPrintFN(pszBuf, nCapacity, "%s", pszText);
}

// Writes the line for one frame, or a short text when there is none to show. The checks run from
// the outside in, each relying on the one before: enough bytes for a header, a good header, a
// length inside the bytes given, a known kind, a payload that reads.
void Render(std::span<const uint8_t> frame, char* pszBuf, size_t nCapacity) {
    if (frame.size() < kHeaderLength) return Put(pszBuf, nCapacity, "???");
    CHeader header;
    switch (ReadHeader(frame, header)) {
        case EHeaderError::Magic:
            return Put(pszBuf, nCapacity, "Invalid SIG");
        case EHeaderError::Check:
            return Put(pszBuf, nCapacity, "Not valid");
        case EHeaderError::None:
            break;
        default:
            return Put(pszBuf, nCapacity, "???");
    }
    // The call of first() below requires this: a header that claims 100 bytes over a run of 60
    // would take the span past the caller's memory. A run longer than the header's length is
    // accepted and cut to it.
    if (header.nLength > frame.size()) return Put(pszBuf, nCapacity, "???");
    // Held in a named string because the line record keeps only a pointer to its characters, which
    // must last until the row's function is done.
    const std::string strSender = Dotted(header.dwSender);
    const CTraceFormat* pRow = FindTraceFormat(header.nKind);
    if (!pRow) {
        // The header has passed its checks by now, so a kind without a row can still show its
        // sender and length.
        BufPrintFN(pszBuf, nCapacity, "MG_??? [%s, %d]", strSender.c_str(), int(header.nLength));
        return;
    }
    // The name is looked up by the row's second number, not by the frame's kind, so one kind can
    // go under another's name: MG_FILEREADY is shown with the name of MG_CI.
    const CTraceLine line{frame.first(header.nLength),
                          pRow->pszFormat,
                          KindName(pRow->nNameOf),
                          strSender.c_str(),
                          int(header.nLength),
                          pszBuf,
                          nCapacity};
    // A false answer comes from a frame that did not read; the general mark then takes the place
    // of the line.
    if (!pRow->pfnPrint(line)) Put(pszBuf, nCapacity, "???");
}

}  // namespace

std::span<const CTraceFormat> TraceFormats() { return kFormats; }

const CTraceFormat* FindTraceFormat(uint16_t nKind) {
    const CTraceFormat* pEnd = std::end(kFormats);
    const CTraceFormat* p =
        std::lower_bound(std::begin(kFormats), pEnd, nKind,
                         [](const CTraceFormat& row, uint16_t n) { return row.nKind < n; });
    // lower_bound answers the first row whose number is not below nKind. For a number without a
    // row that is the next higher row or the end, so both tests are needed before a row is given
    // out.
    return p != pEnd && p->nKind == nKind ? p : nullptr;
}

// The line lands in pszBuf, or in the thread's own buffer when pszBuf is null, and nCapacity is
// then ignored. A line in the own buffer lasts only until the next such call on the same thread,
// so a caller who needs two lines at once must bring buffers.
const char* DispMG(std::span<const uint8_t> frame, char* pszBuf, size_t nCapacity) {
    // One buffer for each thread, so threads that trace at the same time do not overwrite each
    // other's lines.
    thread_local char s_szOwn[kTraceOwnCapacity];
    if (!pszBuf) {
        pszBuf = s_szOwn;
        nCapacity = sizeof s_szOwn;
    }
    // Not even a terminator fits.
    if (nCapacity == 0) return "";
    // Below the minimum the frame is not looked at: the notice stands in for the line even when
    // that line would have been short.
    if (nCapacity < kTraceMinCapacity) {
        Put(pszBuf, nCapacity, "<buffer too small>");
        return pszBuf;
    }
    // Rendering builds strings, and an allocation may throw. The exception is caught here, logged
    // and turned into the general mark, so that a failed trace does not unwind into the code that
    // asked for it.
    try {
        Render(frame, pszBuf, nCapacity);
    } catch (...) {
        DebugLogText("C DispMG\n");
        Put(pszBuf, nCapacity, "???");
    }
    return pszBuf;
}

}  // namespace wire
