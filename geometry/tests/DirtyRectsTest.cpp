#include "geometry/DirtyRects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

bool Same(const CViewRect& a, const CViewRect& b) {
    return a.nLeft == b.nLeft && a.nTop == b.nTop && a.nRight == b.nRight && a.nBottom == b.nBottom;
}

TEST(DirtyRects, MergeTouchingAndOverlapping) {
    // Touching edges overlap; their union saves nothing, so only a slack merges them.
    std::vector<CViewRect> rects{{0, 0, 10, 10}, {10, 0, 20, 10}};
    EXPECT_EQ(MergeOverlappingRects(rects, 0), 2);
    EXPECT_TRUE(Same(rects[0], {0, 0, 10, 10}));
    EXPECT_EQ(MergeOverlappingRects(rects, 1), 2);
    EXPECT_EQ(rects[0].nLeft, kEmptyRectMark);
    EXPECT_TRUE(Same(rects[1], {0, 0, 20, 10}));

    // One pixel apart does not overlap, whatever the slack.
    rects = {{0, 0, 10, 10}, {11, 0, 20, 10}};
    MergeOverlappingRects(rects, 1000000);
    EXPECT_EQ(rects[0].nLeft, 0);

    // Merged only while the union is smaller than the two areas together.
    rects = {{0, 0, 10, 10}, {5, 5, 15, 15}, {2, 2, 12, 12}};
    EXPECT_EQ(MergeOverlappingRects(rects, 0), 3);
    // The first merges into the third (the second's union is too big), then the second into
    // the third: each merges at most once and only forward.
    EXPECT_EQ(rects[0].nLeft, kEmptyRectMark);
    EXPECT_EQ(rects[1].nLeft, kEmptyRectMark);
    EXPECT_TRUE(Same(rects[2], {0, 0, 15, 15}));

    // Coordinates at the ends of the int range do not overflow the areas.
    rects = {{INT32_MIN, INT32_MIN, INT32_MAX - 1, INT32_MAX}, {INT32_MIN, 0, 0, INT32_MAX}};
    MergeOverlappingRects(rects, 0);
    EXPECT_EQ(rects[0].nLeft, kEmptyRectMark);
    EXPECT_TRUE(Same(rects[1], {INT32_MIN, INT32_MIN, INT32_MAX - 1, INT32_MAX}));
    std::vector<CViewRect> none;
    EXPECT_EQ(MergeOverlappingRects(none, 0), 0);
}

TEST(DirtyRects, PruneContained) {
    // Of two equal rectangles the first lies inside the second: marked, the count kept.
    std::vector<CViewRect> rects{{0, 0, 10, 10}, {0, 0, 10, 10}};
    EXPECT_EQ(PruneContainedRects(rects), 2);
    EXPECT_EQ(rects[0].nLeft, kEmptyRectMark);
    EXPECT_TRUE(Same(rects[1], {0, 0, 10, 10}));

    // A later one inside an earlier one is replaced by the last, and the count drops.
    rects = {{0, 0, 100, 100}, {10, 10, 20, 20}, {200, 200, 300, 300}};
    EXPECT_EQ(PruneContainedRects(rects), 2);
    EXPECT_TRUE(Same(rects[0], {0, 0, 100, 100}));
    EXPECT_TRUE(Same(rects[1], {200, 200, 300, 300}));

    // The one moved into the gap is not compared with the same rectangle again.
    rects = {{0, 0, 100, 100}, {10, 10, 20, 20}, {30, 30, 40, 40}};
    EXPECT_EQ(PruneContainedRects(rects), 2);
    EXPECT_TRUE(Same(rects[1], {30, 30, 40, 40}));

    // Each later one inside the first goes; the last one goes by moving onto itself.
    rects = {{0, 0, 100, 100}, {200, 0, 300, 100}, {10, 10, 20, 20}};
    EXPECT_EQ(PruneContainedRects(rects), 2);
    EXPECT_TRUE(Same(rects[1], {200, 0, 300, 100}));

    std::vector<CViewRect> one{{1, 2, 3, 4}};
    EXPECT_EQ(PruneContainedRects(one), 1);
    std::vector<CViewRect> none;
    EXPECT_EQ(PruneContainedRects(none), 0);
}

}  // namespace
