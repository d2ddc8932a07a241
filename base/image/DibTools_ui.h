#pragma once

// The tool library's image functions that draw on device contexts or make device bitmaps
// (wxBitmaps here). Colours are 0x00BBGGRR. Painting reports nothing: what fails leaves the
// target as it was.
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/region.h>
#include <wx/window.h>

#include <cstdint>

#include "base/image/Dib.h"

// DIBTo16 of a picture of the resource packs (the PNG bin/BITMAP/<name>); null when it is
// missing or not a PNG, after the trace "C DIBTo16" for what cannot be read.
DIBHandle DIBTo16Resource(const char* pszName);

// The picture mirrored left to right, through a device bitmap, as a DIB without palette.
DIBHandle MirrorDIB(const DIBHandle& hDIB);
// DDBToDIB with the program palette.
DIBHandle DIBFromDDB(const wxBitmap& bmp);
// A region covering every pixel outside the key range (KeyRangeRuns), gathered 2,000 run
// rectangles at a time; rcOut gets (0, 0, width, height). An empty region for a picture that
// cannot be drawn.
wxRegion RegionFromDIB(const DIBHandle& hDIB, uint32_t crKey, uint32_t crTolerance, wxRect& rcOut);
// A 24-bit bitmap; the context is not needed on this host.
wxBitmap CreateDIBSection24(const wxDC* pDC, int nWidth, int nHeight);

// The DIB's (0, 0, width, height) part drawn at (x, y).
void PaintDIBAt(wxDC& dc, int x, int y, int nWidth, int nHeight, const DIBHandle& hDIB);
// The DIB at every tile position from the rectangle's left and top while left of its right
// and above its bottom edge; the last tiles may overhang.
void TileDIB(wxDC& dc, const wxRect& rc, const DIBHandle& hDIB, int nTileWidth, int nTileHeight);
void TileDIB(wxDC& dc, const wxRect& rc, const DIBHandle& hDIB, int nTileWidth, int nTileHeight,
             int nIgnored1, int nIgnored2);
// The DIB's part (nSrcX, nSrcY, width, height) drawn at (x, y) leaving out the key colour:
// through a mask of the bitmap when the drawing values allow the host's masked blit, else by
// the mask method on the target's pixels.
void PaintDIBTransparent(wxDC& dc, int x, int y, int nWidth, int nHeight, const DIBHandle& hDIB,
                         int nSrcX, int nSrcY, uint32_t crKey);
void PaintDIBMaybeTransp(wxDC& dc, int x, int y, int nWidth, int nHeight, const DIBHandle& hDIB,
                         int nSrcX, int nSrcY, uint32_t crKey, bool bTransparent);
// The mask method's copy of a device bitmap's rectangle to (x, y); the bitmap is not changed.
void DrawBitmapMasked(wxDC& dc, const wxBitmap& bmp, const wxRect& rcSrc, int x, int y,
                      uint32_t crKey);

// A one-pixel frame of solid fills: top and left in one colour, bottom and right (with the
// top-right and bottom-left corners) in the other.
void DrawFrameRect(wxDC& dc, int x, int y, int nWidth, int nHeight, uint32_t crTopLeft,
                   uint32_t crBottomRight);
// Raised: the light colour top and left, the shadow colour bottom and right; sunken swapped.
void Draw3DFrame(wxDC& dc, const wxRect& rc, bool bRaised);
// The gradient of FillGradient16 as one-pixel lines from x 0 to the width, one per row from
// y 0 down.
void FillGradientLines(wxDC& dc, int nWidth, int nRows, uint32_t crFirst, uint32_t crLast);
// Kind 1 tiles the middle third of the style's bar picture along the rectangle's top; kind 3
// draws two nested frames in the bar frame colour; other kinds draw nothing.
void DrawSplitterBar(wxDC& dc, int nKind, const wxRect& rc);
void DrawSplitterBar(wxWindow* pWnd, int nKind, const wxRect& rc);

// A blit speed test: without a window it opens a frame titled "Test", without a context it
// draws a diagonal and "*** Test ***" into a bitmap of the size; then copies the bitmap to the
// window 100 times. Answers the elapsed milliseconds.
long TestWindow(wxWindow* pWnd, int nWidth, int nHeight, wxDC* pDC);
