/*
 * Keeps the 16-bit back buffer of the software renderer and does the arithmetic for frame sizes,
 * projection and scrolling. The buffer and its measures live in the one CViewFrame;
 * CreateBackBuffer and FreeBackBuffer change it together with the renderer's target. The other
 * functions work on their arguments alone, and the axis from ScrollAxisFor is what ScrollPosition
 * steps along.
 */
#include "app/view/ViewFrame.h"

#include <algorithm>
#include <cstring>

#include "base/errors/ErrorReport.h"
#include "scene/raster/SoftRenderer.h"

namespace {

// The error code of a back buffer that cannot be made.
constexpr int kBackBufferFatal = 109;

}  // namespace

CViewFrame& ViewFrame() {
    static CViewFrame frame;
    return frame;
}

// Widths are cut to a multiple of 4. A 1000x600 window gives an 800x600 frame; 600x600 keeps its
// width and gets aspect 0.75. An empty window returns the default size.
CFrameSize FrameSizeFor(int32_t cx, int32_t cy) {
    CFrameSize size;
    int32_t nWidth = cx & ~3;
    if (nWidth <= 0 || cy <= 0) return size;
    const double dRatio = double(cy) / double(nWidth);
    // In single precision, as the frame sizes of 4:3 windows come out whole (600 gives 800).
    if (dRatio < 0.75)
        nWidth = int32_t(float(cy) * 1.3333333333f);
    else if (dRatio > 0.75)
        size.dAspect = 0.75 / dRatio;
    size.nWidth = nWidth & ~3;
    size.nHeight = cy;
    return size;
}

void CreateBackBuffer(int32_t nWidth, int32_t nHeight) {
    CViewFrame& frame = ViewFrame();
    // Detached before the old buffer is freed, so the renderer holds no pointer into released
    // memory.
    if (CSoftRenderer* pRenderer = TheSoftRenderer()) pRenderer->SetTarget(nullptr, nullptr, 16);
    DIBFree(frame.hBack);
    frame.hBack = DIBCreate(nWidth, nHeight, 16);
    if (!frame.hBack) FatalAppError("virhovw.cpp", kBackBufferFatal, kBackBufferFatal);
    frame.nWidth = nWidth;
    frame.nHeight = nHeight;
    frame.nHalfWidth = nWidth / 2;
    frame.nHalfHeight = nHeight / 2;
    frame.nByteSize = FrameByteSize(nWidth, nHeight);
    std::memset(DIBBits(frame.hBack.Lock()), 0, frame.nByteSize);
    if (CSoftRenderer* pRenderer = TheSoftRenderer())
        pRenderer->SetTarget(frame.hBack.Lock(), DIBBits(frame.hBack.Lock()), 16);
}

void FreeBackBuffer() {
    CViewFrame& frame = ViewFrame();
    if (CSoftRenderer* pRenderer = TheSoftRenderer())
        if (frame.hBack) pRenderer->SetTarget(nullptr, nullptr, 16);
    DIBFree(frame.hBack);
    frame.nByteSize = 0;
}

std::array<double, 6> ProjectionForFrame(int32_t nWidth, int32_t nHeight, double dFactor,
                                         double dNear, double dFar) {
    // A factor of 0 asks for one derived from the shape: 600x800 gives 0.75 / 1.333, about 0.56.
    if (dFactor == 0.0) {
        const double dRatio = nWidth > 0 ? double(nHeight) / double(nWidth) : 0.75;
        dFactor = dRatio <= 0.75 ? 1.0 : 0.75 / dRatio;
    }
    // At width 640 and factor 1 the edges lie at 0.02 on either side. The lower limit of 1
    // prevents a division by zero.
    const double s = 12.8 / double(std::max(nWidth, 1));
    return {-s * dFactor, s * dFactor, -s * dFactor, s * dFactor, dNear, dFar};
}

int32_t FixedSizeHeight(int32_t nWidth) {
    switch (nWidth) {
        case 320:
            return 240;
        case 512:
            return 384;
        case 640:
            return 480;
        case 800:
            return 600;
        case 1024:
            return 768;
        default:
            return 0;
    }
}

CFrameSize DefaultFixedSize(int32_t nScreenWidth) {
    if (nScreenWidth < 800) return {320, 240, 1.0};
    if (nScreenWidth < 1024) return {640, 480, 1.0};
    return {800, 600, 1.0};
}

CScrollAxis ScrollAxisFor(int32_t nFrame, int32_t nClient, int32_t nPos) {
    CScrollAxis axis;
    axis.nRange = nFrame - nClient;
    axis.bShown = axis.nRange > 0;
    // The range is negative when the client exceeds the frame, and std::clamp needs ordered
    // bounds. With frame 800 and client 700, position 200 becomes 100.
    axis.nPos = std::clamp(nPos, 0, std::max(axis.nRange, 0));
    const int32_t nHalf = nFrame / 2;
    axis.nPage = nHalf > 0 ? axis.nRange / nHalf : 0;
    return axis;
}

int32_t ScrollPosition(const CScrollAxis& axis, EScrollCode code) {
    int32_t nPos = axis.nPos;
    switch (code) {
        case EScrollCode::LineUp:
            nPos -= 3;
            break;
        case EScrollCode::LineDown:
            nPos += 3;
            break;
        case EScrollCode::PageUp:
            nPos -= axis.nPage;
            break;
        case EScrollCode::PageDown:
            nPos += axis.nPage;
            break;
        case EScrollCode::Top:
            nPos = 0;
            break;
        case EScrollCode::Bottom:
            nPos = axis.nRange;
            break;
        case EScrollCode::Other:
            break;
    }
    // Steps may overshoot: line down from 199 in a range of 200 gives 202, cut to 200.
    return std::clamp(nPos, 0, std::max(axis.nRange, 0));
}
