#pragma once

// Where the toolkit's display-free drawing code puts its pictures: pin fields now, the skinned
// windows later. The window side implements it on a device context (PictureSurface_ui.h);
// tests record the calls.
#include <cstdint>

#include "ui/toolkit/style/UIStyle.h"

class CPictureSurface {
public:
    virtual ~CPictureSurface() = default;
    // Draws the part (xSrc, ySrc, cx, cy) of the picture (origin at its top-left corner) at
    // (x, y), at the same size. With bTransparent the pixels of the style's "TRANSPARENT"
    // colour leave the target as it was. A null picture draws nothing.
    virtual void DrawPicture(int32_t x, int32_t y, int32_t cx, int32_t cy, const StyleDIB& pDIB,
                             int32_t xSrc, int32_t ySrc, bool bTransparent) = 0;
};
