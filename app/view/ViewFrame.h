#pragma once

// The frame state of the 3-D view, read by the scene and the renderer: the frame size (the width
// always a multiple of 4, so that 16-bit rows stay 8-byte aligned), the 16-bit 5-6-5 back buffer
// the software rasteriser draws into, the client rectangle, the offsets of the frame in the
// window and the frustum last applied. Main thread only.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/image/Dib.h"
#include "base/world/SceneTools.h"

struct CViewFrame {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nHalfWidth = 0;
    int32_t nHalfHeight = 0;
    // Bottom-up rows, BI_BITFIELDS 0xF800, 0x07E0, 0x001F.
    DIBHandle hBack;
    size_t nByteSize = 0;
    CViewRect client;
    int32_t nLeftOffset = 0;
    int32_t nTopOffset = 0;
    // Left, right, bottom, top, near, far, as the rasteriser was given them.
    std::array<double, 6> adFrustum{};
    // The factors the last scaled frustum was multiplied with.
    double dScaleX = 1.0;
    double dScaleY = 1.0;
};
CViewFrame& ViewFrame();

// The frame a window of cx × cy gives: never wider than 4:3, its width a multiple of 4; a window
// taller than 3:4 keeps its height and narrows the projection by the aspect factor.
struct CFrameSize {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    double dAspect = 1.0;
};
CFrameSize FrameSizeFor(int32_t cx, int32_t cy);

// The byte size of a 16-bit frame: rows padded to 4 bytes.
inline size_t FrameByteSize(int32_t nWidth, int32_t nHeight) {
    return size_t((16 * int64_t(nWidth) + 31) / 32 * 4) * size_t(nHeight);
}

// Makes the back buffer at the frame size anew, zeroed, and binds it as the rasteriser's 16-bit
// target. A buffer that cannot be made is fatal ("virhovw.cpp", 109).
void CreateBackBuffer(int32_t nWidth, int32_t nHeight);
// Unbinds and frees it (the view's end).
void FreeBackBuffer();

// The rasteriser's frustum from the frame width: s = 12.8 / width, each side ±s × factor, near
// and far kept. A factor of 0 is computed from the frame's ratio.
std::array<double, 6> ProjectionForFrame(int32_t nWidth, int32_t nHeight, double dFactor,
                                         double dNear, double dFar);

// The fixed sizes of fixed-size mode; the height of a width, 0 for another width.
int32_t FixedSizeHeight(int32_t nWidth);
// The fixed size a first switch on picks from the screen width.
CFrameSize DefaultFixedSize(int32_t nScreenWidth);

// One axis of fixed-size scrolling.
struct CScrollAxis {
    int32_t nPos = 0;
    int32_t nRange = 0;
    int32_t nPage = 0;
    bool bShown = false;
};
// The axis for a frame side over a client side: range = frame - client, shown while positive,
// the position clamped to [0, range], the page range / half the frame side.
CScrollAxis ScrollAxisFor(int32_t nFrame, int32_t nClient, int32_t nPos);
// Scroll codes as the window's bars send them.
enum class EScrollCode { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Other };
// The position a scroll code gives: lines of 3 pixels, pages, the ends; clamped to [0, range].
int32_t ScrollPosition(const CScrollAxis& axis, EScrollCode code);
