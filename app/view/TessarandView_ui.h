#pragma once

// The 3-D view's window on wxWidgets: it hands its size, paint, scroll, idle and timer events to
// CTessarandView and draws what that asks into a window-sized backing bitmap, which its paint
// handler puts on the screen (GTK 3 draws only from paint events).
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/view/TessarandView.h"
#include "app/view/ViewMouse.h"

class CViewMenu;
class CViewUrlDrop;
class IViewMenuServices;

// Files dropped from the desktop on the view (its client coordinates); the main frame takes them
// while it lives. Answers the previous hook.
using ViewFileDropHook =
    std::function<void(const std::vector<std::string>& files, int32_t x, int32_t y)>;
ViewFileDropHook SetViewFileDropHook(ViewFileDropHook fnHook);

class CTessarandViewWnd : public wxWindow, public IViewWindow, public IViewPointer {
public:
    // Black, both scroll bars hidden; the renderer plug-in is started on it when one is bound.
    explicit CTessarandViewWnd(wxWindow* pParent);
    ~CTessarandViewWnd() override;

    // The initial update: the window published as the main view's, the master tick started.
    void InitialUpdate();
    // The view's idle work is the application's to run, while the frame is in front.
    CTessarandView& View() { return *m_pView; }

    // IViewWindow.
    CViewRect ClientRect() override;
    void FillRect(const CViewRect& rect, uint32_t crColour) override;
    void Present(const CTexPixels& image, int32_t xSrc, int32_t ySrc, int32_t nWidth,
                 int32_t nHeight, int32_t x, int32_t y) override;
    void RedrawNow() override;
    void SetScrollBar(bool bHorizontal, const CScrollAxis& axis) override;
    void SetCursor(EViewCursor cursor) override;
    bool HasFocus() override;
    std::optional<CUIPoint> CursorInWindow() override;
    void ShowTip(const std::string& strText, int32_t x, int32_t y) override;
    void CloseTip() override;
    bool ClientToScreen(int32_t& x, int32_t& y) override;
    std::optional<CUIPoint> CursorPos(bool bClient) override;
    CUIPoint ScreenSize() override;
    // The sprite panel's scope, while it stands.
    std::optional<CViewRect> ScopeRect() override;
    void PresentScope(const CTexPixels& image, int32_t nWidth, int32_t nHeight, int32_t x,
                      int32_t y) override;

    // The backing bitmap's pixel at the client point (red in the low byte), for tests.
    uint32_t PixelAt(int32_t x, int32_t y);
    // The backing bitmap as an image (empty without one), for tests that read many pixels.
    wxImage BackingImage();

    // IViewPointer.
    void BeginCapture() override;
    void EndCapture() override;
    std::optional<EViewCursor> CurrentCursor() override { return m_lastCursor; }
    int32_t EdgeWidth() override;
    CViewMouse& Mouse() { return *m_pMouse; }
    CViewMenu& Menu() { return *m_pMenu; }
    CViewUrlDrop& UrlDrop() { return *m_pUrlDrop; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    // Keys: virtual keys to the view's handlers; a key with Alt to its shortcuts first.
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void EnsureBacking();
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    std::unique_ptr<IViewServices> m_pServices;
    std::unique_ptr<CTessarandView> m_pView;
    wxBitmap m_backing;
    // The backing was made anew at another size and holds no frame yet.
    bool m_bNewBacking = false;
    wxWindow* m_pTip = nullptr;
    bool m_bTicking = false;
    // The mouse, the context menu and dropped addresses.
    std::optional<EViewCursor> m_lastCursor;
    std::unique_ptr<IViewMouseServices> m_pMouseServices;
    std::unique_ptr<CViewMouse> m_pMouse;
    std::unique_ptr<IViewMenuServices> m_pMenuServices;
    std::unique_ptr<CViewMenu> m_pMenu;
    std::unique_ptr<CViewUrlDrop> m_pUrlDrop;
};
