#pragma once

// The picture surface on a device context. Pictures are turned into device bitmaps once and
// kept while the picture lives, so that pin fields and skinned windows can redraw on every
// timer tick without converting. Main thread only.
#include <wx/bitmap.h>
#include <wx/dc.h>

#include "ui/toolkit/controls/PictureSurface.h"

class CDCPictureSurface : public CPictureSurface {
public:
    explicit CDCPictureSurface(wxDC& dc) : m_dc(dc) {}
    void DrawPicture(int32_t x, int32_t y, int32_t cx, int32_t cy, const StyleDIB& pDIB,
                     int32_t xSrc, int32_t ySrc, bool bTransparent) override;

private:
    wxDC& m_dc;
};

// The cached device bitmap of a picture, with a mask of the style's "TRANSPARENT" colour when
// bTransparent; invalid for a picture that cannot be drawn.
const wxBitmap& PictureBitmap(const StyleDIB& pDIB, bool bTransparent);
// How many pictures the cache holds (tests).
size_t PictureBitmapCacheSize();
