#pragma once

// The scope at the sprite panel's right ("Scope", 59394): the style's room-mode picture, or in
// browser mode, while a user is logged in, the browser-mode picture with the scene in miniature
// (the renderer plug-in's still picture, else the 3-D view's back buffer). A click switches the
// frame between the modes (SpritePanel.h has the rules). Main thread only.
#include <wx/bitmap.h>
#include <wx/window.h>

#include "app/frame/SpritePanel.h"

class CScopeWnd : public wxWindow {
public:
    CScopeWnd(wxWindow* pParent, wxWindowID id, const wxRect& rc);
    ~CScopeWnd() override;

    // The program's scope, null while there is none.
    static CScopeWnd* Get();
    bool Created() const { return m_bCreated; }
    // The 3-D view's miniature frame as it presents it (rows top-down, 32 bits blue first),
    // shown at (x, y) until the next one.
    void PresentScene(const uint8_t* pBits, int32_t nStride, int32_t nWidth, int32_t nHeight,
                      int32_t x, int32_t y);
    int32_t PaintCount() const { return m_nPaints; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSizeOrMove(wxEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void PlaceHiddenView();

    bool m_bCreated = false;
    bool m_bPainting = false;
    wxBitmap m_scene;
    wxPoint m_ptScene;
    int32_t m_nPaints = 0;
};
