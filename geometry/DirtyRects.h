#pragma once

#include <cstdint>
#include <span>

#include "base/world/SceneTools.h"

// The renderer's dirty rectangles of a frame (CViewRect, whose left edge kEmptyRectMark marks a
// removed one). Both routines leave marked rectangles in place; the scene runs them in this
// order. Areas are formed in 128 bits, so no coordinates overflow.

// Rectangles that overlap (touching edges count) and whose bounding union, less the slack, is
// smaller than their two areas together are merged: the later one becomes the union and the
// earlier one is marked. Each rectangle merges into at most one later one. Returns the count,
// which does not change.
int32_t MergeOverlappingRects(std::span<CViewRect> rects, int32_t nSlack);
// A rectangle inside a later one is marked; a later one inside an earlier one is overwritten
// by the last rectangle, which shortens the list. Returns the new count.
int32_t PruneContainedRects(std::span<CViewRect> rects);
