// The visit payloads byte for byte against the oracle's frames, read back field by field, and
// refused whole when cut, mislabelled, or when a count, length or side is more than the frame or
// a receiver allows.
#include "net/wire/VisitPayloads.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "net/wire/tests/GoldenFrames.h"

namespace {

using namespace wire;

// Addresses are kept with the first octet in the lowest byte: 0x0500A8C0 holds 0xC0, 0xA8, 0x00,
// 0x05 from low to high, which is 192, 168, 0, 5.
constexpr uint32_t kVisitPayloadsSender = 0x0500A8C0;  // 192.168.0.5
constexpr uint32_t kPeer = 0x0700000A;    // 10.0.0.7

using wiretest::CGolden;
constexpr CGolden kVisitPayloadsGolden[] = {
#include "net/wire/tests/golden/VisitFrames.inc"
};

std::vector<uint8_t> VisitPayloadsGolden(std::string_view name) { return wiretest::GoldenFrame(kVisitPayloadsGolden, name); }

using CRecord =
    std::variant<CFileReady, CChat, CWhisper, CRoomSig, CUrlOpen, CCallFunc, CSSay, CGroupSay,
                 CQuest, CAns, CLQuest, CLAns, CSQuest, CSLQuest, CPackCheck, CMsgBox, CServantAdd,
                 CServantDel, CSendFile, CSendFileVis, CSendFileRsp, CSetRights, CDismiss,
                 COwnerSet, CReqVisuals, CReqFile, CReqFileAck, CStartFileSend, CFileSeg,
                 CSnapshotHeader, CSnapshotPiece>;

// Compares records through their own ==. For a segment or a snapshot piece the plain overloads
// below win over this template, so their bytes are compared by content.
template <typename T>
bool Same(const T& a, const T& b) {
    return a == b;
}
bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    // The sizes are compared first, so memcmp stays within both runs; an empty run skips it,
    // because data() may then be null and memcmp must not get a null pointer even for length 0.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}
bool Same(const CFileSeg& a, const CFileSeg& b) {
    return a.nKey == b.nKey && a.nOffset == b.nOffset && SameBytes(a.bytes, b.bytes);
}
bool Same(const CSnapshotPiece& a, const CSnapshotPiece& b) {
    return a.nNumber == b.nNumber && a.nPiece == b.nPiece && SameBytes(a.bytes, b.bytes);
}

// Fills n bytes with i % nModulo: 512 bytes modulo 256 run from 0 to 255 twice, and 994 modulo 251
// end at 240, since 994 = 3 * 251 + 241. nModulo must not be 0.
std::vector<uint8_t> Counting(size_t n, size_t nModulo) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i % nModulo);
    return bytes;
}

const std::vector<uint8_t> kSegBytes = {1, 2, 0, 0xFE, 0xFF};
const std::vector<uint8_t> kSegFull = Counting(512, 256);
const std::vector<uint8_t> kJpegEnd = {0xFF, 0xD8, 0xFF, 0xD9};
const std::vector<uint8_t> kPieceFull = Counting(994, 251);

// One row: the name finds the golden frame, and the record's alternative picks the Write overload
// and the reader under test.
struct CVisitPayloadsCase {
    const char* pszName;
    CRecord record;
};

const std::vector<CVisitPayloadsCase>& VisitPayloadsCases() {
    // Built on the first call, when a test runs, so the byte vectors at namespace scope are
    // initialised before the records take them. A new case goes to the same position here and in
    // the golden rows.
    static const std::vector<CVisitPayloadsCase> cases = {
        {"FileReady", CFileReady{"castle.bmp"}},
        {"Chat", CChat{"hello there"}},
        {"ChatEmpty", CChat{""}},
        {"Whisper", CWhisper{kPeer, "psst"}},
        {"RoomSig", CRoomSig{"lights"}},
        {"UrlOpen", CUrlOpen{"https://e.org/"}},
        {"CallFunc", CCallFunc{kPeer, "GAMEMODE(1)"}},
        {"SSay", CSSay{"Welcome!", "Butler"}},
        {"GroupSay", CGroupSay{"piano", "la la", "Pianist"}},
        {"GroupSayNoLog", CGroupSay{"piano", "la la", std::nullopt}},
        {"Quest", CQuest{"Your name?", "OnName"}},
        {"Ans", CAns{"Ann", "OnName"}},
        {"LQuest", CLQuest{"Pick", "OnPick", {"5", "a"}}},
        {"LQuestNoChoice", CLQuest{"Pick", "OnPick", {}}},
        {"LAns", CLAns{1, "OnPick"}},
        {"SQuest", CSQuest{"Tea?", "OnTea", "Butler"}},
        {"SLQuest", CSLQuest{"Tea?", "OnTea", "Butler", {"yes", "no", ""}}},
        {"PackCheck", CPackCheck{"HasGarden", "Garden", "http://g.example/"}},
        {"PackCheckNoUrl", CPackCheck{"HasGarden", "Garden", ""}},
        {"MsgBox", CMsgBox{"Closed today", "Notice", 48}},
        {"ServantAdd", CServantAdd{"Butler", "tux", "black", "Waiter"}},
        {"ServantAddNoSoul", CServantAdd{"Butler", "tux", "black", ""}},
        {"ServantDel", CServantDel{"Butler"}},
        {"SendFile", CSendFile{0x1234, "song.mid"}},
        {"SendFileVis", CSendFileVis{0x1234, kPeer, "song.mid"}},
        {"SendFileRsp", CSendFileRsp{0x1234, 0, kPeer}},
        {"SetRights", CSetRights{0x0810}},
        {"Dismiss", CDismiss{kPeer, 2, "Bye"}},
        {"DismissNoText", CDismiss{kPeer, 0, ""}},
        {"OwnerSet", COwnerSet{"tux", "red", "Guest"}},
        {"ReqVisuals", CReqVisuals{42, 7}},
        {"ReqFile", CReqFile{3, 8, "chair.wav"}},
        {"ReqFileCache", CReqFile{-3, 9, ""}},
        {"ReqFileAck", CReqFileAck{MG_REQFILEACK, 8, 0, 5000, 0x01D2A3B489ABCDEFull}},
        {"ReqVisualsAck", CReqFileAck{MG_REQVISUALSACK, 7, 3, 0, 0}},
        {"StartFileSend", CStartFileSend{MG_STARTFILESEND, 8, 1024}},
        {"StartVisuals", CStartFileSend{MG_STARTVISUALS, 7, 0}},
        {"FileSeg", CFileSeg{8, 1024, kSegBytes}},
        {"FileSegFull", CFileSeg{8, 0, kSegFull}},
        {"SnapshotHeader", CSnapshotHeader{3, 320, 240, 2000, 3}},
        {"SnapshotHeaderLargest", CSnapshotHeader{4, 4096, 4096, 994, 1}},
        {"SnapshotPiece", CSnapshotPiece{3, 2, kJpegEnd}},
        {"SnapshotPieceFull", CSnapshotPiece{3, 0, kPieceFull}},
    };
    return cases;
}

// A reading into a fresh record of the variant's alternative I; the record when it succeeded.
template <size_t I>
std::optional<CRecord> ReadAs(std::span<const uint8_t> frame) {
    std::variant_alternative_t<I, CRecord> r{};
    if (!Read(frame, r)) return std::nullopt;
    return CRecord(std::in_place_index<I>, std::move(r));
}

// Every record type's reading of the frame, by the variant's order.
std::vector<std::optional<CRecord>> ReadAsEach(std::span<const uint8_t> frame) {
    // A lambda template called on the spot: index_sequence supplies 0 up to the variant's size
    // less one, and the pack makes one ReadAs call for each. Element i of the result therefore
    // belongs to alternative i, which the reader test relies on when it compares i with index().
    return [&]<size_t... I>(std::index_sequence<I...>) {
        return std::vector<std::optional<CRecord>>{ReadAs<I>(frame)...};
    }
    (std::make_index_sequence<std::variant_size_v<CRecord>>());
}

bool SameRecord(const CRecord& a, const CRecord& b) {
    // The index check has to come first, because std::get throws when b holds another alternative
    // than a.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& ra) { return Same(ra, std::get<std::decay_t<decltype(ra)>>(b)); }, a);
}

std::vector<uint8_t> Cut(const std::vector<uint8_t>& frame, size_t nLength) {
    return wiretest::CutFrame(frame, nLength);
}
TEST(VisitPayloads, EveryCaseIsInTheOracleTable) {
    // ASSERT rather than EXPECT: the loop indexes both tables by i, so a difference in length has
    // to end the test here.
    ASSERT_EQ(std::size(kVisitPayloadsGolden), VisitPayloadsCases().size());
    for (size_t i = 0; i < VisitPayloadsCases().size(); ++i)
        EXPECT_STREQ(kVisitPayloadsGolden[i].pszName, VisitPayloadsCases()[i].pszName);
}

TEST(VisitPayloads, WritersMatchTheOracleByteForByte) {
    for (const CVisitPayloadsCase& c : VisitPayloadsCases()) {
        SCOPED_TRACE(c.pszName);
        const std::vector<uint8_t> golden = VisitPayloadsGolden(c.pszName);
        // Larger than the longest frame of the table, 1020 bytes (14 of header, three words and a
        // piece of 994), and filled with 0xEE so that a byte written too far shows.
        std::vector<uint8_t> buf(1100, 0xEE);
        const int n = std::visit([&](const auto& r) { return Write(buf, kVisitPayloadsSender, r); }, c.record);
        // Has to end the test on a mismatch: with n at -1, buf.begin() + n and buf[size_t(n)]
        // below would lie outside the buffer.
        ASSERT_EQ(n, int(golden.size()));
        EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + n), golden);
        EXPECT_EQ(buf[size_t(n)], 0xEE) << "written past the frame";
    }
}

// Each golden frame reads back into its own record type only; every other type refuses it,
// the snapshot's header and data pieces included.
TEST(VisitPayloads, ReadersTakeTheirOwnFramesOnlyAndReadEveryField) {
    for (const CVisitPayloadsCase& c : VisitPayloadsCases()) {
        SCOPED_TRACE(c.pszName);
        const std::vector<uint8_t> golden = VisitPayloadsGolden(c.pszName);
        const std::vector<std::optional<CRecord>> reads = ReadAsEach(golden);
        for (size_t i = 0; i < reads.size(); ++i) {
            SCOPED_TRACE(i);
            // A failure returns from the test, so the dereference after the loop finds a value.
            // The check works both ways: the record's own reader must take the frame and all the
            // others must refuse it.
            ASSERT_EQ(reads[i].has_value(), i == c.record.index());
        }
        EXPECT_TRUE(SameRecord(*reads[c.record.index()], c.record));
    }
}

// A cut frame is refused with the record untouched, unless the cut is itself a whole frame of
// the table (a group line cut after its balloon text is one without a log name).
TEST(VisitPayloads, CutFramesAreRefusedWithTheRecordUntouched) {
    for (const CVisitPayloadsCase& c : VisitPayloadsCases()) {
        const std::vector<uint8_t> golden = VisitPayloadsGolden(c.pszName);
        // Cuts run from the bare header to one byte short of the whole; a 26-byte SendFileRsp
        // gives 12 of them, 14 to 25.
        for (size_t n = kHeaderLength; n < golden.size(); ++n) {
            SCOPED_TRACE(std::string(c.pszName) + " cut at " + std::to_string(n));
            const std::vector<uint8_t> cut = Cut(golden, n);
            std::visit(
                [&](const auto& expected) {
                    std::decay_t<decltype(expected)> r{};
                    if (!Read(cut, r)) {
                        // Equality with a fresh record shows that a reader which fails late, after
                        // some fields were already read, has stored none of them.
                        EXPECT_TRUE(Same(r, decltype(r){})) << "touched though refused";
                        return;
                    }
                    // The cut was taken, so it must equal some golden frame byte for byte, and the
                    // record read must be that frame's. GroupSay without its log name passes this
                    // way as GroupSayNoLog.
                    bool bWhole = false;
                    for (const CVisitPayloadsCase& other : VisitPayloadsCases())
                        if (VisitPayloadsGolden(other.pszName) == cut) {
                            bWhole = true;
                            EXPECT_TRUE(SameRecord(CRecord(r), other.record));
                        }
                    EXPECT_TRUE(bWhole) << "a cut frame was taken";
                },
                c.record);
        }
    }
}

// Byte runs of a hostile peer, each against the reader of its kind.
struct CPayload {
    std::vector<uint8_t> bytes;
    CPayload& U32(uint32_t n) {
        // Lowest byte first: 513, which is 0x201, goes out as 01 02 00 00.
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(n >> (8 * i)));
        return *this;
    }
    CPayload& Raw(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // The length is given because a view made from the literal alone would stop at the NUL and add
    // nothing.
    CPayload& Text(std::string_view s) { return Raw(s).Raw(std::string_view("\0", 1)); }
    CPayload& Zeros(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    CPayload& Scrambled() {
        ScrambleText(bytes);
        return *this;
    }
};

std::vector<uint8_t> Frame(uint16_t nKind, const CPayload& payload) {
    // Room for the header comes first and the header is written last, since it carries the
    // finished frame's size. That size must fit 16 bits; the largest frame built here has 1021
    // bytes.
    std::vector<uint8_t> frame(kHeaderLength);
    frame.insert(frame.end(), payload.bytes.begin(), payload.bytes.end());
    EXPECT_TRUE(WriteHeader(frame, {uint16_t(frame.size()), nKind, kVisitPayloadsSender}));
    return frame;
}

// A template, so that one instance for each record type fits the plain function pointer in the
// case table. The second check demands that a refusal leaves r as it began.
template <typename R>
void ExpectRefused(const std::vector<uint8_t>& frame) {
    R r{};
    EXPECT_FALSE(Read(frame, r));
    EXPECT_TRUE(Same(r, R{}));
}

TEST(VisitPayloads, HostileCountsLengthsAndSidesAreRefused) {
    struct Case {
        const char* pszName;
        std::vector<uint8_t> frame;
        void (*refused)(const std::vector<uint8_t>&);
    };
    const CPayload pick = CPayload().Text("Pick").Text("OnPick");
    const CPayload tea = CPayload().Text("Tea?").Text("OnTea").Text("Butler");
    // The start of a snapshot header's payload: a word of all ones where a piece has its number,
    // then the snapshot's number. Width, height, eight more bytes and two words follow.
    const CPayload side = CPayload().U32(0xFFFFFFFF).U32(3);
    // The segment of 513 and the piece of 995 bytes really carry their bytes, so only the limit
    // can refuse them, while the segment announcing 6 brings 5. A count of 0xFFFFFFFF catches
    // 32-bit sums that wrap, as 12 + 0xFFFFFFFF gives 11, and a height of 0x80000000 catches a
    // signed comparison, which would see a negative number below 4096.
    const Case cases[] = {
        {"choice count beyond the frame", Frame(MG_LQUEST, CPayload(pick).U32(0xFFFFFFFF)),
         ExpectRefused<CLQuest>},
        {"choice count above its texts",
         Frame(MG_LQUEST, CPayload(pick).U32(3).Text("5").Text("a")), ExpectRefused<CLQuest>},
        {"servant's choice count above its texts",
         Frame(MG_SLQUEST, CPayload(tea).U32(2).Text("yes")), ExpectRefused<CSLQuest>},
        {"last choice without NUL", Frame(MG_SLQUEST, CPayload(tea).U32(1).Raw("yes")),
         ExpectRefused<CSLQuest>},
        {"segment above 512 bytes", Frame(MG_FILESEG, CPayload().U32(8).U32(0).U32(513).Zeros(513)),
         ExpectRefused<CFileSeg>},
        {"segment longer than the frame",
         Frame(MG_FILESEG, CPayload().U32(8).U32(0).U32(6).Zeros(5)), ExpectRefused<CFileSeg>},
        {"piece above 994 bytes", Frame(MG_SNAPSHOT, CPayload().U32(3).U32(0).U32(995).Zeros(995)),
         ExpectRefused<CSnapshotPiece>},
        {"piece count word of all ones",
         Frame(MG_SNAPSHOT, CPayload().U32(3).U32(0).U32(0xFFFFFFFF)),
         ExpectRefused<CSnapshotPiece>},
        {"width above 4096",
         Frame(MG_SNAPSHOT, CPayload(side).U32(4097).U32(1).Zeros(8).U32(10).U32(1)),
         ExpectRefused<CSnapshotHeader>},
        {"height above 4096",
         Frame(MG_SNAPSHOT, CPayload(side).U32(1).U32(0x80000000).Zeros(8).U32(10).U32(1)),
         ExpectRefused<CSnapshotHeader>},
        {"servant name without NUL", Frame(MG_SERVANTDEL, CPayload().Raw("Butler")),
         ExpectRefused<CServantDel>},
        {"call without NUL", Frame(MG_CALLFUNC, CPayload().U32(kPeer).Raw("GAMEMODE(1)")),
         ExpectRefused<CCallFunc>},
        {"soul without NUL",
         Frame(MG_SERVANTADD, CPayload().Text("B").Text("t").Text("o").Raw("s")),
         ExpectRefused<CServantAdd>},
        {"scrambled chat without NUL", Frame(MG_CHAT, CPayload().Raw("hello").Scrambled()),
         ExpectRefused<CChat>},
        {"scrambled whisper without NUL",
         Frame(MG_WHISPER, CPayload().U32(kPeer).Raw("psst").Scrambled()), ExpectRefused<CWhisper>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        c.refused(c.frame);
    }
}

TEST(VisitPayloads, SnapshotSidesOfZeroAndTheLargestPass) {
    const CPayload side = CPayload().U32(0xFFFFFFFF).U32(3);
    CSnapshotHeader header;
    // The limit of 4096 is inclusive and a side of 0 is no error for the reader, so code that uses
    // the sides has to cope with an empty picture.
    ASSERT_TRUE(
        Read(Frame(MG_SNAPSHOT, CPayload(side).U32(0).U32(4096).Zeros(8).U32(0).U32(0)), header));
    EXPECT_EQ(header.nWidth, 0u);
    EXPECT_EQ(header.nHeight, 4096u);
}

// A frame whose header is broken or claims more than the bytes given is no frame of any kind.
TEST(VisitPayloads, BrokenHeadersAreRefused) {
    std::vector<uint8_t> check = VisitPayloadsGolden("SetRights");
    // Index 6 is inside the 14-byte header. One flipped bit there has to be enough for a refusal
    // although the payload is whole.
    check[6] ^= 1;
    ExpectRefused<CSetRights>(check);
    std::vector<uint8_t> shortBuffer = VisitPayloadsGolden("ServantDel");
    shortBuffer.pop_back();
    ExpectRefused<CServantDel>(shortBuffer);
}

// Fixed fields followed by more bytes than the kind has: a later peer may send them.
TEST(VisitPayloads, BytesAfterTheLastFieldAreAccepted) {
    CSendFileRsp rsp;
    ASSERT_TRUE(Read(Frame(MG_SENDFILE_RSP, CPayload().U32(5).U32(0).U32(kPeer).U32(9)), rsp));
    EXPECT_EQ(rsp, (CSendFileRsp{5, 0, kPeer}));
    // The empty fourth text still has its NUL, which keeps the extra text from being read as the
    // soul.
    const std::vector<uint8_t> frame =
        Frame(MG_SERVANTADD, CPayload().Text("B").Text("t").Text("o").Text("").Text("later"));
    CServantAdd add;
    ASSERT_TRUE(Read(frame, add));
    EXPECT_EQ(add, (CServantAdd{"B", "t", "o", ""}));
}

TEST(VisitPayloads, WritersRefuseWhatCannotTravelAsGiven) {
    const std::vector<uint8_t> seg513(513), piece995(995), one(1);
    // A chat frame is 14 bytes of header, the text and its NUL: 1008 characters make 1023 bytes,
    // 1009 make 1024, one more than the writer allows.
    const std::string chat1008(1008, 'c'), chat1009(1009, 'c');
    struct Case {
        const char* pszName;
        CRecord record;
        size_t nBuffer;
        int nExpected;
    };
    // A piece numbered 0xFFFFFFFF is refused because its first word would mark it as a snapshot
    // header. The last two rows pin the buffer check: a header of 14 and three words of 4 make 26,
    // so 25 is too little and 26 exactly enough. The other rows get 1100 bytes, so that lack of
    // room is not what refuses them.
    const Case cases[] = {
        {"segment of 513 bytes", CFileSeg{1, 0, seg513}, 1100, -1},
        {"piece of 995 bytes", CSnapshotPiece{1, 0, piece995}, 1100, -1},
        {"piece numbered like a header", CSnapshotPiece{0xFFFFFFFF, 0, one}, 1100, -1},
        {"width above 4096", CSnapshotHeader{1, 4097, 1, 0, 0}, 1100, -1},
        {"height above 4096", CSnapshotHeader{1, 1, 4097, 0, 0}, 1100, -1},
        {"acknowledgement of another kind", CReqFileAck{MG_CHAT, 1, 0, 0, 0}, 1100, -1},
        {"send start of another kind", CStartFileSend{MG_FILESEG, 1, 0}, 1100, -1},
        {"chat of 1023 bytes", CChat{chat1008}, 1100, 1023},
        {"chat of 1024 bytes", CChat{chat1009}, 1100, -1},
        {"buffer one byte short", CSendFileRsp{1, 0, kPeer}, 25, -1},
        {"buffer just large enough", CSendFileRsp{1, 0, kPeer}, 26, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<uint8_t> buf(c.nBuffer);
        EXPECT_EQ(std::visit([&](const auto& r) { return Write(buf, kVisitPayloadsSender, r); }, c.record),
                  c.nExpected);
    }
}

}  // namespace
