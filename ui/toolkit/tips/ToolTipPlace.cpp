/*
 * Places the tip below the pointer, then shifts each axis on its own.
 */
#include "ui/toolkit/tips/ToolTipPlace.h"

CToolTipRect PlaceToolTip(int32_t x, int32_t y, int32_t nTextWidth, int32_t nTextHeight,
                          int32_t nDesktopRight, int32_t nDesktopBottom) {
    CToolTipRect rc{x, y + kToolTipPointerGap, nTextWidth, nTextHeight + nTextHeight / 4};
    if (nDesktopRight < rc.x + rc.cx) rc.x = nDesktopRight - rc.cx;
    // With a bottom of 1080 the limit is 1061: a tip 20 high at 1069 moves up to 1041.
    if (nDesktopBottom - kToolTipPointerGap < rc.y + rc.cy)
        rc.y = nDesktopBottom - kToolTipPointerGap - rc.cy;
    return rc;
}
