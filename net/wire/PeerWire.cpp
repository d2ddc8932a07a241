/*
 * Encodes and decodes the frame header and its little-endian fields, and answers questions about a
 * message kind from one sorted constant table. KindName, RoutedAs and UnscrambledText all look up
 * their row through FindKind. A builder writes magic, kind and sender first and the length pair
 * once the size is known; ReadHeader checks the result on the other side. UnscrambledText joins
 * the two halves: header, then table row, then a decoded copy of the text. The code here keeps no
 * mutable state of its own and reports failure through its return values.
 */
#include "net/wire/PeerWire.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/crypt/Scrambler.h"

namespace wire {

namespace {

// One-letter senders keep each row of the table on one line.
constexpr ESender H = ESender::Host;
constexpr ESender V = ESender::Visitor;
constexpr ESender B = ESender::Both;
constexpr ESender N = ESender::Nobody;
// Values for the bFixed column, which says how to take the length after it: exact, or a minimum.
constexpr bool kFixed = true;
constexpr bool kLeast = false;

// The one table. Lengths: the fixed length, or the least one with every text empty (its NUL
// alone) and every optional part left out.
constexpr CKind kKinds[] = {
    {MG_FILEREADY, "MG_FILEREADY", H, kRouteVisitorHandles, 14, kLeast, 15},
    {MG_LIGHTING, "MG_LIGHTING", H, kRouteVisitorHandles, 0, kFixed, 38},
    {MG_PING, "MG_PING", B, kRouteAnswered, 0, kFixed, 14},
    {MG_WALKTO, "MG_WALKTO", B, kRouteSpaceProcessing, 0, kFixed, 34},
    {MG_TELEPORT, "MG_TELEPORT", B, kRouteSpaceProcessing, 0, kFixed, 34},
    {MG_PSTNOTIFY, "MG_PSTNOTIFY", B, kRouteSpaceProcessing, 0, kLeast, 14},
    {MG_EXPNOTIFY, "MG_EXPNOTIFY", B, kRouteSpaceProcessing, 0, kLeast, 18},
    {MG_JNTNOTIFY, "MG_JNTNOTIFY", B, 0, 0, kFixed, 26},
    {MG_RACTORCHG, "MG_RACTORCHG", B, kRouteSpaceProcessing, 0, kLeast, 406},
    {MG_CHAT, "MG_CHAT", B, kRouteSpaceProcessing, 14, kLeast, 15},
    {MG_WHISPER, "MG_WHISPER", B, kRouteSpaceProcessing | kRouteAddressed, 18, kLeast, 19},
    {MG_RACTORENTER, "MG_RACTORENTER", H, 0, 0, kLeast, 422},
    {MG_RACTORLEAVE, "MG_RACTORLEAVE", B, kRouteLossAfterRelay, 0, kFixed, 14},
    {MG_CALLFUNC, "MG_CALLFUNC", H, 0, 0, kLeast, 19},
    {MG_GROUPMOVE, "MG_GROUPMOVE", H, 0, 0, kLeast, 31},
    {MG_PUT, "MG_PUT", N, 0, 0, kFixed, 14},
    {MG_SENDFILE, "MG_SENDFILE", V, kRouteHostConsumes | kRouteNotRelayed, 0, kLeast, 19},
    {MG_RECVFILE, "MG_RECVFILE", N, 0, 0, kFixed, 14},
    {MG_INTERACT, "MG_INTERACT", B, kRouteSpaceProcessing, 0, kLeast, 19},
    {MG_CONFIRM, "MG_CONFIRM", B, kRouteSpaceProcessing, 0, kLeast, 23},
    {MG_THINGENTER, "MG_THINGENTER", H, kRouteVisitorHandles, 0, kLeast, 113},
    {MG_THINGLEAVE, "MG_THINGLEAVE", H, kRouteVisitorHandles, 0, kFixed, 18},
    {MG_BEGIN_CI, "MG_BEGIN_CI", H, kRouteReassembly, 0, kFixed, 22},
    {MG_CI, "MG_CI", H, kRouteReassembly, 0, kLeast, 22},
    {MG_FINTERACT, "MG_FINTERACT", B, kRouteSpaceProcessing, 0, kLeast, 20},
    {MG_QUEST, "MG_QUEST", H, kRouteVisitorHandles, 0, kLeast, 16},
    {MG_ANS, "MG_ANS", V, kRouteSpaceProcessing | kRouteNotRelayed, 0, kLeast, 16},
    {MG_TPLINFOCHG, "MG_TPLINFOCHG", B, kRouteSpaceProcessing, 0, kLeast, 18},
    {MG_SENDFILE_VIS, "MG_SENDFILE_VIS", B, kRouteAddressed, 0, kLeast, 23},
    {MG_SENDFILE_RSP, "MG_SENDFILE_RSP", B, kRouteAddressed, 0, kFixed, 26},
    {MG_THINGDRAGTO, "MG_THINGDRAGTO", H, 0, 0, kFixed, 42},
    {MG_SNAPSHOT, "MG_SNAPSHOT", B, 0, 0, kLeast, 26},
    {MG_DISMISS, "MG_DISMISS", H, 0, 0, kLeast, 23},
    {MG_THINGDRAGTOG, "MG_THINGDRAGTOG", H, 0, 0, kLeast, 35},
    {MG_THINGURLREQ, "MG_THINGURLREQ", V, kRouteSpaceProcessing | kRouteNotRelayed, 0, kFixed, 18},
    {MG_THINGREFRESH, "MG_THINGREFRESH", N, kRouteIgnored, 0, kLeast, 113},
    {MG_PAINT, "MG_PAINT", H, 0, 0, kLeast, 19},
    {MG_SERVANTADD, "MG_SERVANTADD", H, 0, 0, kLeast, 18},
    {MG_SERVANTDEL, "MG_SERVANTDEL", H, 0, 0, kLeast, 15},
    {MG_SWALKTO, "MG_SWALKTO", H, 0, 0, kLeast, 35},
    {MG_STELEPORT, "MG_STELEPORT", H, 0, 0, kLeast, 35},
    {MG_SPSTNOTIFY, "MG_SPSTNOTIFY", H, 0, 0, kLeast, 15},
    {MG_SEXPNOTIFY, "MG_SEXPNOTIFY", H, 0, 0, kLeast, 19},
    {MG_SSAY, "MG_SSAY", H, 0, 0, kLeast, 16},
    {MG_SETRIGHTS, "MG_SETRIGHTS", H, kRouteVisitorHandles, 0, kFixed, 18},
    {MG_LQUEST, "MG_LQUEST", H, kRouteVisitorHandles, 0, kLeast, 20},
    {MG_LANS, "MG_LANS", V, kRouteSpaceProcessing | kRouteNotRelayed, 0, kLeast, 19},
    {MG_SQUEST, "MG_SQUEST", H, kRouteVisitorHandles, 0, kLeast, 17},
    {MG_SLQUEST, "MG_SLQUEST", H, kRouteVisitorHandles, 0, kLeast, 21},
    {MG_REQVISUALS, "MG_REQVISUALS", B, kRouteTransfer | kRouteHostConsumes, 0, kFixed, 23},
    {MG_ROOMSIG, "MG_ROOMSIG", B, kRouteSpaceProcessing, 14, kLeast, 15},
    {MG_GROUPSAY, "MG_GROUPSAY", H, 0, 0, kLeast, 16},
    {MG_PRGROUPMOVE, "MG_PRGROUPMOVE", B, kRouteSpaceProcessing, 0, kLeast, 27},
    {MG_PRGROUPROT, "MG_PRGROUPROT", B, kRouteSpaceProcessing, 0, kLeast, 19},
    {MG_PACKCHECK, "MG_PACKCHECK", H, kRouteVisitorHandles, 0, kLeast, 17},
    {MG_MSGBOX, "MG_MSGBOX", H, kRouteVisitorHandles, 0, kLeast, 20},
    {MG_URLOPEN, "MG_URLOPEN", H, kRouteVisitorHandles, 14, kLeast, 15},
    {MG_SHOTDESC, "MG_SHOTDESC", B, kRouteScriptHooks, 0, kLeast, 14},
    {MG_FURNADD, "MG_FURNADD", H, 0, 0, kLeast, 27},
    {MG_FURNDEL, "MG_FURNDEL", H, 0, 0, kLeast, 15},
    {MG_THINGALLGONE, "MG_THINGALLGONE", H, 0, 0, kFixed, 14},
    {MG_FURNALLGONE, "MG_FURNALLGONE", H, 0, 0, kFixed, 14},
    {MG_OWNERSET, "MG_OWNERSET", N, kRouteVisitorHandles, 0, kLeast, 17},
    {MG_COOP, "MG_COOP", B, kRouteCooperationFirst, 0, kLeast, 14},
    {MG_REQFILE, "MG_REQFILE", B, kRouteTransfer | kRouteHostConsumes, 0, kLeast, 23},
    {MG_REQFILEACK, "MG_REQFILEACK", B, kRouteTransfer | kRouteHostConsumes, 0, kFixed, 38},
    {MG_STARTFILESEND, "MG_STARTFILESEND", B, kRouteTransfer | kRouteHostConsumes, 0, kFixed, 62},
    {MG_FILESEG, "MG_FILESEG", B, kRouteTransfer | kRouteHostConsumes, 0, kLeast, 26},
    {MG_REQVISUALSACK, "MG_REQVISUALSACK", B, kRouteTransfer | kRouteHostConsumes, 0, kFixed, 38},
    {MG_STARTVISUALS, "MG_STARTVISUALS", B, kRouteTransfer | kRouteHostConsumes, 0, kFixed, 62},
    {MG_PAINTALLGONE, "MG_PAINTALLGONE", H, 0, 0, kFixed, 14},
};
// Catches a row dropped or added by accident; a deliberate change to the table must change this
// number too.
static_assert(std::size(kKinds) == 71, "the peer link speaks 71 kinds");

// The comparison is >=, so a duplicate number fails the build just as a misplaced row does.
constexpr bool Ordered() {
    for (size_t i = 1; i < std::size(kKinds); ++i)
        if (kKinds[i - 1].nKind >= kKinds[i].nKind) return false;
    return true;
}
static_assert(Ordered(), "FindKind searches the table by number");

}  // namespace

// The table has static storage, so the span and the row pointers from FindKind stay valid for the
// whole run.
std::span<const CKind> Kinds() { return kKinds; }

const CKind* FindKind(uint16_t nKind) {
    const CKind* pEnd = std::end(kKinds);
    // Finds the first row whose number is not below nKind. For 11 that is MG_WALKTO (16), which
    // the equality test below then turns into null.
    const CKind* p = std::lower_bound(std::begin(kKinds), pEnd, nKind,
                                      [](const CKind& row, uint16_t n) { return row.nKind < n; });
    // The end test must come first: for a number above 136 the search stops at the end, where
    // there is no row to read.
    return p != pEnd && p->nKind == nKind ? p : nullptr;
}

const char* KindName(uint16_t nKind) {
    const CKind* pRow = FindKind(nKind);
    return pRow ? pRow->pszName : nullptr;
}

// All requested bits must be set. MG_SENDFILE carries 0x0006, so asking for 0x0004 gives true and
// asking for 0x0005 gives false. Asking for 0 is true for any known kind.
bool RoutedAs(uint16_t nKind, uint16_t nRoute) {
    const CKind* pRow = FindKind(nKind);
    return pRow && (pRow->nRouting & nRoute) == nRoute;
}

bool PutU16(std::span<uint8_t> out, size_t nAt, uint16_t nValue) {
    // The room left is found by subtraction because nAt + 2 could wrap around for a huge offset.
    // The first test keeps the subtraction itself from wrapping. The other field functions use the
    // same pair of tests.
    if (nAt > out.size() || out.size() - nAt < 2) return false;
    out[nAt] = uint8_t(nValue);
    out[nAt + 1] = uint8_t(nValue >> 8);
    return true;
}

bool PutU32(std::span<uint8_t> out, size_t nAt, uint32_t nValue) {
    if (nAt > out.size() || out.size() - nAt < 4) return false;
    // Lowest byte first, by shifts, so the host's byte order does not matter: 0x01020304 is stored
    // as 04 03 02 01.
    for (size_t i = 0; i < 4; ++i) out[nAt + i] = uint8_t(nValue >> (8 * i));
    return true;
}

// The address's bytes stay in memory order: network order on the wire whatever the host's.
bool PutAddress(std::span<uint8_t> out, size_t nAt, uint32_t dwAddress) {
    if (nAt > out.size() || out.size() - nAt < 4) return false;
    const auto* pBytes = reinterpret_cast<const uint8_t*>(&dwAddress);
    std::copy(pBytes, pBytes + 4, out.begin() + ptrdiff_t(nAt));
    return true;
}

std::optional<uint16_t> GetU16(std::span<const uint8_t> in, size_t nAt) {
    if (nAt > in.size() || in.size() - nAt < 2) return std::nullopt;
    return uint16_t(in[nAt] | (in[nAt + 1] << 8));
}

std::optional<uint32_t> GetU32(std::span<const uint8_t> in, size_t nAt) {
    if (nAt > in.size() || in.size() - nAt < 4) return std::nullopt;
    uint32_t nValue = 0;
    // The cast comes before the shift because a plain byte promotes to signed int, and one of 0x80
    // or more shifted by 24 would run into the sign bit.
    for (size_t i = 0; i < 4; ++i) nValue |= uint32_t(in[nAt + i]) << (8 * i);
    return nValue;
}

// Inverse of PutAddress: the bytes are copied, not assembled, so the value stays in network order.
// GetU32 at the same offset would give a different number on a big-endian host.
std::optional<uint32_t> GetAddress(std::span<const uint8_t> in, size_t nAt) {
    if (nAt > in.size() || in.size() - nAt < 4) return std::nullopt;
    uint32_t dwAddress = 0;
    std::copy(in.begin() + ptrdiff_t(nAt), in.begin() + ptrdiff_t(nAt + 4),
              reinterpret_cast<uint8_t*>(&dwAddress));
    return dwAddress;
}

// Bytes 4 to 7 are left as they were, so the header does not pass ReadHeader until
// WriteHeaderLength has filled them.
bool WriteHeaderStart(std::span<uint8_t> out, uint16_t nKind, uint32_t dwSender) {
    if (out.size() < kHeaderLength) return false;
    std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
    // The results of the two writes can be ignored, since the size test above already covers every
    // offset up to 14.
    PutU16(out, 8, nKind);
    PutAddress(out, 10, dwSender);
    return true;
}

// Touches bytes 4 to 7 only, so it can run before or after WriteHeaderStart. The length is not
// range-checked here; ReadHeader refuses one outside its limits.
bool WriteHeaderLength(std::span<uint8_t> out, uint16_t nLength) {
    if (out.size() < kHeaderLength) return false;
    PutU16(out, 4, nLength);
    // For a length of 20 (0x0014) the check word is 0xFFEB, giving the bytes 14 00 EB FF. The cast
    // is needed because the XOR is computed as int.
    PutU16(out, 6, uint16_t(nLength ^ 0xFFFF));
    return true;
}

bool WriteHeader(std::span<uint8_t> out, const CHeader& header) {
    // Both halves make the same size test, so a short buffer stops at the first one with nothing
    // written.
    return WriteHeaderStart(out, header.nKind, header.dwSender) &&
           WriteHeaderLength(out, header.nLength);
}

// The output header is assigned only after every check passes; on an error it keeps its earlier
// contents. The length is not compared with in.size(), so a caller about to read the payload must
// do that itself, as UnscrambledText does.
EHeaderError ReadHeader(std::span<const uint8_t> in, CHeader& header) {
    if (in.size() < kHeaderLength) return EHeaderError::Short;
    if (!std::equal(std::begin(kMagic), std::end(kMagic), in.begin())) return EHeaderError::Magic;
    // Every frame passes here: the 14 bytes are known to be there, so no field is checked again.
    const uint16_t nLength = uint16_t(in[4] | in[5] << 8);
    if (uint16_t(in[6] | in[7] << 8) != uint16_t(nLength ^ 0xFFFF)) return EHeaderError::Check;
    // Both limits are inclusive: 14, a header with no payload, and 1024 pass, while 13 and 1025 do
    // not.
    if (nLength < kHeaderLength) return EHeaderError::TooShort;
    if (nLength > kMaxAcceptedLength) return EHeaderError::TooLong;
    header.nLength = nLength;
    header.nKind = uint16_t(in[8] | in[9] << 8);
    // memcpy because offset 10 need not be aligned for a 32-bit read; it also keeps the network
    // order.
    std::memcpy(&header.dwSender, in.data() + 10, 4);
    return EHeaderError::None;
}

// Works in place on exactly the bytes given. UnscrambledText makes the same ScrambleBytes call to
// decode, so both sides must pass the same byte count and key text.
void ScrambleText(std::span<uint8_t> bytes) {
    ScrambleBytes(bytes.data(), bytes.size(), ScramblerKeyText());
}

std::optional<std::string> UnscrambledText(std::span<const uint8_t> frame) {
    CHeader header;
    // A buffer longer than the frame is fine and its extra bytes are ignored; one shorter than the
    // stated length gives no text.
    if (ReadHeader(frame, header) != EHeaderError::None || header.nLength > frame.size())
        return std::nullopt;
    const CKind* pRow = FindKind(header.nKind);
    // At least one byte must follow the offset: an MG_WHISPER of length 18 gives no text, one of
    // 19 gives a single byte.
    if (!pRow || pRow->nScrambledAt == 0 || header.nLength <= pRow->nScrambledAt)
        return std::nullopt;
    // The end comes from the header's length, not the span's, because the count seeds the
    // scrambler and trailing bytes would spoil the decoding. An MG_CHAT of length 20 yields the 6
    // bytes from 14 to 19. A NUL sent with the text stays in the string and counts in its size.
    std::string strCopy(frame.begin() + pRow->nScrambledAt, frame.begin() + header.nLength);
    ScrambleBytes(strCopy.data(), strCopy.size(), ScramblerKeyText());
    return strCopy;
}

}  // namespace wire
