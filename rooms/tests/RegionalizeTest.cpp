/*
 * Runs RD_Regionalize over a room with rectangular regions and checks which region numbers it
 * stores in the five slots of each wall, floor and ceiling. A wall flagged as a barrier is also
 * turned into RoomBarrier segments in the room. Sections find their base through indices into the
 * room's vertices, so regions and base points must be in place before the call. Too many entries
 * are reported through the file dialog fake while the call still answers 1.
 */
#include "rooms/Regionalize.h"

#include <gtest/gtest.h>

#include <string>

#include "base/testing/AppHooksFakes.h"
#include "rooms/testing/RoomFakes.h"

namespace {

using roomstest::AddRectRegion;
using roomstest::CRecordingCeiling;
using roomstest::CRecordingFloor;
using roomstest::CRecordingWall;
using roomstest::CSectionLog;

// Each test gets a new room, log and dialog fake. The recording sections are locals of the tests,
// so they are destroyed before the log they were given.
class RegionalizeTest : public ::testing::Test {
protected:
    // The wall over new room vertices at the given ground points (y 0).
    void SetBase(CRoomSurface& section, std::initializer_list<std::pair<float, float>> points) {
        // Only the section's indices are cleared. The room's vertices are only ever appended to,
        // so the indices of sections set up earlier stay valid.
        section.m_pnVertex.clear();
        for (auto [x, z] : points) {
            section.m_pnVertex.push_back(int32_t(m_room.m_pVertices.size()));
            m_room.m_pVertices.push_back(CVector{x, 0.0f, z});
        }
    }
    std::vector<int32_t> Slots(const CRoomSurface& s) {
        return {std::begin(s.m_anRegion), std::end(s.m_anRegion)};
    }

    basetest::CFileDialogHooksFake m_dialogs;
    CSectionLog m_log;
    CRoom m_room;
};

TEST_F(RegionalizeTest, ALongWallInOneRegionIsReportedAndMakesNoBarriers) {
    AddRectRegion(m_room, 0, 0, 1000, 1000);
    CRecordingWall wall(m_log);
    // A wall takes one slot for each base point, not for each different region. Seven points in
    // region 0 therefore overflow the five slots, and the wall is reported although it never
    // leaves that region.
    SetBase(wall, {{100, 500}, {200, 500}, {300, 500}, {400, 500}, {500, 500}, {600, 500},
                   {700, 500}});
    wall.m_bBarrier = 1;
    CWall* walls[] = {&wall};
    EXPECT_EQ(RD_Regionalize(m_room, walls, {}, {}), 1);
    EXPECT_EQ(m_dialogs.Problems(),
              std::vector<std::string>{"RD API Error: Wall 0 spans more than 5 regions!"});
    EXPECT_EQ(Slots(wall), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    EXPECT_TRUE(m_room.m_pBarriers.empty());
    EXPECT_EQ(wall.m_pRoom, &m_room);
}

TEST_F(RegionalizeTest, BarrierWallsBecomeSegmentsMovedByTheNormal) {
    // The regions start at z -100, so the wall near z 0 is well inside them both before and after
    // it is moved.
    AddRectRegion(m_room, 0, -100, 100, 100);
    AddRectRegion(m_room, 100, -100, 200, 100);
    CRecordingWall plain(m_log);
    SetBase(plain, {{10, 10}, {20, 10}});
    CRecordingWall wall(m_log);
    // The normal is (0, 0, -1): z 0.5 moves to -0.5, which truncates to 0.
    SetBase(wall, {{50, 0.5f}, {150, 0.5f}, {180, 0.5f}});
    wall.m_bBarrier = 1;
    CWall* walls[] = {&plain, &wall};
    RD_Regionalize(m_room, walls, {}, {});
    EXPECT_TRUE(m_dialogs.Problems().empty());
    EXPECT_EQ(Slots(plain), (std::vector<int32_t>{0, -1, -1, -1, -1}));
    // The points at x 50, 150 and 180 give 0, 1 and 1. The repeat is kept, and unused slots are
    // -1.
    EXPECT_EQ(Slots(wall), (std::vector<int32_t>{0, 1, 1, -1, -1}));
    // The flag is cleared once the wall has become barriers.
    EXPECT_EQ(wall.m_bBarrier, 0);
    // Three base points make two segments, one for each pair of neighbours. The plain wall adds
    // none.
    ASSERT_EQ(m_room.m_pBarriers.size(), 2u);
    EXPECT_EQ(m_room.m_nBarriers, 2);
    struct Ends { int32_t x1, z1, x2, z2; };
    Ends expect[] = {{50, 0, 150, 0}, {150, 0, 180, 0}};
    for (size_t i = 0; i < 2; ++i) {
        const RoomBarrier& b = m_room.m_pBarriers[i];
        SCOPED_TRACE(i);
        // Each segment carries the slots of the whole wall, not just the regions of its own two
        // ends.
        EXPECT_EQ((std::vector<int32_t>{std::begin(b.m_anRegion), std::end(b.m_anRegion)}),
                  Slots(wall));
        EXPECT_EQ(b.m_nKind, RoomBarrier::kBarrier);
        EXPECT_EQ(b.m_nReserved, -1);
        EXPECT_EQ(b.m_nX1, expect[i].x1);
        EXPECT_EQ(b.m_nZ1, expect[i].z1);
        EXPECT_EQ(b.m_nX2, expect[i].x2);
        EXPECT_EQ(b.m_nZ2, expect[i].z2);
    }
}

TEST_F(RegionalizeTest, FloorsAndCeilingsOverSixRegionsKeepTheirFirstFive) {
    for (int i = 0; i < 6; ++i) AddRectRegion(m_room, 100.0f * i, 0, 100.0f * (i + 1), 100);
    CRecordingFloor small(m_log);
    SetBase(small, {{110, 10}, {190, 10}, {190, 90}, {110, 90}});
    CRecordingFloor wide(m_log);
    // The corners lie only in regions 0 and 5, so the regions between them can be found only by
    // testing the area for overlap. The sixth region finds no free slot.
    SetBase(wide, {{10, 10}, {590, 10}, {590, 90}, {10, 90}});
    CRecordingCeiling ceiling(m_log);
    SetBase(ceiling, {{10, 10}, {590, 10}, {590, 90}, {10, 90}});
    CFloor* floors[] = {&small, &wide};
    CCeiling* ceilings[] = {&ceiling};
    RD_Regionalize(m_room, {}, floors, ceilings);
    // The number in the text is the section's place in the list passed in, and floors are reported
    // before ceilings.
    EXPECT_EQ(m_dialogs.Problems(),
              (std::vector<std::string>{"RD API Error: Floor 1 spans more than 5 regions!",
                                        "RD API Error: Ceil 0 spans more than 5 regions!"}));
    EXPECT_EQ(Slots(small), (std::vector<int32_t>{1, -1, -1, -1, -1}));
    EXPECT_EQ(Slots(wide), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Slots(ceiling), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(RegionalizeTest, WithoutRegionsNothingIsAssigned) {
    CRecordingWall wall(m_log);
    SetBase(wall, {{0, 0}, {10, 0}});
    wall.m_bBarrier = 1;
    CWall* walls[] = {&wall};
    EXPECT_EQ(RD_Regionalize(m_room, walls, {}, {}), 1);
    // With no regions the call returns before any barrier work, so the flag stays set, unlike
    // after a successful conversion.
    EXPECT_EQ(wall.m_bBarrier, 1);
    EXPECT_TRUE(m_room.m_pBarriers.empty());
}

TEST_F(RegionalizeTest, ErrorTextsAreCutVisibly) {
    RD_Error(std::string(40000, 'x').c_str());
    ASSERT_EQ(m_dialogs.Problems().size(), 1u);
    const std::string strShown = m_dialogs.Problems()[0];
    EXPECT_EQ(strShown.size(), 31999u);
    // The prefix takes 14 characters, so two of the x's follow. The cut is made at the end, and
    // the prefix survives.
    EXPECT_EQ(strShown.substr(0, 16), "RD API Error: xx");
    EXPECT_EQ(strShown.substr(strShown.size() - 2), ">\n");
}

}  // namespace
