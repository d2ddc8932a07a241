/*
 * Shortens the work of redrawing by joining rectangles that overlap enough and dropping those that
 * lie within others. Both passes edit the caller's span in place and compare each rectangle with
 * the later ones.
 */
#include "geometry/DirtyRects.h"

#include <algorithm>

namespace {

// A side can reach 2^32 - 1, so a product may not fit in 64 bits.
__int128 Area(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return __int128(int64_t(bottom) - top) * (int64_t(right) - left);
}

__int128 Area(const CViewRect& r) { return Area(r.nLeft, r.nTop, r.nRight, r.nBottom); }

CViewRect RectUnion(const CViewRect& a, const CViewRect& b) {
    return {std::min(a.nLeft, b.nLeft), std::min(a.nTop, b.nTop), std::max(a.nRight, b.nRight),
            std::max(a.nBottom, b.nBottom)};
}

__int128 UnionArea(const CViewRect& a, const CViewRect& b) { return Area(RectUnion(a, b)); }

// Closed intervals: touching edges overlap.
bool Overlap(const CViewRect& a, const CViewRect& b) {
    return !(a.nRight < b.nLeft || a.nBottom < b.nTop || b.nRight < a.nLeft || b.nBottom < a.nTop);
}

bool Inside(const CViewRect& inner, const CViewRect& outer) {
    return outer.nLeft <= inner.nLeft && outer.nTop <= inner.nTop && inner.nRight <= outer.nRight &&
           inner.nBottom <= outer.nBottom;
}

}  // namespace

int32_t MergeOverlappingRects(std::span<CViewRect> rects, int32_t nSlack) {
    size_t n = rects.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        CViewRect& a = rects[i];
        for (size_t j = i + 1; j < n; ++j) {
            CViewRect& b = rects[j];
            // With no slack, two 10 by 10 squares sharing an edge stay apart, as 200 is not below
            // 200; a slack of 1 merges them.
            if (!Overlap(a, b) || UnionArea(a, b) - nSlack >= Area(a) + Area(b)) continue;
            // The union must be taken before a is marked, since marking overwrites its left edge.
            // Stored in b, it can merge again when i reaches it.
            b = RectUnion(b, a);
            a.nLeft = kEmptyRectMark;
            break;
        }
    }
    return int32_t(n);
}

int32_t PruneContainedRects(std::span<CViewRect> rects) {
    // The index of the last rectangle still in the list.
    ptrdiff_t last = ptrdiff_t(rects.size()) - 1;
    // An empty span gives last = -1, so the loop is skipped and the result is 0.
    for (ptrdiff_t p = 0; p < last; ++p) {
        for (ptrdiff_t r = p + 1; r <= last; ++r) {
            // Of two equal rectangles this first test marks the earlier.
            if (Inside(rects[p], rects[r])) {
                rects[p].nLeft = kEmptyRectMark;
            } else if (Inside(rects[r], rects[p])) {
                // The one moved into r's place is not compared with p.
                rects[r] = rects[last];
                --last;
            }
        }
    }
    return int32_t(last + 1);
}
