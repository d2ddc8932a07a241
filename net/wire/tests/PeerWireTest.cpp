// The kinds table and the frame header: exact bytes, every rejection of a header, and the table
// against the kinds the peers speak.
#include "net/wire/PeerWire.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "base/crypt/Scrambler.h"

namespace {

// The helpers under the payloads are tried directly on byte vectors. WriteHeader and ReadHeader
// carry a length, a kind and a sender through the 14-byte header, and PutU32 and its relatives do
// the bounds checks for single numbers. The kinds table is checked as a whole and by sample rows,
// reached through FindKind, KindName and RoutedAs. UnscrambledText joins the two halves: the
// header gives the kind, and the kind's row says where the text starts. Bytes lets expected frames
// be listed as plain ints.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int n : values) out.push_back(uint8_t(n));
    return out;
}

TEST(PeerWireHeader, APingFromALanAddressIsByteExact) {
    std::array<uint8_t, 14> frame{};
    // The first part of the address sits in the lowest byte, so writing the number little-endian
    // puts c0 a8 00 05 on the wire in reading order.
    const uint32_t dwSender = (5u << 24) | (0u << 16) | (168u << 8) | 192u;  // 192.168.0.5
    ASSERT_TRUE(wire::WriteHeader(frame, {14, wire::MG_PING, dwSender}));
    // After four bytes of magic come the length 0e 00 and the check word f1 ff, which is the
    // length with its bits inverted: 0x000E gives 0xFFF1. The kind 10 and the address follow.
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.end()),
              Bytes({0x4b, 0x54, 0x52, 0x57, 0x0e, 0x00, 0xf1, 0xff, 0x0a, 0x00, 0xc0, 0xa8, 0x00,
                     0x05}));
    wire::CHeader read;
    ASSERT_EQ(wire::ReadHeader(frame, read), wire::EHeaderError::None);
    EXPECT_EQ(read.nLength, 14);
    EXPECT_EQ(read.nKind, wire::MG_PING);
    EXPECT_EQ(read.dwSender, dwSender);
}

TEST(PeerWireHeader, ReadingRefusesWhatIsNoPeerMessage) {
    // Yields 14 bytes whatever length the header claims. ReadHeader therefore accepts 1023 with no
    // payload behind it: it judges the claim, and comparing the claim with the bytes at hand is
    // left to its callers.
    auto Frame = [](uint16_t nLength) {
        std::vector<uint8_t> f(14);
        wire::WriteHeader(f, {nLength, wire::MG_CHAT, 0x0100007F});
        return f;
    };
    struct Case {
        const char* pszWhat;
        std::vector<uint8_t> frame;
        wire::EHeaderError expect;
    };
    // Reading goes one further than building: 1024 is taken here, while the writers stop at 1023.
    std::vector<Case> cases = {
        {"1023", Frame(1023), wire::EHeaderError::None},
        {"1024 is still accepted", Frame(1024), wire::EHeaderError::None},
        {"1025", Frame(1025), wire::EHeaderError::TooLong},
        {"shorter than its header", Frame(13), wire::EHeaderError::TooShort},
    };
    std::vector<uint8_t> cut = Frame(14);
    // Short means too few bytes for a header at all; TooShort above means a header that claims
    // less than its own 14.
    cut.pop_back();
    cases.push_back({"13 bytes", cut, wire::EHeaderError::Short});
    std::vector<uint8_t> magic = Frame(20);
    // The last of the four magic bytes is changed, so a comparison that stops early would miss it.
    magic[3] = 'X';
    cases.push_back({"magic", magic, wire::EHeaderError::Magic});
    std::vector<uint8_t> check = Frame(20);
    // One flipped bit is enough to part the check word from the length.
    check[6] ^= 1;
    cases.push_back({"check", check, wire::EHeaderError::Check});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        wire::CHeader header;
        EXPECT_EQ(wire::ReadHeader(c.frame, header), c.expect);
    }
}

TEST(PeerWireHeader, NumbersAreLittleEndianAtAnyOffsetAndNeverWrittenPastTheEnd) {
    std::vector<uint8_t> buf(7, 0xEE);
    // Four bytes from offset 3 end exactly at the end of the 7; from offset 4 they would need 8.
    ASSERT_TRUE(wire::PutU32(buf, 3, 0x11223344));
    EXPECT_EQ(buf, Bytes({0xEE, 0xEE, 0xEE, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_FALSE(wire::PutU32(buf, 4, 1));
    EXPECT_FALSE(wire::PutU16(buf, 6, 1));
    // The offset plus 4 wraps round to 2, so a bounds check made by adding would let this through.
    EXPECT_FALSE(wire::PutU32(buf, size_t(-2), 1));
    EXPECT_EQ(buf.back(), 0x11);
    EXPECT_EQ(wire::GetU32(buf, 3), 0x11223344u);
    EXPECT_FALSE(wire::GetU32(buf, 4));
    // Here the sum of offset and size wraps to 1.
    EXPECT_FALSE(wire::GetU16(buf, size_t(-1)));
    std::array<uint8_t, 13> small{};
    EXPECT_FALSE(wire::WriteHeader(small, {14, 10, 0}));
}

// 71 kinds, the unused numbers free, names and rows as the peers know them.
TEST(PeerWireKinds, TheTableHoldsEveryKindOnce) {
    EXPECT_EQ(wire::Kinds().size(), 71u);
    std::set<uint16_t> seen;
    for (const wire::CKind& row : wire::Kinds()) {
        SCOPED_TRACE(row.pszName);
        // insert reports false for a number already seen, which catches two rows of one kind.
        EXPECT_TRUE(seen.insert(row.nKind).second);
        EXPECT_GE(row.nKind, 7);
        EXPECT_LE(row.nKind, 136);
        EXPECT_EQ(std::string(row.pszName).rfind("MG_", 0), 0u);
        // Comparing addresses shows that the lookup gives the table's own row, not a copy or a
        // twin.
        EXPECT_EQ(wire::FindKind(row.nKind), &row);
        EXPECT_GE(row.nLength, wire::kHeaderLength);
        EXPECT_LE(row.nLength, wire::kMaxBuiltLength);
        // Zero stands for no scrambled text. Otherwise the offset is below the least length,
        // because that length counts at least one byte of text: 18 and 19 for a whisper.
        if (row.nScrambledAt) {
            EXPECT_LT(row.nScrambledAt, row.nLength);
        }
    }
    // From 7 to 136 there are 130 numbers, of which 71 are taken. The list tries 24 of the 59
    // gaps, and 0, 137 and 0xFFFF outside the range.
    for (uint16_t n : {0,  8,  11, 15, 27,  31,  36,  37,  42,  47,  51,  58,  64,    67,
                       71, 86, 88, 95, 111, 115, 119, 122, 127, 132, 133, 137, 0xFFFF}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(wire::FindKind(n), nullptr);
        EXPECT_EQ(wire::KindName(n), nullptr);
    }
}

TEST(PeerWireKinds, RowsCarryTheirDirectionRoutingTextAndLength) {
    struct Case {
        uint16_t nKind;
        const char* pszName;
        wire::ESender sender;
        uint16_t nRouting;
        uint8_t nScrambledAt;
        bool bFixed;
        uint16_t nLength;
    };
    for (const Case& c : std::initializer_list<Case>{
             {7, "MG_FILEREADY", wire::ESender::Host, wire::kRouteVisitorHandles, 14, false, 15},
             {10, "MG_PING", wire::ESender::Both, wire::kRouteAnswered, 0, true, 14},
             {16, "MG_WALKTO", wire::ESender::Both, wire::kRouteSpaceProcessing, 0, true, 34},
             {22, "MG_CHAT", wire::ESender::Both, wire::kRouteSpaceProcessing, 14, false, 15},
             {23, "MG_WHISPER", wire::ESender::Both,
              wire::kRouteSpaceProcessing | wire::kRouteAddressed, 18, false, 19},
             {25, "MG_RACTORLEAVE", wire::ESender::Both, wire::kRouteLossAfterRelay, 0, true, 14},
             {33, "MG_PUT", wire::ESender::Nobody, 0, 0, true, 14},
             {35, "MG_RECVFILE", wire::ESender::Nobody, 0, 0, true, 14},
             {53, "MG_ANS", wire::ESender::Visitor,
              wire::kRouteSpaceProcessing | wire::kRouteNotRelayed, 0, false, 16},
             {109, "MG_ROOMSIG", wire::ESender::Both, wire::kRouteSpaceProcessing, 14, false, 15},
             {117, "MG_URLOPEN", wire::ESender::Host, wire::kRouteVisitorHandles, 14, false, 15},
             {126, "MG_COOP", wire::ESender::Both, wire::kRouteCooperationFirst, 0, false, 14},
             {130, "MG_STARTFILESEND", wire::ESender::Both,
              wire::kRouteTransfer | wire::kRouteHostConsumes, 0, true, 62},
             {136, "MG_PAINTALLGONE", wire::ESender::Host, 0, 0, true, 14},
         }) {
        SCOPED_TRACE(c.pszName);
        const wire::CKind* pRow = wire::FindKind(c.nKind);
        ASSERT_NE(pRow, nullptr);
        EXPECT_STREQ(pRow->pszName, c.pszName);
        EXPECT_EQ(pRow->sender, c.sender);
        // The bits are compared for equality, so a bit too many fails as well as one missing.
        EXPECT_EQ(pRow->nRouting, c.nRouting);
        EXPECT_EQ(pRow->nScrambledAt, c.nScrambledAt);
        EXPECT_EQ(pRow->bFixed, c.bFixed);
        // For a kind that is not fixed this is the least length. Chat needs 14 + 1 for the NUL of
        // an empty text; a whisper has the address in between, 14 + 4 + 1 = 19.
        EXPECT_EQ(pRow->nLength, c.nLength);
    }
    // Only these five kinds carry a scrambled text.
    std::set<uint16_t> scrambled;
    for (const wire::CKind& row : wire::Kinds())
        if (row.nScrambledAt) scrambled.insert(row.nKind);
    EXPECT_EQ(scrambled, (std::set<uint16_t>{7, 22, 23, 109, 117}));
}

// The sockets hand exactly the seven file and visuals kinds to the in-visit transfer.
TEST(PeerWireKinds, RoutedAsNeedsEveryBitOfAKnownKind) {
    std::set<uint16_t> transfer;
    for (const wire::CKind& row : wire::Kinds())
        if (wire::RoutedAs(row.nKind, wire::kRouteTransfer)) transfer.insert(row.nKind);
    EXPECT_EQ(transfer,
              (std::set<uint16_t>{wire::MG_REQVISUALS, wire::MG_REQFILE, wire::MG_REQFILEACK,
                                  wire::MG_STARTFILESEND, wire::MG_FILESEG, wire::MG_REQVISUALSACK,
                                  wire::MG_STARTVISUALS}));
    EXPECT_TRUE(wire::RoutedAs(wire::MG_FILESEG, wire::kRouteTransfer | wire::kRouteHostConsumes));
    // One of the two bits is set for this kind, and that is not enough.
    EXPECT_FALSE(wire::RoutedAs(wire::MG_FILESEG, wire::kRouteTransfer | wire::kRouteAnswered));
    // A plain mask test would say yes to zero bits, so the unknown kind has to be refused first.
    EXPECT_FALSE(wire::RoutedAs(137, 0));
}

// A receiver unscrambles a copy over the frame's rest; the relayed frame stays scrambled.
TEST(PeerWireText, AScrambledTextComesBackFromACopy) {
    const std::string strText = "psst";
    // The text starts at 18, after the header and the 4-byte address. With "psst" and the NUL,
    // already zero in the fresh vector, the frame has 23 bytes.
    std::vector<uint8_t> frame(18 + strText.size() + 1);
    wire::WriteHeader(frame, {uint16_t(frame.size()), wire::MG_WHISPER, 0x0100007F});
    std::copy(strText.begin(), strText.end(), frame.begin() + 18);
    // The NUL is scrambled along with the letters.
    wire::ScrambleText(std::span(frame).subspan(18));
    const std::vector<uint8_t> sent = frame;
    std::optional<std::string> text = wire::UnscrambledText(frame);
    ASSERT_TRUE(text);
    // The NUL belongs to the result, which has five characters; a caller that wants the bare text
    // must cut it off.
    EXPECT_EQ(*text, std::string("psst\0", 5));
    EXPECT_EQ(frame, sent);

    std::vector<uint8_t> ping(14);
    wire::WriteHeader(ping, {14, wire::MG_PING, 0});
    EXPECT_FALSE(wire::UnscrambledText(ping)) << "no text kind";
    std::vector<uint8_t> cut(frame.begin(), frame.end() - 1);
    EXPECT_FALSE(wire::UnscrambledText(cut)) << "frame shorter than its length";
    std::vector<uint8_t> bare(18);
    // The length equals the offset of the text, so there is nothing to unscramble, not even a NUL.
    wire::WriteHeader(bare, {18, wire::MG_WHISPER, 0});
    EXPECT_FALSE(wire::UnscrambledText(bare)) << "no byte of text";
}

}  // namespace
