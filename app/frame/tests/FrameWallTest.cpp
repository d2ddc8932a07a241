// Where the page put into the room is hung: the wall search over a real room's picks, with the
// view's centre on the floor.
#include <gtest/gtest.h>

#include <vector>

#include "app/frame/FrameCommands.h"
#include "scene/tests/FurnishedRoom.h"

namespace {

using FrameWallTest = furnishedroom::FurnishedRoomTest;
using furnishedroom::kH;
using furnishedroom::kW;

// Looking down at the floor near the back wall, the centre shows the floor; the first probe
// point above it reaches the wall. Looking straight down in the room's middle, no point does
// and the picture stays where it was added.
TEST_F(FrameWallTest, TheFirstWallAmongTheProbePointsTakesThePicture) {
    Look({200, 120, 200}, {200, 0, 120});
    std::vector<int32_t> kinds;
    auto pick = [&](int32_t x, int32_t y, CScenePickResult& result) {
        const bool bFound = Scene().PickPoint(x, y, result, nullptr, kPickSectionsOnly) != 0;
        kinds.push_back(result.nKind);
        return bFound;
    };
    const std::optional<CScenePickResult> wall = FindWallPick(kW, kH, pick);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), kPickFloor) << "the centre shows the floor";
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->nKind, kPickWall);
    EXPECT_NEAR(wall->point.z, 0.0f, 1.0f) << "the back wall";
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), kPickWall), 1) << "the search stops there";
    EXPECT_EQ(kinds.back(), kPickWall);

    kinds.clear();
    Look({200, 100, 200}, {200, 0, 199});
    EXPECT_FALSE(FindWallPick(kW, kH, pick));
    EXPECT_EQ(kinds.size(), 21u);
}

}  // namespace
