/*
 * Checks the defaults of RoomBarrier and its stored form by writing one barrier to an archive,
 * comparing the bytes and reading them into another. The record is eleven 32-bit values: five
 * region slots, the kind, a reserved value and the two end points as x and z. A record that is cut
 * short must fail without changing the barrier being read.
 */
#include "rooms/RoomBarrier.h"

#include <gtest/gtest.h>

#include "geometry/ArchiveIO.h"
#include "geometry/testing/ArchiveFile.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

using geometrytest::LE;

TEST(RoomBarrier, DefaultsAndRecordLayout) {
    RoomBarrier b;
    for (int32_t n : b.m_anRegion) EXPECT_EQ(n, -1);
    EXPECT_EQ(b.m_nKind, RoomBarrier::kBarrier);
    EXPECT_EQ(b.m_nReserved, -1);

    // kAllRegions is stored in a region slot like a number, as 0x80000000, so it can't be mistaken
    // for a region or for the empty slot -1.
    b.m_anRegion[0] = RoomBarrier::kAllRegions;
    b.m_anRegion[1] = 7;
    b.m_nKind = RoomBarrier::kRegionTrigger;
    b.m_nX1 = -10;
    b.m_nZ1 = 20;
    b.m_nX2 = 30;
    b.m_nZ2 = -40;
    geometrytest::CArchiveFile file;
    std::string bytes = file.Written([&](platform::File& f) {
        EXPECT_EQ(ArchiveCall(f, [&] {
                      CArchiveWriter ar(f);
                      b.Write(ar);
                      ar.Flush();
                  }),
                  1);
    });
    std::string expect = LE(uint32_t(0x80000000u)) + LE(int32_t(7)) + LE(int32_t(-1)) +
                         LE(int32_t(-1)) + LE(int32_t(-1)) + LE(int32_t(2)) + LE(int32_t(-1)) +
                         LE(int32_t(-10)) + LE(int32_t(20)) + LE(int32_t(30)) + LE(int32_t(-40));
    ASSERT_EQ(bytes.size(), size_t(RoomBarrier::kRecordSize));
    EXPECT_EQ(bytes, expect);

    RoomBarrier back;
    EXPECT_EQ(file.Read(bytes, [&](platform::File& f) {
                  return ArchiveCall(f, [&] {
                      CArchiveReader ar(f);
                      back.Read(ar);
                  });
              }),
              1);
    EXPECT_EQ(back.m_anRegion[0], RoomBarrier::kAllRegions);
    EXPECT_EQ(back.m_anRegion[1], 7);
    EXPECT_EQ(back.m_nKind, 2);
    EXPECT_EQ(back.m_nX1, -10);
    EXPECT_EQ(back.m_nZ2, -40);

    // A cut record fails and leaves the barrier as it was.
    toolkittest::CProblemDlgFake dialogs;
    RoomBarrier kept;
    kept.m_nX1 = 99;
    // 40 of the 44 bytes leave only the last value missing. Ten values could be read, yet none may
    // show in the barrier, so Read must not assign fields before the whole record has arrived.
    EXPECT_EQ(file.Read(bytes.substr(0, 40), [&](platform::File& f) {
                  return ArchiveCall(f, [&] {
                      CArchiveReader ar(f);
                      kept.Read(ar);
                  });
              }),
              0);
    EXPECT_EQ(kept.m_nX1, 99);
    EXPECT_EQ(kept.m_anRegion[0], -1);
    EXPECT_EQ(dialogs.Calls().size(), 1u);
}

}  // namespace
