#pragma once

// What the sprites and the view hooks read of the renderer: the eye of the current view and the
// depth buffer's value at a pixel. Kept behind these two functions so that the sprite code does
// not depend on how the rasteriser keeps its view and buffers.
#include <cstdint>
#include <functional>

#include "base/math/Vector.h"

// The eye of the view the next frame is drawn from.
CVector SceneEyePosition();
// The depth buffer's value at a window pixel (column from the left, row from the top); 0 when
// there is no depth buffer or the pixel lies beyond it.
uint16_t SceneDepthAt(int32_t nColumn, int32_t nRow);

// Test seam: answers in place of the renderer's; empty functions restore it.
void SetSceneViewAccessForTest(std::function<CVector()> fnEye,
                               std::function<uint16_t(int32_t, int32_t)> fnDepth);
