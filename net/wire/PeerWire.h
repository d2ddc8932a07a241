#pragma once

// The frame of a peer message and the one table of its kinds. The builder, the checked readers,
// the trace printer and the host's relay rules all read the kinds from this table, so a kind's
// number, name, direction, routing, scrambled text and length are written down once.
//
// A frame: 14-byte header (magic "KTRW", 16-bit length, its one's complement, 16-bit kind, the
// sender's IPv4 address in network order), then the payload. Numbers are little-endian and
// unaligned; the header is written and read field by field.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wire {

inline constexpr size_t kHeaderLength = 14;
inline constexpr size_t kPayloadAt = kHeaderLength;
// The longest frame this program builds, and the longest it accepts from a peer.
inline constexpr size_t kMaxBuiltLength = 1023;
inline constexpr size_t kMaxAcceptedLength = 1024;
inline constexpr uint8_t kMagic[4] = {0x4B, 0x54, 0x52, 0x57};  // "KTRW"

// The kinds, by their system names.
inline constexpr uint16_t MG_FILEREADY = 7;
inline constexpr uint16_t MG_LIGHTING = 9;
inline constexpr uint16_t MG_PING = 10;
inline constexpr uint16_t MG_WALKTO = 16;
inline constexpr uint16_t MG_TELEPORT = 17;
inline constexpr uint16_t MG_PSTNOTIFY = 18;
inline constexpr uint16_t MG_EXPNOTIFY = 19;
inline constexpr uint16_t MG_JNTNOTIFY = 20;
inline constexpr uint16_t MG_RACTORCHG = 21;
inline constexpr uint16_t MG_CHAT = 22;
inline constexpr uint16_t MG_WHISPER = 23;
inline constexpr uint16_t MG_RACTORENTER = 24;
inline constexpr uint16_t MG_RACTORLEAVE = 25;
inline constexpr uint16_t MG_CALLFUNC = 26;
inline constexpr uint16_t MG_GROUPMOVE = 32;
inline constexpr uint16_t MG_PUT = 33;
inline constexpr uint16_t MG_SENDFILE = 34;
inline constexpr uint16_t MG_RECVFILE = 35;
inline constexpr uint16_t MG_INTERACT = 38;
inline constexpr uint16_t MG_CONFIRM = 39;
inline constexpr uint16_t MG_THINGENTER = 40;
inline constexpr uint16_t MG_THINGLEAVE = 41;
inline constexpr uint16_t MG_BEGIN_CI = 48;
inline constexpr uint16_t MG_CI = 49;
inline constexpr uint16_t MG_FINTERACT = 50;
inline constexpr uint16_t MG_QUEST = 52;
inline constexpr uint16_t MG_ANS = 53;
inline constexpr uint16_t MG_TPLINFOCHG = 54;
inline constexpr uint16_t MG_SENDFILE_VIS = 55;
inline constexpr uint16_t MG_SENDFILE_RSP = 56;
inline constexpr uint16_t MG_THINGDRAGTO = 57;
inline constexpr uint16_t MG_SNAPSHOT = 65;
inline constexpr uint16_t MG_DISMISS = 66;
inline constexpr uint16_t MG_THINGDRAGTOG = 68;
inline constexpr uint16_t MG_THINGURLREQ = 69;
inline constexpr uint16_t MG_THINGREFRESH = 70;
inline constexpr uint16_t MG_PAINT = 87;
inline constexpr uint16_t MG_SERVANTADD = 96;
inline constexpr uint16_t MG_SERVANTDEL = 97;
inline constexpr uint16_t MG_SWALKTO = 98;
inline constexpr uint16_t MG_STELEPORT = 99;
inline constexpr uint16_t MG_SPSTNOTIFY = 100;
inline constexpr uint16_t MG_SEXPNOTIFY = 101;
inline constexpr uint16_t MG_SSAY = 102;
inline constexpr uint16_t MG_SETRIGHTS = 103;
inline constexpr uint16_t MG_LQUEST = 104;
inline constexpr uint16_t MG_LANS = 105;
inline constexpr uint16_t MG_SQUEST = 106;
inline constexpr uint16_t MG_SLQUEST = 107;
inline constexpr uint16_t MG_REQVISUALS = 108;
inline constexpr uint16_t MG_ROOMSIG = 109;
inline constexpr uint16_t MG_GROUPSAY = 110;
inline constexpr uint16_t MG_PRGROUPMOVE = 112;
inline constexpr uint16_t MG_PRGROUPROT = 113;
inline constexpr uint16_t MG_PACKCHECK = 114;
inline constexpr uint16_t MG_MSGBOX = 116;
inline constexpr uint16_t MG_URLOPEN = 117;
inline constexpr uint16_t MG_SHOTDESC = 118;
inline constexpr uint16_t MG_FURNADD = 120;
inline constexpr uint16_t MG_FURNDEL = 121;
inline constexpr uint16_t MG_THINGALLGONE = 123;
inline constexpr uint16_t MG_FURNALLGONE = 124;
inline constexpr uint16_t MG_OWNERSET = 125;
inline constexpr uint16_t MG_COOP = 126;
inline constexpr uint16_t MG_REQFILE = 128;
inline constexpr uint16_t MG_REQFILEACK = 129;
inline constexpr uint16_t MG_STARTFILESEND = 130;
inline constexpr uint16_t MG_FILESEG = 131;
inline constexpr uint16_t MG_REQVISUALSACK = 134;
inline constexpr uint16_t MG_STARTVISUALS = 135;
inline constexpr uint16_t MG_PAINTALLGONE = 136;

// Who sends a kind: the host of the visited space, a visitor, both (each about its own actor,
// or either side), or nobody in this program.
enum class ESender : uint8_t { Host, Visitor, Both, Nobody };

// Routing on receipt, beyond the rule that a host relays a visitor's frame to the other
// visitors of the space and both sides hand frames to the puppet master.
inline constexpr uint16_t kRouteSpaceProcessing = 0x0001;   // the host's space processing first
inline constexpr uint16_t kRouteNotRelayed = 0x0002;        // the host keeps it to itself
inline constexpr uint16_t kRouteHostConsumes = 0x0004;      // the host never hands it on
inline constexpr uint16_t kRouteAnswered = 0x0008;          // answered at once, nothing more
inline constexpr uint16_t kRouteAddressed = 0x0010;         // only the addressed user shows it
inline constexpr uint16_t kRouteCooperationFirst = 0x0020;  // cooperation handling before all
inline constexpr uint16_t kRouteReassembly = 0x0040;        // multi-part store on both sides
inline constexpr uint16_t kRouteTransfer = 0x0080;          // the in-visit transfer on both sides
inline constexpr uint16_t kRouteVisitorHandles = 0x0100;    // the visitor acts on it itself
inline constexpr uint16_t kRouteLossAfterRelay = 0x0200;    // the host then loses that visitor
inline constexpr uint16_t kRouteScriptHooks = 0x0400;       // the script message hooks on both
inline constexpr uint16_t kRouteIgnored = 0x0800;           // receivers drop it

struct CKind {
    uint16_t nKind;
    const char* pszName;
    ESender sender;
    uint16_t nRouting;     // kRoute… bits
    uint8_t nScrambledAt;  // offset of the scrambled text, 0 for none
    bool bFixed;           // nLength is the length, else the least one
    uint16_t nLength;
};

// Every kind, in number order.
std::span<const CKind> Kinds();
// The kind's row; null for a number no kind has.
const CKind* FindKind(uint16_t nKind);
// "MG_…" of the kind; null for a number no kind has.
const char* KindName(uint16_t nKind);
// Whether the kind's row carries every one of the kRoute… bits; false for an unknown number.
bool RoutedAs(uint16_t nKind, uint16_t nRoute);

struct CHeader {
    uint16_t nLength = 0;
    uint16_t nKind = 0;
    uint32_t dwSender = 0;  // network order, as the sockets store it
};

// Writes the 14 header bytes; false (nothing written) when out holds fewer.
bool WriteHeader(std::span<uint8_t> out, const CHeader& header);
// The magic, kind and sender alone: what a builder writes before it knows the length.
bool WriteHeaderStart(std::span<uint8_t> out, uint16_t nKind, uint32_t dwSender);
// The length and its complement.
bool WriteHeaderLength(std::span<uint8_t> out, uint16_t nLength);

// Why a header is not a peer message's.
enum class EHeaderError { None, Short, Magic, Check, TooShort, TooLong };
// The header of the first 14 bytes: the magic and the check word match, and the length lies in
// 14 … 1024. The frame's bytes beyond the header are not looked at.
EHeaderError ReadHeader(std::span<const uint8_t> in, CHeader& header);

// Little-endian numbers at any offset; false when they do not fit.
bool PutU16(std::span<uint8_t> out, size_t nAt, uint16_t nValue);
bool PutU32(std::span<uint8_t> out, size_t nAt, uint32_t nValue);
// An IPv4 address in network order, its bytes as they lie in memory.
bool PutAddress(std::span<uint8_t> out, size_t nAt, uint32_t dwAddress);
std::optional<uint16_t> GetU16(std::span<const uint8_t> in, size_t nAt);
std::optional<uint32_t> GetU32(std::span<const uint8_t> in, size_t nAt);
std::optional<uint32_t> GetAddress(std::span<const uint8_t> in, size_t nAt);

// The scrambled text of a kind that has one (kinds 7, 22, 109, 117 at 14, kind 23 at 18): the
// sender scrambles the text with its NUL, the count seeding the scrambler; a receiver
// unscrambles everything from the offset to the frame's end, in a copy, so that a relayed frame
// stays as it came. UnscrambledText reads the header and answers none for a frame that is no
// peer message's, a kind without a scrambled text or a frame that ends before the text.
void ScrambleText(std::span<uint8_t> bytes);
std::optional<std::string> UnscrambledText(std::span<const uint8_t> frame);

}  // namespace wire
