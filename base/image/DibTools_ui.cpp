/*
 * Draws DIBs, bitmaps, frames, gradients and splitter bars on device contexts, and turns pictures
 * into DIBs, bitmaps and regions. DIBs reach a context through DIBPaint; keyed drawing goes
 * through an intermediate bitmap, which either gets a wxMask or is blended with the target's own
 * pixels in MaskCopy and drawn back. Both ways need the key as the DIB's pixels hold it, so it is
 * reduced before the intermediate bitmap is made. The 3D frame and bar colours, the bar picture
 * and the choice of keyed method come from the shared DrawValues.
 */
#include "base/image/DibTools_ui.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/image/DibTools.h"
#include "base/image/Dib_ui.h"
#include "base/image/DrawValues.h"
#include "base/errors/LogFile.h"
#include "platform/files/ResourcePack.h"

namespace {

// The lowest byte is red: 0x00FF8000 gives red 0, green 128, blue 255.
wxColour Colour(uint32_t cr) { return wxColour(uint8_t(cr), uint8_t(cr >> 8), uint8_t(cr >> 16)); }

// Rectangles gathered before they are merged into the region.
constexpr size_t kRegionBatch = 2000;

// A bitmap of the DIB's part (nSrcX, nSrcY, width, height); invalid when nothing was drawn.
// What the part leaves out of the picture is the key colour, so it stays transparent.
wxBitmap PartBitmap(const DIBHandle& hDIB, int nSrcX, int nSrcY, int nWidth, int nHeight,
                    uint32_t crKey) {
    if (!hDIB || nWidth < 1 || nHeight < 1) return {};
    wxBitmap bmp(nWidth, nHeight, 24);
    wxMemoryDC mem(bmp);
    mem.SetBackground(wxBrush(Colour(crKey)));
    mem.Clear();
    // Source and destination have the same size, so nothing is stretched and key pixels keep their
    // exact colour. DIBPaint answers 0 when the part misses the picture entirely.
    if (!DIBPaint(mem, wxRect(0, 0, nWidth, nHeight), hDIB, wxRect(nSrcX, nSrcY, nWidth, nHeight),
                  nullptr))
        return {};
    // The bitmap must leave the memory context before it is used elsewhere, such as for making a
    // mask or converting it.
    mem.SelectObject(wxNullBitmap);
    return bmp;
}

// The mask method: the target's pixels under the key colour of the source stay.
void MaskCopy(wxDC& dc, const wxBitmap& src, int x, int y, uint32_t crKey) {
    int nWidth = src.GetWidth(), nHeight = src.GetHeight();
    wxBitmap work(nWidth, nHeight, 24);
    {
        // The target's present pixels are fetched first, since they must survive wherever the
        // source holds the key. The block ends the context's hold on the bitmap before it is
        // converted.
        wxMemoryDC mem(work);
        if (!mem.Blit(0, 0, nWidth, nHeight, &dc, x, y)) return;
    }
    wxImage workImage = work.ConvertToImage();
    wxImage srcImage = src.ConvertToImage();
    if (!workImage.IsOk() || !srcImage.IsOk()) return;
    // Both images are packed RGB without row padding, so a single pixel count covers all rows. The
    // blend is made in workImage, which then replaces the whole rectangle on the target.
    MaskBlendRGB(workImage.GetData(), srcImage.GetData(), size_t(nWidth) * size_t(nHeight), crKey);
    dc.DrawBitmap(wxBitmap(workImage), x, y);
}

}  // namespace

DIBHandle DIBTo16Resource(const char* pszName) {
    std::optional<std::string> data = platform::ResourceData("BITMAP", pszName ? pszName : "");
    if (!data) return nullptr;
    // Handlers are registered for the whole program and owned by wxImage, so one is added only
    // when no PNG handler exists yet.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    // The stream reads the resource's bytes in place, so data must stay alive until the image is
    // loaded.
    wxMemoryInputStream in(data->data(), data->size());
    wxImage image;
    // A resource that is not a sound PNG is a fault of the pack, traced as the conversion's.
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG)) {
        DebugLogText("C DIBTo16\n");
        return nullptr;
    }
    return DIBTo16(ImageToDIB24(image));
}

DIBHandle MirrorDIB(const DIBHandle& hDIB) {
    wxBitmap bmp = DIBToDDB(hDIB, nullptr);
    // A null or undrawable DIB ends here, because an invalid bitmap cannot be converted to an
    // image.
    if (!bmp.IsOk()) return nullptr;
    return DDBToDIB(wxBitmap(bmp.ConvertToImage().Mirror(true)), nullptr);
}

DIBHandle DIBFromDDB(const wxBitmap& bmp) {
    std::shared_ptr<const CDrawValues> pValues = DrawValues();
    unsigned char red[256], green[256], blue[256];
    // The program palette stores blue, green, red, while wxPalette takes one array per channel.
    // The palette only matters for bitmaps of up to 8 bits; DDBToDIB ignores it for deeper ones.
    for (size_t i = 0; i < 256; ++i) {
        blue[i] = pValues->m_palette[i][0];
        green[i] = pValues->m_palette[i][1];
        red[i] = pValues->m_palette[i][2];
    }
    wxPalette palette(256, red, green, blue);
    return DDBToDIB(bmp, &palette);
}

wxRegion RegionFromDIB(const DIBHandle& hDIB, uint32_t crKey, uint32_t crTolerance, wxRect& rcOut) {
    wxImage image = DIBImage(hDIB);
    // On this path rcOut keeps whatever the caller had in it.
    if (!image.IsOk()) return {};
    int nWidth = image.GetWidth(), nHeight = image.GetHeight();
    rcOut = wxRect(0, 0, nWidth, nHeight);
    // The picture as a 32-bit section would hold it: blue, green, red, unused; top row first.
    std::vector<uint8_t> pixels(size_t(nWidth) * size_t(nHeight) * 4);
    const unsigned char* pIn = image.GetData();
    // wxImage holds red first, so the outer channels change places; the fourth byte stays at the
    // zero the vector was filled with.
    for (size_t i = 0; i < size_t(nWidth) * size_t(nHeight); ++i, pIn += 3) {
        pixels[4 * i] = pIn[2];
        pixels[4 * i + 1] = pIn[1];
        pixels[4 * i + 2] = pIn[0];
    }
    // Runs are merged into a small region first; the whole one grows a batch at a time.
    wxRegion region, batch;
    size_t nBatch = 0;
    auto flush = [&] {
        if (nBatch) region.Union(batch);
        batch.Clear();
        nBatch = 0;
    };
    KeyRangeRuns(pixels.data(), nWidth, nHeight, size_t(nWidth) * 4, crKey, crTolerance,
                 [&](int x, int y, int nLength) {
                     // Each run is one pixel high. With 4,500 runs the batch is merged at 2,000
                     // and 4,000, and the remaining 500 wait for the flush after the scan.
                     batch.Union(x, y, nLength, 1);
                     if (++nBatch == kRegionBatch) flush();
                 });
    // Without this last flush the runs gathered since the last full batch would be missing from
    // the region.
    flush();
    return region;
}

wxBitmap CreateDIBSection24(const wxDC* /*pDC*/, int nWidth, int nHeight) {
    if (nWidth < 1 || nHeight < 1) return {};
    return wxBitmap(nWidth, nHeight, 24);
}

void PaintDIBAt(wxDC& dc, int x, int y, int nWidth, int nHeight, const DIBHandle& hDIB) {
    // Equal sizes mean no stretching: a width or height beyond the picture is cut, and that area
    // of the target is left alone.
    DIBPaint(dc, wxRect(x, y, nWidth, nHeight), hDIB, wxRect(0, 0, nWidth, nHeight), nullptr);
}

void TileDIB(wxDC& dc, const wxRect& rc, const DIBHandle& hDIB, int nTileWidth, int nTileHeight) {
    if (nTileWidth < 1 || nTileHeight < 1) return;  // no step would ever end the rows
    // Top plus height is the first row outside, whereas GetBottom would give the last row inside.
    // Across a width of 100, tiles of 30 start at 0, 30, 60 and 90, the last one reaching 20
    // pixels past the edge.
    for (int y = rc.GetTop(); y < rc.GetTop() + rc.GetHeight(); y += nTileHeight)
        for (int x = rc.GetLeft(); x < rc.GetLeft() + rc.GetWidth(); x += nTileWidth)
            PaintDIBAt(dc, x, y, nTileWidth, nTileHeight, hDIB);
}

void TileDIB(wxDC& dc, const wxRect& rc, const DIBHandle& hDIB, int nTileWidth, int nTileHeight,
             int /*nIgnored1*/, int /*nIgnored2*/) {
    TileDIB(dc, rc, hDIB, nTileWidth, nTileHeight);
}

void PaintDIBTransparent(wxDC& dc, int x, int y, int nWidth, int nHeight, const DIBHandle& hDIB,
                         int nSrcX, int nSrcY, uint32_t crKey) {
    // This must come first: the same key fills the bitmap's background and is compared with its
    // pixels, and a key at full precision would miss those of a 16-bit DIB.
    crKey = DIBStoredColour(hDIB, crKey);
    wxBitmap bmp = PartBitmap(hDIB, nSrcX, nSrcY, nWidth, nHeight, crKey);
    if (!bmp.IsOk()) return;
    if (!DrawValues()->m_bTransparentBlit) {
        MaskCopy(dc, bmp, x, y, crKey);
        return;
    }
    bmp.SetMask(new wxMask(bmp, Colour(crKey)));  // the bitmap owns its mask
    dc.DrawBitmap(bmp, x, y, true);
}

void PaintDIBMaybeTransp(wxDC& dc, int x, int y, int nWidth, int nHeight, const DIBHandle& hDIB,
                         int nSrcX, int nSrcY, uint32_t crKey, bool bTransparent) {
    if (bTransparent) {
        PaintDIBTransparent(dc, x, y, nWidth, nHeight, hDIB, nSrcX, nSrcY, crKey);
        return;
    }
    DIBPaint(dc, wxRect(x, y, nWidth, nHeight), hDIB, wxRect(nSrcX, nSrcY, nWidth, nHeight),
             nullptr);
}

void DrawBitmapMasked(wxDC& dc, const wxBitmap& bmp, const wxRect& rcSrc, int x, int y,
                      uint32_t crKey) {
    if (!bmp.IsOk()) return;
    wxRect rcPart = rcSrc.Intersect(wxRect(0, 0, bmp.GetWidth(), bmp.GetHeight()));
    if (rcPart.IsEmpty()) return;
    // What was cut off at the left or top moves the target position by the same amount: a source x
    // of -5 drawn at x 10 starts at 15.
    MaskCopy(dc, bmp.GetSubBitmap(rcPart), x + rcPart.x - rcSrc.x, y + rcPart.y - rcSrc.y, crKey);
}

void DrawFrameRect(wxDC& dc, int x, int y, int nWidth, int nHeight, uint32_t crTopLeft,
                   uint32_t crBottomRight) {
    if (nWidth < 1 || nHeight < 1) return;
    // Without a pen outline, DrawRectangle fills exactly the given width and height.
    dc.SetPen(*wxTRANSPARENT_PEN);
    auto fill = [&](int l, int t, int w, int h, uint32_t cr) {
        dc.SetBrush(wxBrush(Colour(cr)));
        dc.DrawRectangle(l, t, w, h);
    };
    // The first two edges stop one pixel short so that the shared corners belong to the second
    // colour. A 10 by 5 frame at (0, 0) has its top in columns 0 to 8, and its right edge in
    // column 9, rows 0 to 4.
    fill(x, y, nWidth - 1, 1, crTopLeft);
    fill(x, y, 1, nHeight - 1, crTopLeft);
    fill(x + nWidth - 1, y, 1, nHeight, crBottomRight);
    fill(x, y + nHeight - 1, nWidth, 1, crBottomRight);
    dc.SetBrush(wxNullBrush);
    dc.SetPen(wxNullPen);
}

void Draw3DFrame(wxDC& dc, const wxRect& rc, bool bRaised) {
    std::shared_ptr<const CDrawValues> pValues = DrawValues();
    uint32_t crLight = pValues->m_crLight, crShadow = pValues->m_crShadow;
    if (!bRaised) std::swap(crLight, crShadow);
    DrawFrameRect(dc, rc.x, rc.y, rc.width, rc.height, crLight, crShadow);
}

void FillGradientLines(wxDC& dc, int nWidth, int nRows, uint32_t crFirst, uint32_t crLast) {
    if (nWidth < 1) return;
    // One-pixel rows as fills: a pen line on integer coordinates straddles two rows on a
    // smoothing context.
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int i = 0; i < nRows; ++i) {
        dc.SetBrush(wxBrush(Colour(GradientColour(crFirst, crLast, i, nRows))));
        dc.DrawRectangle(0, i, nWidth, 1);
    }
    dc.SetBrush(wxNullBrush);
    dc.SetPen(wxNullPen);
}

void DrawSplitterBar(wxDC& dc, int nKind, const wxRect& rc) {
    std::shared_ptr<const CDrawValues> pValues = DrawValues();
    if (nKind == 1) {
        int nThird = pValues->m_nBarWidth / 3, nHeight = pValues->m_nBarHeight;
        // A picture less than three pixels wide has a third of 0, and a step of 0 would never end
        // the loop below.
        if (!pValues->m_pBarPicture || nThird < 1 || nHeight < 1) return;
        for (int x = 0; x < rc.width; x += nThird)
            DIBPaint(dc, wxRect(x, rc.y, nThird, nHeight), *pValues->m_pBarPicture,
                     wxRect(nThird, 0, nThird, nHeight), nullptr);
    } else if (nKind == 3) {
        uint32_t cr = pValues->m_crBarFrame;
        DrawFrameRect(dc, rc.x, rc.y, rc.width, rc.height, cr, cr);
        // The inner frame sits one pixel further in on each side. For a rectangle two pixels wide
        // its width is 0, and DrawFrameRect draws nothing.
        DrawFrameRect(dc, rc.x + 1, rc.y + 1, rc.width - 2, rc.height - 2, cr, cr);
    }
}

void DrawSplitterBar(wxWindow* pWnd, int nKind, const wxRect& rc) {
    if (!pWnd) return;
    wxClientDC dc(pWnd);
    DrawSplitterBar(dc, nKind, rc);
}

long TestWindow(wxWindow* pWnd, int nWidth, int nHeight, wxDC* pDC) {
    wxFrame* pFrame = nullptr;
    if (!pWnd) {
        pFrame = new wxFrame(nullptr, wxID_ANY, "Test", wxDefaultPosition, wxSize(nWidth, nHeight));
        pFrame->Show();
        pWnd = pFrame;
    }
    // A bitmap needs at least one pixel each way, so sizes below 1 are raised.
    wxBitmap picture(std::max(nWidth, 1), std::max(nHeight, 1), 24);
    {
        wxMemoryDC mem(picture);
        if (pDC) {
            mem.Blit(0, 0, nWidth, nHeight, pDC, 0, 0);
        } else {
            mem.SetBackground(*wxWHITE_BRUSH);
            mem.Clear();
            mem.SetPen(*wxBLACK_PEN);
            mem.DrawLine(0, 0, nWidth, nHeight);
            mem.DrawText("*** Test ***", 10, 10);
        }
    }
    // The clock starts only after the picture is ready, so preparing it does not count towards the
    // result.
    auto start = std::chrono::steady_clock::now();
    {
        wxClientDC dc(pWnd);
        for (int i = 0; i < 100; ++i) dc.DrawBitmap(picture, 0, 0);
    }
    long nElapsed = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count());
    if (pFrame) pFrame->Destroy();  // the frame deletes itself on the next idle
    return nElapsed;
}
