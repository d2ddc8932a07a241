// The thing, group, furniture, paint and lighting payloads: every writer byte for byte against
// the oracle's frames, every reader back into the same record, and readers that refuse cut,
// unterminated and foreign frames without touching the record.
#include "net/wire/ThingPayloads.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "net/wire/tests/GoldenFrames.h"

namespace {

// Each record is tied by name to a golden frame and taken through writing, reading and refusal.
// ThingPayloadsCases holds the pairs, with the records in one variant, and std::visit picks the
// matching Write, Read and Fields for each. Fields turns a record into a tuple, which is how
// readings are compared and how a refused reading is shown to have left its record alone. Later
// tests cover foreign kinds, spare bytes and the length limit with records of their own.
constexpr uint32_t kThingPayloadsSender = 0x0500A8C0;  // 192.168.0.5

using wiretest::CGolden;
constexpr CGolden kThingPayloadsGolden[] = {
#include "golden/ThingFrames.inc"
};

// A name without a golden row is reported as a test failure by GoldenFrame, which then returns an
// empty frame.
std::vector<uint8_t> ThingPayloadsGolden(const std::string& strName) {
    return wiretest::GoldenFrame(kThingPayloadsGolden, strName);
}

using ThingPayloadsRecord = std::variant<wire::CNoPayload, wire::CLighting, wire::CGroupMove, wire::CThingEnter,
                            wire::CThingLeave, wire::CThingUrlReq, wire::CThingDragTo,
                            wire::CThingDragToG, wire::CPaint, wire::CPRGroupMove,
                            wire::CPRGroupRot, wire::CFurnAdd, wire::CFurnDel>;

// Every field of a record, texts by value, for comparing a reading with what was written.
auto Fields(const CVector& v) { return std::make_tuple(v.x, v.y, v.z); }
// The kind is part of the comparison because one record type serves several kinds without a
// payload.
auto Fields(const wire::CNoPayload& r) { return std::make_tuple(r.nKind); }
auto Fields(const wire::CLighting& r) {
    return std::make_tuple(r.nAmbient, r.nDiffuse, r.nFlags, Fields(r.vDirection));
}
auto Fields(const wire::CGroupMove& r) {
    return std::make_tuple(r.nGroup, Fields(r.vPosition), std::string(r.strName));
}
// Entering and refreshing share this record, so the kind is compared here too.
auto Fields(const wire::CThingEnter& r) {
    return std::make_tuple(r.nKind, r.nId, Fields(r.vPosition), r.afPlacement, r.nSupportGroup,
                           r.nResolutionStep, r.nWallSizeStep, r.nPictureWidth, r.nPictureHeight,
                           r.nWriteTime, r.nSize, std::string(r.strName), std::string(r.strTitle),
                           std::string(r.strLink));
}
auto Fields(const wire::CThingLeave& r) { return std::make_tuple(r.nId); }
auto Fields(const wire::CThingUrlReq& r) { return std::make_tuple(r.nId); }
auto Fields(const wire::CThingDragTo& r) {
    return std::make_tuple(r.nId, r.nType, Fields(r.vPosition), r.nSection, r.nExtra);
}
auto Fields(const wire::CThingDragToG& r) {
    return std::make_tuple(r.nId, Fields(r.vPosition), r.nGroup, std::string(r.strGroup));
}
auto Fields(const wire::CPaint& r) { return std::make_tuple(r.nNumber, std::string(r.strText)); }
auto Fields(const wire::CPRGroupMove& r) {
    return std::make_tuple(Fields(r.vPosition), std::string(r.strName));
}
auto Fields(const wire::CPRGroupRot& r) {
    return std::make_tuple(r.nDegrees, std::string(r.strName));
}
auto Fields(const wire::CFurnAdd& r) {
    return std::make_tuple(Fields(r.vPosition), std::string(r.strRecord));
}
auto Fields(const wire::CFurnDel& r) { return std::make_tuple(std::string(r.strName)); }

// The fixed part with the header is 110 bytes and the texts with their NULs add 8, 5 and 10, which
// makes a frame of 133. The bytes of nWriteTime all differ, so halves or bytes in the wrong order
// would show.
wire::CThingEnter PictureThing() {
    wire::CThingEnter t;
    t.nId = 5;
    t.vPosition = {10.5f, 0.0f, -20.25f};
    t.afPlacement = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    t.nSupportGroup = 7;
    t.nResolutionStep = 3;
    t.nWallSizeStep = 2;
    t.nPictureWidth = 400;
    t.nPictureHeight = 300;
    t.nWriteTime = 0x01D9ABCD12345678ULL;
    t.nSize = 123456;
    t.strName = "pic.jpg";
    t.strTitle = "Home";
    t.strLink = "http://x/";
    return t;
}

// A refreshed thing without picture, support or texts, its id and steps at the sign's edge.
wire::CThingEnter BareThing() {
    wire::CThingEnter t;
    t.nKind = wire::MG_THINGREFRESH;
    // As a signed number this is -2. The twelve placement values below all differ, so two of them
    // swapped would not go unseen.
    t.nId = 0xFFFFFFFE;
    t.afPlacement = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    t.nResolutionStep = 0;
    t.nWallSizeStep = -3;
    return t;
}

// The name must be spelled as in the golden table, since it is the one link between the two.
struct CThingPayloadsCase {
    const char* pszName;
    ThingPayloadsRecord record;
};

// A new golden row needs a case here and a new case needs a golden row; the coverage test below
// fails otherwise.
std::vector<CThingPayloadsCase> ThingPayloadsCases() {
    return {
        {"ping", wire::CNoPayload{wire::MG_PING}},
        {"ractorleave", wire::CNoPayload{wire::MG_RACTORLEAVE}},
        {"thingallgone", wire::CNoPayload{wire::MG_THINGALLGONE}},
        {"furnallgone", wire::CNoPayload{wire::MG_FURNALLGONE}},
        {"paintallgone", wire::CNoPayload{wire::MG_PAINTALLGONE}},
        {"lighting",
         wire::CLighting{
             .nAmbient = 96, .nDiffuse = -1, .nFlags = 1, .vDirection = {0.5f, -1.0f, 0.25f}}},
        {"groupmove",
         wire::CGroupMove{.nGroup = 0x1234, .vPosition = {1.5f, 0.0f, -2.0f}, .strName = "Table"}},
        {"thingenter", PictureThing()},
        {"thingrefresh_bare", BareThing()},
        {"thingleave", wire::CThingLeave{.nId = 5}},
        {"thingurlreq", wire::CThingUrlReq{.nId = 0x80000001}},
        {"thingdragto",
         wire::CThingDragTo{
             .nId = 5, .nType = 5, .vPosition = {1.0f, 2.0f, 3.0f}, .nSection = 7, .nExtra = -9}},
        {"thingdragtog",
         wire::CThingDragToG{
             .nId = 5, .vPosition = {1.0f, 2.0f, 3.0f}, .nGroup = 0x4A, .strGroup = "Table"}},
        {"paint", wire::CPaint{.nNumber = 3, .strText = "1|brick.bmp"}},
        {"prgroupmove", wire::CPRGroupMove{.vPosition = {-4.0f, 0.5f, 8.0f}, .strName = "Sofa"}},
        {"prgrouprot", wire::CPRGroupRot{.nDegrees = -90, .strName = "Sofa"}},
        {"furnadd",
         wire::CFurnAdd{.vPosition = {100.0f, 0.0f, 250.0f}, .strRecord = "Lamp 100 0 250 0"}},
        {"furndel", wire::CFurnDel{.strName = "Lamp"}},
    };
}

// A record of the same type as like, read from the frame; false when the reader refuses it.
bool ReadSameType(const ThingPayloadsRecord& like, std::span<const uint8_t> frame, ThingPayloadsRecord& out) {
    // Visiting like serves to pick the type; its values are not used.
    return std::visit(
        [&](const auto& r) {
            // A fresh record, so nothing from like can pass for something read. out is assigned
            // after a successful reading alone.
            std::decay_t<decltype(r)> read;
            if (!wire::Read(frame, read)) return false;
            out = read;
            return true;
        },
        like);
}

TEST(ThingPayloads, EveryGoldenFrameIsCoveredOnce) {
    std::map<std::string, int> seen;
    for (const CThingPayloadsCase& c : ThingPayloadsCases()) ++seen[c.pszName];
    // The sizes are compared before the loop because seen[] adds a missing name with a count of 0.
    // That 0, or a 2 for a name used twice, then fails the comparison with 1.
    ASSERT_EQ(seen.size(), std::size(kThingPayloadsGolden));
    for (const CGolden& g : kThingPayloadsGolden) EXPECT_EQ(seen[g.pszName], 1) << g.pszName;
}

TEST(ThingPayloads, WritersMatchTheGoldenFramesAndReadersGiveTheRecordsBack) {
    for (const CThingPayloadsCase& c : ThingPayloadsCases()) {
        SCOPED_TRACE(c.pszName);
        const std::vector<uint8_t> golden = ThingPayloadsGolden(c.pszName);
        std::array<uint8_t, 1100> buf;
        // The buffer is larger than the longest frame and filled with a marker, so the byte after
        // the frame tells whether the writer went too far.
        buf.fill(0xEE);
        const int nLength =
            std::visit([&](const auto& r) { return wire::Write(buf, kThingPayloadsSender, r); }, c.record);
        // Stops the test on -1 or a wrong length before the length is used to form a range.
        ASSERT_EQ(nLength, int(golden.size()));
        EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + nLength), golden);
        EXPECT_EQ(buf[size_t(nLength)], 0xEE) << "written past the frame";

        ThingPayloadsRecord read;
        ASSERT_TRUE(ReadSameType(c.record, golden, read));
        // std::get below throws when the variant holds another type, hence the check first.
        ASSERT_EQ(read.index(), c.record.index());
        std::visit(
            [&](const auto& r) {
                EXPECT_EQ(Fields(r), Fields(std::get<std::decay_t<decltype(r)>>(c.record)));
            },
            read);
    }
}

// Every golden frame cut short, its header made valid for the cut length: a field or a text's
// NUL always falls outside, so the reader refuses and the record keeps what it had.
TEST(ThingPayloads, FramesCutShortAreRefusedAndTheRecordIsUntouched) {
    for (const CThingPayloadsCase& c : ThingPayloadsCases()) {
        const std::vector<uint8_t> golden = ThingPayloadsGolden(c.pszName);
        // Cuts run from the bare header up to one byte less than the whole. A frame that is just a
        // header, such as the ping, has no cut and the loop does not run.
        for (size_t nCut = wire::kHeaderLength; nCut < golden.size(); ++nCut) {
            SCOPED_TRACE(std::string(c.pszName) + " cut at " + std::to_string(nCut));
            const std::vector<uint8_t> cut = wiretest::CutFrame(golden, nCut);
            std::visit(
                [&](const auto& original) {
                    // A new copy for each cut, so one reading cannot hide what another did.
                    auto r = original;
                    EXPECT_FALSE(wire::Read(cut, r));
                    EXPECT_EQ(Fields(r), Fields(original));
                },
                c.record);
        }
    }
}

// A record of one type filled in, to see that a refused reading leaves it alone.
template <class T>
void ExpectRefusedUntouched(std::span<const uint8_t> frame, const T& original) {
    // T need not match the frame's kind: the tests also use this to offer a reader a foreign
    // frame.
    T r = original;
    EXPECT_FALSE(wire::Read(frame, r));
    EXPECT_EQ(Fields(r), Fields(original));
}

TEST(ThingPayloads, TextsWithoutTheirNulInsideTheFrameAreRefused) {
    // The last byte of each is its last text's NUL; made a letter, the text runs to the end.
    for (const char* pszName : {"groupmove", "thingenter", "thingrefresh_bare", "thingdragtog",
                                "paint", "prgroupmove", "prgrouprot", "furnadd", "furndel"}) {
        SCOPED_TRACE(pszName);
        std::vector<uint8_t> frame = ThingPayloadsGolden(pszName);
        // In thingrefresh_bare the changed byte is the whole of the last, empty text, which then
        // starts with the letter and finds no end.
        frame.back() = 'x';
        // The name picks the record whose type suits the frame.
        for (const CThingPayloadsCase& c : ThingPayloadsCases())
            if (std::string(c.pszName) == pszName)
                std::visit([&](const auto& r) { ExpectRefusedUntouched(frame, r); }, c.record);
    }
    // The NUL lies in the bytes given, but beyond the header's length.
    std::vector<uint8_t> frame = ThingPayloadsGolden("furndel");
    frame.back() = 'x';
    // The frame now has 20 bytes while its header still says 19, so the added NUL must not count
    // as the end of the name.
    frame.push_back(0);
    ExpectRefusedUntouched(frame, wire::CFurnDel{.strName = "kept"});
}

TEST(ThingPayloads, ReadersTakeOnlyTheirOwnKinds) {
    // Same layouts, other kinds: a url request is no leave, a move of furniture no addition.
    ExpectRefusedUntouched(ThingPayloadsGolden("thingurlreq"), wire::CThingLeave{.nId = 1});
    // Both frames are a header and a 4-byte id, so the kind alone tells them apart.
    ExpectRefusedUntouched(ThingPayloadsGolden("thingleave"), wire::CThingUrlReq{.nId = 1});
    ExpectRefusedUntouched(ThingPayloadsGolden("prgroupmove"),
                           wire::CFurnAdd{.vPosition = {}, .strRecord = "kept"});
    ExpectRefusedUntouched(ThingPayloadsGolden("furnadd"),
                           wire::CPRGroupMove{.vPosition = {}, .strName = "kept"});
    // The record serves several kinds, but a thing's leaving is not one of them.
    ExpectRefusedUntouched(ThingPayloadsGolden("thingleave"), wire::CNoPayload{wire::MG_PING});
    ExpectRefusedUntouched(ThingPayloadsGolden("paint"), wire::CThingEnter{});

    // Both kinds of a shared layout are taken, and the record says which.
    wire::CThingEnter t;
    ASSERT_TRUE(wire::Read(ThingPayloadsGolden("thingrefresh_bare"), t));
    EXPECT_EQ(t.nKind, wire::MG_THINGREFRESH);
    wire::CNoPayload none{wire::MG_PING};
    // The record came in as a ping, so the reader has to replace the kind with the one in the
    // frame.
    ASSERT_TRUE(wire::Read(ThingPayloadsGolden("furnallgone"), none));
    EXPECT_EQ(none.nKind, wire::MG_FURNALLGONE);
}

TEST(ThingPayloads, BytesAfterTheLastFieldAreAccepted) {
    std::vector<uint8_t> frame = ThingPayloadsGolden("thingleave");
    frame.insert(frame.end(), {1, 2, 3, 4});
    // The length goes from 18 to 22, which puts the four extra bytes inside the frame rather than
    // behind it.
    ASSERT_TRUE(wire::WriteHeaderLength(frame, uint16_t(frame.size())));
    wire::CThingLeave leave;
    ASSERT_TRUE(wire::Read(frame, leave));
    EXPECT_EQ(leave.nId, 5u);
}

TEST(ThingPayloads, WritersRefuseFramesOfTheLimitAndBuffersTooSmall) {
    std::vector<uint8_t> buf(1100, 0xEE);
    // 26 is the header with 12 bytes of position, and 1 is the NUL, so 996 letters remain for the
    // name.
    const std::string strLong(1023 - 26 - 1, 'n');  // a furniture move of exactly 1023 bytes
    wire::CPRGroupMove move{.vPosition = {}, .strName = strLong};
    EXPECT_EQ(wire::Write(buf, kThingPayloadsSender, move), 1023);
    const std::string strTooLong = strLong + "n";
    move.strName = strTooLong;
    // The write before succeeded and left its frame in the buffer; without a new fill the
    // comparison below would fail.
    std::fill(buf.begin(), buf.end(), 0xEE);
    EXPECT_EQ(wire::Write(buf, kThingPayloadsSender, move), -1);
    EXPECT_EQ(buf, std::vector<uint8_t>(1100, 0xEE)) << "written though refused";

    // The thing's three texts count together.
    wire::CThingEnter t = PictureThing();
    // 897 letters: 110 + 898 with the NUL + 5 for the title + 10 for the link is 1023.
    const std::string strName(1023 - 110 - 5 - 10 - 1, 'p');
    t.strName = strName;
    EXPECT_EQ(wire::Write(buf, kThingPayloadsSender, t), 1023);
    // One letter more in another text brings the sum to 1024.
    t.strTitle = "Home!";
    EXPECT_EQ(wire::Write(buf, kThingPayloadsSender, t), -1);

    // A drag has 14 + 4 + 4 + 12 + 4 + 4 = 42 bytes, so 41 are one too few and the next line's 42
    // just suffice.
    std::array<uint8_t, 41> small{};
    EXPECT_EQ(wire::Write(small, kThingPayloadsSender, wire::CThingDragTo{}), -1);
    EXPECT_EQ(wire::Write(std::span<uint8_t>(buf).first(42), kThingPayloadsSender, wire::CThingDragTo{}), 42);

    // Records of two kinds write only those kinds.
    EXPECT_EQ(wire::Write(buf, kThingPayloadsSender, wire::CNoPayload{wire::MG_THINGLEAVE}), -1);
    wire::CThingEnter other = PictureThing();
    // The record is otherwise complete, so the refusal can come from the kind alone.
    other.nKind = wire::MG_THINGLEAVE;
    EXPECT_EQ(wire::Write(buf, kThingPayloadsSender, other), -1);
}

TEST(ThingPayloads, AWrittenTextEndsAtItsFirstNul) {
    std::array<uint8_t, 64> buf{};
    // The view is nine characters long with the NUL at the fifth. "Lamp" and one NUL are written
    // after the header, 14 + 5 = 19 bytes, the same as the golden frame.
    const wire::CFurnDel del{.strName = std::string_view("Lamp\0junk", 9)};
    ASSERT_EQ(wire::Write(buf, kThingPayloadsSender, del), int(ThingPayloadsGolden("furndel").size()));
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 19), ThingPayloadsGolden("furndel"));
}

}  // namespace
