/*
 * Computes the video pane's geometry in client pixels, without drawing. VideoViewLayout puts the
 * own picture at the bottom right, the enlarged one above it and the thumbnails in the space left,
 * and returns part of the result while the rest goes into the records' m_bPlaced and m_rcThumb.
 * VideoThumbnailAt reads those two, so a layout has to run before a click can be resolved.
 * VideoMakeLarge only switches flags; the rectangles follow at the next layout.
 */
#include "media/video/VideoViewLayout.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/image/DibTools.h"

namespace {

CVideoRect MakeRect(int32_t nLeft, int32_t nTop, int32_t nWidth, int32_t nHeight) {
    return {nLeft, nTop, nLeft + nWidth, nTop + nHeight};
}

int32_t RectWidth(const CVideoRect& rc) { return rc.nRight - rc.nLeft; }

// A button centred one pixel below the rectangle.
CVideoRect ButtonBelow(const CVideoRect& rc, int32_t nWidth, int32_t nHeight) {
    // nBottom is the first row outside the picture and carries the frame line, so the extra pixel
    // keeps the button off it. A 60 wide button under a 320 wide picture starts 130 pixels in.
    return MakeRect(rc.nLeft + (RectWidth(rc) - nWidth) / 2, rc.nBottom + 1, nWidth, nHeight);
}

// Only str is upper-cased, so pszEnd must be given in capitals. The cast is needed because toupper
// is undefined for negative values, which bytes above 127 could give.
bool EndsWithNoCase(const std::string& str, const char* pszEnd) {
    const size_t n = std::strlen(pszEnd);
    if (str.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(str[str.size() - n + i])) != pszEnd[i])
            return false;
    return true;
}

}  // namespace

CVideoLayoutOut VideoViewLayout(const CVideoLayoutIn& in, const std::vector<VideoPicture*>& records) {
    const int32_t W = in.nWidth, H = in.nHeight, C = in.nCaption, B = in.nButton;
    CVideoLayoutOut out;
    int32_t nOwnWidth = 320, nOwnHeight = 240;
    // 342 is 320 plus a margin of 11 on both sides. Below it the picture gives up width and keeps
    // 4:3: W = 300 gives 278 by 208.
    if (W < 342) {
        nOwnWidth = W - 22;
        nOwnHeight = int32_t(nOwnWidth * 0.75);
    }
    out.rcOwn = MakeRect(W - nOwnWidth - 11, H - B - nOwnHeight - C - 1, nOwnWidth, nOwnHeight);

    // The flags still hold the previous layout's result; the placing below and VideoThumbnailAt
    // need them to start out false.
    for (VideoPicture* p : records) p->m_bPlaced = false;
    for (VideoPicture* p : records)
        if (p->m_bLarge) {
            out.pLarge = p;
            break;
        }

    if (out.pLarge) {
        const int32_t nUp = in.bAutoSave ? 0 : B;
        const int32_t nLargeBottom = out.rcOwn.nTop - 11 - C - nUp;
        out.rcLarge = MakeRect(out.rcOwn.nLeft, nLargeBottom - nOwnHeight, nOwnWidth, nOwnHeight);

        const int32_t A = out.rcLarge.nTop - C - 10;
        const int32_t nCellWidth = 86, nCellHeight = C + 65;
        const int32_t nCount = int32_t(records.size());
        if (nCount > 0 && A >= nCellHeight && W >= nCellWidth) {
            int32_t nRows = A / nCellHeight, nCols = W / nCellWidth;
            if (nCount < nCols) {
                nRows = 1;
                nCols = nCount;
            }
            // Equal gaps around the cells: W = 400 with four or more pictures gives 4 columns and
            // (400 - 344) / 5 = 11, so cells start at 11, 108, 205 and 302.
            const int32_t nGapX = (W - nCols * nCellWidth) / (nCols + 1);
            const int32_t nGapY = (A - nRows * nCellHeight) / (nRows + 1);
            size_t nNext = 0;
            for (int32_t r = 0; r < nRows && nNext < records.size(); ++r)
                for (int32_t c = 0; c < nCols && nNext < records.size(); ++c) {
                    VideoPicture* p = records[nNext++];
                    const int32_t nLeft = nGapX + c * (nCellWidth + nGapX);
                    const int32_t nTop = nGapY + r * (nCellHeight + nGapY);
                    p->m_rcThumb = MakeRect(nLeft + 1, nTop + C, 80, 60);
                    p->m_bPlaced = true;
                }
        }
        if (A < 0) {
            // The large picture does not fit above the own one: both shrink.
            const int32_t h = (H - B - 10 - nUp - 2 * C - 2) / 2;
            const int32_t w = h * 4 / 3;
            out.rcOwn = MakeRect(W - w - 11, H - B - h, w, h);
            const int32_t nBottom = out.rcOwn.nTop - C - 10 - nUp;
            out.rcLarge = MakeRect(out.rcOwn.nLeft, nBottom - h, w, h);
        }

        const bool bSomeLeft =
            std::any_of(records.begin(), records.end(), [](VideoPicture* p) { return !p->m_bPlaced; });
        if (RectWidth(out.rcOwn) + 25 >= W) {
            out.bTooMany = bSomeLeft;
        } else {
            // The rest in columns leftwards of the own column.
            int32_t x = out.rcOwn.nLeft - 100, y = 10;
            for (VideoPicture* p : records) {
                if (p->m_bPlaced) continue;
                // Reached only with a picture still to place, so bTooMany is set just when one
                // finds no column.
                if (x < 5) {
                    out.bTooMany = true;
                    break;
                }
                p->m_rcThumb = MakeRect(x, y + C, 80, 60);
                p->m_bPlaced = true;
                y += C + 79;
                // Moves on when another thumbnail would sit too low: H = 400 and C = 14 give a
                // limit of 297, so y takes 10, 103, 196 and 289.
                if (y > H - C - 89) {
                    y = 10;
                    x -= 86;
                }
            }
        }
    } else if (out.rcOwn.nTop - C < 0) {
        // Without a large picture no thumbnail is placed, and the own one shrinks when its caption
        // bar would leave the pane. Its top becomes C + 1, so the bar starts at row 1.
        const int32_t h = H - B - C - 1;
        const int32_t w = h * 4 / 3;
        out.rcOwn = MakeRect(W - w - 11, H - B - h, w, h);
    }

    out.rcSend = ButtonBelow(out.rcOwn, in.nSendWidth, in.nSendHeight);
    out.bSaveVisible = !in.bAutoSave && out.pLarge;
    if (out.bSaveVisible) out.rcSave = ButtonBelow(out.rcLarge, in.nSaveWidth, in.nSaveHeight);
    return out;
}

CVideoRect VideoCaptionBar(const CVideoRect& rc, int32_t nCaption) {
    return {rc.nLeft - 1, rc.nTop - nCaption, rc.nRight + 1, rc.nTop};
}

CVideoRect VideoProgressSquare(const CVideoRect& rcBar, int32_t nCaption) {
    const int32_t nSide = nCaption - 2;
    return MakeRect(rcBar.nRight - 1 - nSide, rcBar.nTop + 1, nSide, nSide);
}

int VideoProgressQuarters(int32_t nPercent) {
    if (nPercent >= 100) return -1;
    int n = 0;
    // Each limit has to be exceeded: 5 gives 0, an empty square, 6 gives 1, 50 gives 2 and 76
    // gives 4.
    for (int32_t nStep : {5, 25, 50, 75})
        if (nPercent > nStep) ++n;
    return n;
}

int32_t VideoPicturePercent(const VideoPicture& picture) {
    if (picture.m_nParts == 0) return 100;
    // Widened before the multiplication so that a large count does not overflow; 2 of 3 parts give
    // 66.
    return int32_t(uint64_t(picture.m_nPartsReceived) * 100 / picture.m_nParts);
}

bool VideoRectContains(const CVideoRect& rc, int32_t x, int32_t y) {
    return x >= rc.nLeft && x < rc.nRight && y >= rc.nTop && y < rc.nBottom;
}

VideoPicture* VideoThumbnailAt(const std::vector<VideoPicture*>& records, int32_t x, int32_t y,
                               int32_t nCaption) {
    for (VideoPicture* p : records) {
        // A click on the large record would change nothing, and an unplaced one may still carry a
        // rectangle from an earlier layout.
        if (!p->m_bPlaced || p->m_bLarge) continue;
        const CVideoRect& rc = p->m_rcThumb;
        if (VideoRectContains({rc.nLeft - 1, rc.nTop - nCaption, rc.nRight + 1, rc.nBottom + 1}, x, y))
            return p;
    }
    return nullptr;
}

bool VideoMakeLarge(const std::vector<VideoPicture*>& records, VideoPicture* pPicture) {
    if (!pPicture || pPicture->m_bLarge) return false;
    for (VideoPicture* p : records) p->m_bLarge = false;
    pPicture->m_bLarge = true;
    return true;
}

bool VideoDropAccepted(const std::vector<std::string>& files, int32_t x, int32_t y,
                       const CVideoRect& rcOwn) {
    if (files.size() != 1 || !VideoRectContains(rcOwn, x, y)) return false;
    return EndsWithNoCase(files[0], ".JPG") || EndsWithNoCase(files[0], ".JPEG");
}

bool VideoPlaceDroppedPicture(DIBHandle& hDropped, const DIBHandle& hImage, int32_t nWidth,
                              int32_t nHeight) {
    const uint8_t* pImage = hImage.Lock();
    if (!pImage || !DIBHolds(hImage) || DIBBitCount(pImage) != 24 || nWidth <= 0 || nHeight <= 0)
        return false;
    const int32_t nImageWidth = DIBWidth(pImage), nImageHeight = DIBHeight(pImage);
    if (nImageWidth <= 0 || nImageHeight <= 0) return false;
    // A picture made for another capture size is made again: the copy below writes the size.
    if (const uint8_t* pOld = hDropped.Lock();
        pOld && (DIBWidth(pOld) != nWidth || DIBHeight(pOld) != nHeight || DIBBitCount(pOld) != 24))
        hDropped = DIBHandle();
    if (!hDropped) hDropped = DIBCreate(nWidth, nHeight, 24);
    uint8_t* pDropped = hDropped.Lock();
    if (!pDropped) return false;
    uint8_t* pBits = DIBBits(pDropped);
    const uint64_t nBytes = DIBRowBytes(nWidth, 24) * uint64_t(nHeight);
    // Black for the area the fitted picture leaves free, where an earlier drop may still show.
    std::memset(pBits, 0, nBytes);
    const CPictureRect rc = nImageWidth == nWidth && nImageHeight == nHeight
                                ? CPictureRect{0, 0, nWidth, nHeight}
                                : FitRectAspect({0, 0, nWidth, nHeight}, nImageWidth, nImageHeight);
    // Rows are stored bottom-up in both pictures, so the rectangle's top is counted from the end.
    const int32_t cx = rc.nRight - rc.nLeft, cy = rc.nBottom - rc.nTop;
    // A fitted rectangle whose bottom is 200 in a picture 240 high therefore starts at stored row
    // 40.
    DIBScaleCopy24(pBits, {nWidth, nHeight, rc.nLeft, nHeight - rc.nBottom, cx, cy}, DIBBits(pImage),
                   {nImageWidth, nImageHeight, 0, 0, nImageWidth, nImageHeight});
    return true;
}
