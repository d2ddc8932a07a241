#pragma once

// Drawing DIBs and converting them to and from device-dependent bitmaps, which are wxBitmaps
// here. The display is a true-colour one: there is no system palette, and palette arguments
// are accepted and ignored. Rectangles are in picture coordinates (y downwards).
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/palette.h>
#include <wx/window.h>

#include "base/image/Dib.h"

// The window parts CopyWindowToDDB and CopyWindowToDIB capture.
inline constexpr int PW_WINDOW = 1;
inline constexpr int PW_CLIENT = 2;

// Same sizes copy the source rectangle as it is; other sizes stretch it by dropping or
// repeating rows and columns, never blending. Answers the scan lines drawn (the DIB's height
// for a plain copy, the source height for a stretch), 0 for the null handle or nothing drawn.
int DIBPaint(wxDC& dc, const wxRect& rcDst, const DIBHandle& hDIB, const wxRect& rcSrc,
             const wxPalette* pPal);
// The same for a device-dependent bitmap; true on success.
bool DDBPaint(wxDC& dc, const wxRect& rcDst, const wxBitmap& bmp, const wxRect& rcSrc,
              const wxPalette* pPal);

// A palette of the DIB's colour table; invalid when it has none.
wxPalette DIBCreatePalette(const DIBHandle& hDIB);
// Invalid for the null handle or a DIB whose header or block cannot be drawn.
wxBitmap DIBToDDB(const DIBHandle& hDIB, const wxPalette* pPal);
// Bit counts up to 8 keep their table form (the palette's colours, else the default ones),
// up to 16 become a 5-6-5 DIB, deeper bitmaps a 24-bit DIB. Null for an invalid bitmap.
DIBHandle DDBToDIB(const wxBitmap& bmp, const wxPalette* pPal);

// The picture of a DIB as a wxImage (top row first), invalid for what cannot be drawn; and a
// 24-bit DIB of an image. Neither needs a display.
wxImage DIBImage(const DIBHandle& hDIB);
DIBHandle ImageToDIB24(const wxImage& image);
// A colour (0x00BBGGRR) as the DIB's pixels hold it: a 16-bit DIB drops each channel's low bits,
// so a key of (255, 0, 255) is found there as (248, 0, 248).
uint32_t DIBStoredColour(const DIBHandle& hDIB, uint32_t cr);

// A palette device's palette size, else its number of colours (-1 for true colour).
int PaletteEntriesOnDevice(const wxDC& dc);
// There is no system palette on a true-colour display: always invalid.
wxPalette SystemPaletteCreate();

// The rectangle clipped to the screen; invalid for an empty rectangle and where the display
// server does not let the screen be read (Wayland).
wxBitmap CopyScreenRectToDDB(const wxRect& rcScreen);
DIBHandle CopyScreenRectToDIB(const wxRect& rcScreen);
// nMode PW_WINDOW or PW_CLIENT; invalid or null for no window or another mode.
wxBitmap CopyWindowToDDB(const wxWindow* pWnd, int nMode);
DIBHandle CopyWindowToDIB(const wxWindow* pWnd, int nMode);
