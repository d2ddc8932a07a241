/*
 * Checks how a room link is stored as a little-endian binary record and read back, both alone and
 * behind the marker that says whether a link follows. Most tests write a link to an archive file,
 * compare the bytes or their count, then read them into a fresh link and compare the fields. The
 * others build records by hand from LE and F32 to try odd text lengths and cut-off data. A read
 * returns 1 on success; on damaged data it returns 0 and raises one problem dialog.
 */
#include "rooms/RoomLink.h"

#include <gtest/gtest.h>

#include <bit>

#include "geometry/testing/ArchiveFile.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

using geometrytest::LE;

// No byte of this value repeats or is zero. A swapped field therefore shows up in the record, and
// the expected bytes can stand in a plain string literal, which a zero byte would cut short.
const platform::GUID kGuid{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};

std::string F32(float f) { return LE(std::bit_cast<uint32_t>(f)); }

// Floats are compared exactly because the record carries their bits unchanged. m_nLinkRoutine is
// not compared, since it is no part of the record and does not survive a round trip.
void ExpectSame(const CRoomLink& a, const CRoomLink& b) {
    EXPECT_EQ(a.m_nKind, b.m_nKind);
    EXPECT_EQ(a.m_strText1, b.m_strText1);
    EXPECT_EQ(a.m_strText2, b.m_strText2);
    EXPECT_EQ(a.m_Guid, b.m_Guid);
    EXPECT_EQ(a.m_nRegion, b.m_nRegion);
    EXPECT_EQ(a.m_vPos.x, b.m_vPos.x);
    EXPECT_EQ(a.m_vPos.y, b.m_vPos.y);
    EXPECT_EQ(a.m_vPos.z, b.m_vPos.z);
    EXPECT_EQ(a.m_fDir, b.m_fDir);
}

TEST(RoomLink, PresetForReading) {
    CRoomLink link;
    EXPECT_EQ(link.m_nKind, kLinkNone);
    EXPECT_FALSE(link.HasPosition());
    EXPECT_FALSE(link.HasDirection());
    // The largest float in x marks a link without a position, so no separate flag is needed in the
    // record.
    EXPECT_EQ(link.m_vPos.x, 3.4028235e38f);
    EXPECT_TRUE(link.m_strText1.empty());
}

TEST(RoomLink, SpaceLinksKeepTheirGuid) {
    for (int32_t nKind : {kLinkSpace, kLinkSpaceSolo}) {
        SCOPED_TRACE(nKind);
        CRoomLink link;
        link.m_nKind = nKind;
        link.m_Guid = kGuid;
        link.m_nRegion = -1;
        link.m_vPos = {100.0f, 0.0f, -250.5f};
        link.m_fDir = 1.5f;
        link.m_nLinkRoutine = 77;
        geometrytest::CArchiveFile file;
        std::string bytes = file.Written([&](platform::File& f) { EXPECT_EQ(link.Write(f), 1); });
        // The record is 44 bytes: kind 4, first text length 4, GUID 16, region 4, coordinates 12
        // and direction 4. The first three GUID fields are little-endian, so 0x01020304 begins
        // with 04, while its last eight bytes keep their order.
        EXPECT_EQ(bytes, LE(nKind) + LE(int32_t(0)) +
                             "\x04\x03\x02\x01\x06\x05\x08\x07\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10" +
                             LE(int32_t(-1)) + F32(100.0f) + F32(0.0f) + F32(-250.5f) +
                             F32(1.5f))
            << "no second text and no routine in the record";

        CRoomLink back;
        EXPECT_EQ(file.Read(bytes, [&](platform::File& f) { return back.Read(f); }), 1);
        ExpectSame(back, link);
        EXPECT_EQ(back.m_nLinkRoutine, 0);
    }
}

TEST(RoomLink, OtherKindsRoundTrip) {
    auto place = [](CRoomLink& l) {
        l.m_nKind = kLinkPlace;
        l.m_nRegion = 3;
        l.m_vPos = {10.0f, 0.0f, 20.0f};
        l.m_fDir = 0.5f;
    };
    struct Case {
        const char* what;
        std::function<void(CRoomLink&)> setUp;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"none", [](CRoomLink&) {}},
             {"archive room",
              [](CRoomLink& l) {
                  l.m_nKind = kLinkArcRoom;
                  l.m_nRegion = -1;
              }},
             {"place", place},
             {"place without position", [](CRoomLink& l) {
                  l.m_nKind = kLinkPlace;
                  l.m_nRegion = 2;
              }},
             {"texts", [&](CRoomLink& l) {
                  place(l);
                  l.m_strText1 = "first";
                  l.m_strText2 = "second text";
              }}}) {
        SCOPED_TRACE(c.what);
        CRoomLink link;
        c.setUp(link);
        geometrytest::CArchiveFile file;
        std::string bytes = file.Written([&](platform::File& f) { EXPECT_EQ(link.Write(f), 1); });
        // Each text is a four-byte length and its characters, without a terminator. With both
        // texts empty the record takes 32 bytes; the last case adds 5 and 11 characters for 48.
        EXPECT_EQ(bytes.size(), 4 + 4 + link.m_strText1.size() + 4 + link.m_strText2.size() + 4 +
                                    12 + 4);
        CRoomLink back;
        EXPECT_EQ(file.Read(bytes, [&](platform::File& f) { return back.Read(f); }), 1);
        ExpectSame(back, link);
    }
    CRoomLink noPosition;
    noPosition.m_nKind = kLinkPlace;
    geometrytest::CArchiveFile file;
    std::string bytes = file.Written([&](platform::File& f) { noPosition.Write(f); });
    CRoomLink back;
    file.Read(bytes, [&](platform::File& f) { return back.Read(f); });
    EXPECT_FALSE(back.HasPosition()) << "x FLT_MAX reads back";
    EXPECT_FALSE(back.HasDirection());
}

TEST(RoomLink, LengthsOfNoneLeaveTheTexts) {
    // A length of zero or below reads no characters and leaves the text already in the link. After
    // -5 the reader goes on with the very next four bytes, otherwise the region would not come out
    // as 1.
    std::string bytes = LE(int32_t(kLinkPlace)) + LE(int32_t(-5)) + LE(int32_t(0)) +
                        LE(int32_t(1)) + F32(1.0f) + F32(2.0f) + F32(3.0f) + F32(4.0f);
    CRoomLink link;
    link.m_strText1 = "kept";
    link.m_strText2 = "kept too";
    geometrytest::CArchiveFile file;
    EXPECT_EQ(file.Read(bytes, [&](platform::File& f) { return link.Read(f); }), 1);
    EXPECT_EQ(link.m_strText1, "kept");
    EXPECT_EQ(link.m_strText2, "kept too");
    EXPECT_EQ(link.m_nRegion, 1);
}

TEST(RoomLink, DamagedRecordsFailAndChangeNothing) {
    std::string tail = LE(int32_t(1)) + F32(1.0f) + F32(2.0f) + F32(3.0f) + F32(4.0f);
    // The data ends inside the first text, the second text, the GUID and the z coordinate. In the
    // last case 25 bytes cover kind, both lengths, region, x, y and one byte of z, so values
    // already read must not reach the link before the whole record is in.
    for (const std::string& bytes : {
             LE(int32_t(kLinkPlace)) + LE(int32_t(1000)) + "abc",
             LE(int32_t(kLinkPlace)) + LE(int32_t(0)) + LE(int32_t(0x7FFFFFFF)) + tail,
             LE(int32_t(kLinkSpace)) + LE(int32_t(0)) + "\x01\x02\x03",
             (LE(int32_t(kLinkPlace)) + LE(int32_t(0)) + LE(int32_t(0)) + tail).substr(0, 25)}) {
        SCOPED_TRACE(bytes.size());
        toolkittest::CProblemDlgFake dialogs;
        CRoomLink link;
        link.m_strText1 = "kept";
        geometrytest::CArchiveFile file;
        EXPECT_EQ(file.Read(bytes, [&](platform::File& f) { return link.Read(f); }), 0);
        EXPECT_EQ(dialogs.Calls(), std::vector<std::string>{"FileProblemDlg 14 " + file.Path()});
        EXPECT_EQ(link.m_nKind, kLinkNone);
        EXPECT_EQ(link.m_strText1, "kept");
    }
}

TEST(RoomLink, CarriersMarker) {
    geometrytest::CArchiveFile file;
    // Without a link the marker is zero and nothing follows it.
    EXPECT_EQ(file.Written([](platform::File& f) { EXPECT_EQ(WriteLinkWithMarker(f, nullptr), 1); }),
              LE(int32_t(0)));

    CRoomLink link;
    link.m_nKind = kLinkArcRoom;
    link.m_nRegion = -1;
    std::string bytes =
        file.Written([&](platform::File& f) { EXPECT_EQ(WriteLinkWithMarker(f, &link), 1); });
    EXPECT_EQ(bytes.substr(0, 4), LE(int32_t(44)));
    std::unique_ptr<CRoomLink> pBack;
    EXPECT_EQ(file.Read(bytes, [&](platform::File& f) { return ReadLinkWithMarker(f, pBack); }), 1);
    ASSERT_TRUE(pBack);
    ExpectSame(*pBack, link);

    // Any marker but 44 means no link, and nothing after it belongs to a link.
    for (int32_t nMarker : {0, 7, -44}) {
        SCOPED_TRACE(nMarker);
        std::string other = LE(nMarker) + bytes.substr(4);
        // A link is put in first so that the check below shows the reader dropping it, not just
        // leaving a null pointer alone.
        pBack = std::make_unique<CRoomLink>();
        EXPECT_EQ(file.Read(other, [&](platform::File& f) {
                      int nOk = ReadLinkWithMarker(f, pBack);
                      EXPECT_EQ(f.GetPosition(), 4u);
                      return nOk;
                  }),
                  1);
        EXPECT_FALSE(pBack);
    }

    toolkittest::CProblemDlgFake dialogs;
    // Ten bytes hold the marker, the kind and half of the first text length: a link is announced
    // but cannot be read.
    EXPECT_EQ(file.Read(bytes.substr(0, 10),
                        [&](platform::File& f) { return ReadLinkWithMarker(f, pBack); }),
              0);
    EXPECT_FALSE(pBack);
    EXPECT_EQ(dialogs.Calls().size(), 1u);
}

}  // namespace
