#include "platform/testing/WindowImage_ui.h"

#include <gtk/gtk.h>

#include <cstring>

namespace platformtest {

wxImage WindowImage(wxWindow* pWnd) {
    if (!pWnd || !pWnd->IsShownOnScreen()) return {};
    // The screen's picture at the window's place: a window of another visual than the screen's
    // reads back empty on its own.
    const wxRect rc = pWnd->GetScreenRect();
    GdkWindow* pRoot = gdk_get_default_root_window();
    if (!pRoot || rc.IsEmpty()) return {};
    const int nWidth = rc.width;
    const int nHeight = rc.height;
    GdkPixbuf* pPixbuf = gdk_pixbuf_get_from_window(pRoot, rc.x, rc.y, nWidth, nHeight);
    if (!pPixbuf) return {};
    wxImage image(nWidth, nHeight);
    const int nChannels = gdk_pixbuf_get_n_channels(pPixbuf);
    const int nStride = gdk_pixbuf_get_rowstride(pPixbuf);
    const guchar* pPixels = gdk_pixbuf_get_pixels(pPixbuf);
    unsigned char* pOut = image.GetData();
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            std::memcpy(pOut + 3 * (y * nWidth + x), pPixels + y * nStride + x * nChannels, 3);
    g_object_unref(pPixbuf);
    return image;
}

}  // namespace platformtest
