/*
 * Converts between DIBs and wxWidgets images or bitmaps, and paints and captures through those
 * conversions. DIBToImage decodes a DIB into a top-down RGB image, from which DIB painting and
 * bitmap creation start; ImageToDIB encodes an image back into bottom-up rows. Painting cuts the
 * source to the picture and scales by nearest neighbour, so no new colours arise that a later key
 * test would miss. Window captures reduce to a screen rectangle, which is clipped, copied to a
 * bitmap and, if asked for, passed on to DDBToDIB.
 */
#include "base/image/Dib_ui.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace {

struct CRgb {
    uint8_t r, g, b;
};

constexpr CRgb kDefaultColours[] = {
#include "base/image/DibDefaultColours.inc"
};

using dib::Get32;

// A channel of a bit-field pixel widened to 8 bits, the low bits zero.
uint8_t MaskedChannel(uint32_t nPixel, uint32_t nMask) {
    if (!nMask) return 0;
    // The mask's lowest set bit gives the shift and its run of ones the width. Mask 0x03E0 has
    // shift 5 and 5 bits, so a full channel of 31 becomes 31 << 3 = 248, not 255; DIBStoredColour
    // relies on the same rule. Masks wider than 8 bits lose their low bits instead.
    int nShift = std::countr_zero(nMask);
    int nBits = std::countr_one(nMask >> nShift);
    uint32_t n = (nPixel & nMask) >> nShift;
    return uint8_t(nBits >= 8 ? n >> (nBits - 8) : n << (8 - nBits));
}

// The colour table of a DIB (entries of 4 bytes behind a 40-byte header, 3 behind a 12-byte one).
std::vector<CRgb> ColourTable(const uint8_t* pHeader) {
    // A 16-bit DIB may have channel masks behind its header, which must not be read as colours.
    if (DIBBitCount(pHeader) == 16) return {};
    bool bCore = Get32(pHeader) == kDIBCoreHeaderSize;
    const uint8_t* p = pHeader + Get32(pHeader);
    std::vector<CRgb> table(DIBNumColors(pHeader));
    for (CRgb& rgb : table) {
        // Entries are stored blue, green, red; the fourth byte of the longer form is skipped.
        rgb = {p[2], p[1], p[0]};
        p += bCore ? 3 : 4;
    }
    return table;
}

// The picture of a DIB, top row first; invalid for what cannot be drawn.
wxImage DIBToImage(const DIBHandle& hDIB) {
    // The check comes before any header field is read, since the sizes and offsets below are all
    // taken from the block itself.
    if (!DIBHolds(hDIB)) return {};
    const uint8_t* pHeader = hDIB.Lock();
    int nWidth = DIBWidth(pHeader);
    int nHeight = DIBHeight(pHeader);
    int nBits = DIBBitCount(pHeader);
    bool bCore = Get32(pHeader) == kDIBCoreHeaderSize;
    // The 12-byte header ends before the compression field at offset 16, so it counts as
    // uncompressed.
    uint32_t nCompression = bCore ? BI_RGB : Get32(pHeader + 16);
    if (nWidth < 1 || nHeight < 1) return {};
    // Other compressions, such as run-length coding, are not decoded and give an invalid image.
    // Bit fields are accepted only for 16 and 32 bits.
    if (nCompression != BI_RGB && !(nCompression == BI_BITFIELDS && (nBits == 16 || nBits == 32)))
        return {};
    std::array<uint32_t, 3> masks{0x00FF0000, 0x0000FF00, 0x000000FF};
    // A 16-bit DIB with bit fields keeps its red, green and blue masks right behind the header;
    // without them its pixels are 5-5-5.
    if (nBits == 16) {
        const uint8_t* pMasks = pHeader + Get32(pHeader);
        masks = nCompression == BI_BITFIELDS
                    ? std::array<uint32_t, 3>{Get32(pMasks), Get32(pMasks + 4), Get32(pMasks + 8)}
                    : std::array<uint32_t, 3>{0x7C00, 0x03E0, 0x001F};
    }
    std::vector<CRgb> table = ColourTable(pHeader);
    uint64_t nRowBytes = DIBRowBytes(nWidth, nBits);
    const uint8_t* pBits = DIBBits(pHeader);

    wxImage image(nWidth, nHeight, false);
    unsigned char* pOut = image.GetData();
    for (int y = 0; y < nHeight; ++y) {
        // Rows are stored bottom up: in a picture of 3 rows, output row 0 is read from stored row
        // 2.
        const uint8_t* pRow = pBits + uint64_t(nHeight - 1 - y) * nRowBytes;
        for (int x = 0; x < nWidth; ++x, pOut += 3) {
            CRgb rgb{0, 0, 0};
            switch (nBits) {
                case 1:
                case 4:
                case 8: {
                    // Pixels are packed from the high bits of each byte down. At 4 bits, pixel 3
                    // starts at bit 12, which is byte 1 with shift 8 - 4 - 4 = 0, the low half.
                    unsigned nBit = unsigned(x) * unsigned(nBits);
                    unsigned nIndex =
                        (pRow[nBit / 8] >> (8 - nBits - nBit % 8)) & ((1u << nBits) - 1);
                    // An index past the end of a short table leaves the pixel black.
                    if (nIndex < table.size()) rgb = table[nIndex];
                    break;
                }
                case 16:
                case 32: {
                    uint32_t n = nBits == 16 ? uint32_t(pRow[2 * x] | pRow[2 * x + 1] << 8)
                                             : Get32(pRow + 4 * x);
                    rgb = {MaskedChannel(n, masks[0]), MaskedChannel(n, masks[1]),
                           MaskedChannel(n, masks[2])};
                    break;
                }
                case 24:
                    rgb = {pRow[3 * x + 2], pRow[3 * x + 1], pRow[3 * x]};
                    break;
                default:
                    return {};
            }
            pOut[0] = rgb.r;
            pOut[1] = rgb.g;
            pOut[2] = rgb.b;
        }
    }
    return image;
}

// The squared distance is at most 3 * 255 * 255 = 195,075, well within an int. Only a smaller
// distance replaces the best, so the lower of two equal entries wins.
uint8_t NearestIndex(const std::vector<CRgb>& table, const unsigned char* pRgb) {
    size_t nBest = 0;
    int nBestDistance = INT32_MAX;
    for (size_t i = 0; i < table.size(); ++i) {
        int dr = table[i].r - pRgb[0], dg = table[i].g - pRgb[1], db = table[i].b - pRgb[2];
        int nDistance = dr * dr + dg * dg + db * db;
        if (nDistance < nBestDistance) {
            nBest = i;
            nBestDistance = nDistance;
        }
    }
    return uint8_t(nBest);
}

// The colour table of a DIB of nBits made from a device bitmap.
std::vector<CRgb> TableFor(int nBits, const wxPalette* pPal) {
    size_t nEntries = size_t(1) << nBits;
    std::vector<CRgb> table;
    if (pPal && pPal->IsOk()) {
        for (int i = 0; i < pPal->GetColoursCount() && table.size() < nEntries; ++i) {
            unsigned char r, g, b;
            pPal->GetRGB(i, &r, &g, &b);
            table.push_back({r, g, b});
        }
    } else if (nBits == 1) {
        table = {{0, 0, 0}, {0xFF, 0xFF, 0xFF}};
    } else {
        table.assign(std::begin(kDefaultColours), std::end(kDefaultColours));
    }
    // A table that is too long is cut and a short one filled with black, so every index
    // NearestIndex can return fits in nBits.
    table.resize(nEntries, CRgb{0, 0, 0});
    return table;
}

DIBHandle ImageToDIB(const wxImage& image, int nBits, const wxPalette* pPal) {
    int nWidth = image.GetWidth();
    int nHeight = image.GetHeight();
    DIBHandle hDIB = DIBCreate(nWidth, nHeight, nBits);
    uint8_t* pHeader = hDIB.Lock();
    if (!pHeader) return {};
    CDIBInfoHeader bi = CDIBInfoHeader::Read(pHeader);
    uint64_t nRowBytes = DIBRowBytes(nWidth, nBits);
    // The image size is set in a copy of the header, which must be written back before the block
    // is used.
    bi.biSizeImage = uint32_t(nRowBytes * uint64_t(nHeight));
    bi.Write(pHeader);

    std::vector<CRgb> table;
    if (nBits <= 8) {
        table = TableFor(nBits, pPal);
        uint8_t* pEntry = pHeader + kDIBHeaderSize;
        // Each table entry takes four bytes, of which Put24 sets three.
        for (const CRgb& rgb : table) {
            Put24(pEntry, rgb.r, rgb.g, rgb.b);
            pEntry += 4;
        }
    }
    uint8_t* pBits = DIBBits(pHeader);
    const unsigned char* pIn = image.GetData();
    for (int y = 0; y < nHeight; ++y) {
        uint8_t* pRow = pBits + uint64_t(nHeight - 1 - y) * nRowBytes;
        for (int x = 0; x < nWidth; ++x, pIn += 3) {
            if (nBits == 24) {
                Put24(pRow + 3 * x, pIn[0], pIn[1], pIn[2]);
            } else if (nBits == 16) {
                uint16_t w = Pack565(pIn[0], pIn[1], pIn[2]);
                // The low byte goes first, the order in which DIBToImage puts the two bytes
                // together again.
                pRow[2 * x] = uint8_t(w);
                pRow[2 * x + 1] = uint8_t(w >> 8);
            } else {
                unsigned nBit = unsigned(x) * unsigned(nBits);
                // Pixels sharing a byte are combined with OR, which needs the bits to start at
                // zero. At 1 bit, pixel 10 goes into byte 1 with shift 8 - 1 - 2 = 5.
                pRow[nBit / 8] |= uint8_t(NearestIndex(table, pIn) << (8 - nBits - nBit % 8));
            }
        }
    }
    return hDIB;
}

// Draws the part of the picture the source rectangle covers (cut to the picture) into the
// destination; other sizes by dropping or repeating rows and columns.
bool PaintImage(wxDC& dc, const wxRect& rcDst, const wxImage& image, const wxRect& rcSrc) {
    if (!image.IsOk() || rcDst.width < 1 || rcDst.height < 1) return false;
    wxRect rcPart = rcSrc.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    // A part that is not empty also proves the source width and height positive, so the divisions
    // below cannot divide by zero.
    if (rcPart.IsEmpty()) return false;
    wxImage part = image.GetSubImage(rcPart);
    if (rcDst.GetSize() != rcSrc.GetSize()) {
        // Scale the part by the ratio of the whole rectangles, so that cutting it keeps the scale.
        int nWidth = int(int64_t(rcPart.width) * rcDst.width / rcSrc.width);
        int nHeight = int(int64_t(rcPart.height) * rcDst.height / rcSrc.height);
        // Strong shrinking can round a thin part down to nothing, which counts as not drawn.
        if (nWidth < 1 || nHeight < 1) return false;
        part.Rescale(nWidth, nHeight, wxIMAGE_QUALITY_NEAREST);
    }
    // The cut at the left moves the target in the same scale: source x -10, width 20, into a
    // destination at 100, width 40, leaves a part 10 wide, drawn 20 wide at 100 + 10 * 40 / 20 =
    // 120. The products are 64-bit so that large rectangles do not overflow.
    int x = rcDst.x + int(int64_t(rcPart.x - rcSrc.x) * rcDst.width / rcSrc.width);
    int y = rcDst.y + int(int64_t(rcPart.y - rcSrc.y) * rcDst.height / rcSrc.height);
    dc.DrawBitmap(wxBitmap(part), x, y);
    return true;
}

// Rounds up to the next depth a DIB is made in: 15 becomes 16, while 24 and 32 both become 24.
int NormaliseDeviceBits(int nDepth) {
    for (int nStep : {1, 4, 8, 16})
        if (nDepth <= nStep) return nStep;
    return 24;
}

}  // namespace

int DIBPaint(wxDC& dc, const wxRect& rcDst, const DIBHandle& hDIB, const wxRect& rcSrc,
             const wxPalette* /*pPal*/) {
    if (!hDIB || !PaintImage(dc, rcDst, DIBToImage(hDIB), rcSrc)) return 0;
    return rcDst.GetSize() == rcSrc.GetSize() ? DIBHeight(hDIB.Lock()) : rcSrc.height;
}

bool DDBPaint(wxDC& dc, const wxRect& rcDst, const wxBitmap& bmp, const wxRect& rcSrc,
              const wxPalette* /*pPal*/) {
    return bmp.IsOk() && PaintImage(dc, rcDst, bmp.ConvertToImage(), rcSrc);
}

wxPalette DIBCreatePalette(const DIBHandle& hDIB) {
    if (!DIBHolds(hDIB)) return {};
    std::vector<CRgb> table = ColourTable(hDIB.Lock());
    // A DIB without a colour table ends here, among them every 16-bit one, for which ColourTable
    // returns nothing.
    if (table.empty()) return {};
    std::vector<unsigned char> red, green, blue;
    for (const CRgb& rgb : table) {
        red.push_back(rgb.r);
        green.push_back(rgb.g);
        blue.push_back(rgb.b);
    }
    wxPalette palette;
    if (!palette.Create(int(table.size()), red.data(), green.data(), blue.data())) return {};
    return palette;
}

wxBitmap DIBToDDB(const DIBHandle& hDIB, const wxPalette* /*pPal*/) {
    wxImage image = DIBToImage(hDIB);
    if (!image.IsOk()) return {};
    return wxBitmap(image);
}

DIBHandle DDBToDIB(const wxBitmap& bmp, const wxPalette* pPal) {
    if (!bmp.IsOk()) return {};
    wxImage image = bmp.ConvertToImage();
    if (!image.IsOk()) return {};
    return ImageToDIB(image, NormaliseDeviceBits(bmp.GetDepth()), pPal);
}

wxImage DIBImage(const DIBHandle& hDIB) { return DIBToImage(hDIB); }

uint32_t DIBStoredColour(const DIBHandle& hDIB, uint32_t cr) {
    if (!hDIB) return cr;
    const uint8_t* pHeader = hDIB.Lock();
    if (DIBBitCount(pHeader) != 16) return cr;
    bool bFields = Get32(pHeader) != kDIBCoreHeaderSize && Get32(pHeader + 16) == BI_BITFIELDS;
    const uint8_t* pMasks = pHeader + Get32(pHeader);
    std::array<uint32_t, 3> masks =
        bFields ? std::array<uint32_t, 3>{Get32(pMasks), Get32(pMasks + 4), Get32(pMasks + 8)}
                : std::array<uint32_t, 3>{0x7C00, 0x03E0, 0x001F};
    uint32_t nOut = 0;
    for (int c = 0; c < 3; ++c) {
        // The channel keeps as many high bits as its mask has.
        int nBits = masks[c] ? std::countr_one(masks[c] >> std::countr_zero(masks[c])) : 0;
        // Five mask bits keep 0xF8 and six keep 0xFC; an empty mask keeps nothing, matching the 0
        // that MaskedChannel returns for it.
        uint32_t nKeep = nBits >= 8 ? 0xFF : (0xFFu << (8 - nBits)) & 0xFF;
        nOut |= (((cr >> (8 * c)) & 0xFF) & nKeep) << (8 * c);
    }
    return nOut;
}

DIBHandle ImageToDIB24(const wxImage& image) {
    if (!image.IsOk()) return {};
    return ImageToDIB(image, 24, nullptr);
}

int PaletteEntriesOnDevice(const wxDC& dc) {
    int nDepth = dc.GetDepth();
    // A depth of 8 gives 256 colours; depths above 8 give -1.
    return nDepth >= 1 && nDepth <= 8 ? 1 << nDepth : -1;
}

wxPalette SystemPaletteCreate() { return {}; }

wxBitmap CopyScreenRectToDDB(const wxRect& rcScreen) {
    if (wxGetDisplayInfo().type == wxDisplayWayland) return {};
    wxSize screen = wxGetDisplaySize();
    int nLeft = std::max(rcScreen.x, 0);
    int nTop = std::max(rcScreen.y, 0);
    // The right and bottom edges are summed in 64 bits, so a huge width cannot wrap round. A
    // rectangle at x -20 of width 100 keeps columns 0 to 79, and the bitmap is only 80 wide.
    int nRight = int(std::min<int64_t>(int64_t(rcScreen.x) + rcScreen.width, screen.x));
    int nBottom = int(std::min<int64_t>(int64_t(rcScreen.y) + rcScreen.height, screen.y));
    if (nRight <= nLeft || nBottom <= nTop) return {};
    wxBitmap bmp(nRight - nLeft, nBottom - nTop);
    wxScreenDC screenDC;
    wxMemoryDC memDC(bmp);
    if (!memDC.Blit(0, 0, nRight - nLeft, nBottom - nTop, &screenDC, nLeft, nTop)) return {};
    memDC.SelectObject(wxNullBitmap);
    return bmp;
}

DIBHandle CopyScreenRectToDIB(const wxRect& rcScreen) {
    wxPalette palette = SystemPaletteCreate();
    // A failed capture gives an invalid bitmap, which DDBToDIB turns into the null handle.
    return DDBToDIB(CopyScreenRectToDDB(rcScreen), palette.IsOk() ? &palette : nullptr);
}

namespace {

bool WindowScreenRect(const wxWindow* pWnd, int nMode, wxRect& rc) {
    if (!pWnd) return false;
    if (nMode == PW_WINDOW) {
        rc = pWnd->GetScreenRect();
        return true;
    }
    if (nMode != PW_CLIENT) return false;
    // The client area's origin is converted to screen coordinates because the capture reads the
    // screen, not the window, so whatever covers the window is captured too.
    rc = wxRect(pWnd->ClientToScreen(wxPoint(0, 0)), pWnd->GetClientSize());
    return true;
}

}  // namespace

wxBitmap CopyWindowToDDB(const wxWindow* pWnd, int nMode) {
    wxRect rc;
    return WindowScreenRect(pWnd, nMode, rc) ? CopyScreenRectToDDB(rc) : wxBitmap();
}

DIBHandle CopyWindowToDIB(const wxWindow* pWnd, int nMode) {
    wxRect rc;
    return WindowScreenRect(pWnd, nMode, rc) ? CopyScreenRectToDIB(rc) : DIBHandle();
}
