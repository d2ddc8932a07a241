#pragma once

// The main view: the one pane of the main window that shows either the 3-D room view or the HTML
// view, and switches between them. This is its logic without a display; the windows
// (MainView_ui) do what IMainViewWindows asks, tests give a recording one. Main thread only.
#include <cstdint>
#include <memory>

#include "base/image/Dib.h"
#include "base/world/SceneTools.h"

// Child ids and window names of the two views.
inline constexpr int32_t kRoomViewId = 127;
inline constexpr int32_t kHtmlViewId = 129;
inline constexpr char kRoomViewName[] = "RoomView";
inline constexpr char kHtmlViewName[] = "Web Browser";
// The main view's save-as command.
inline constexpr uint32_t kMainViewSaveAsCmd = 57604;

// The windows and parts of the program the switch moves.
class IMainViewWindows {
public:
    virtual ~IMainViewWindows() = default;
    virtual CViewRect ClientRect() = 0;
    // The room view: placed (moved and sized), sized without moving, shown or hidden, told a
    // new size as its size handler takes it, its scroll bars hidden.
    virtual void PlaceRoomView(const CViewRect& rect) = 0;
    virtual void SizeRoomView(int32_t cx, int32_t cy) = 0;
    virtual void ShowRoomView(bool bShow) = 0;
    virtual void RoomViewSized(int32_t cx, int32_t cy) = 0;
    virtual void HideRoomScrollBars() = 0;
    // The room view's paint suppression and its fixed-size mode (switched without saving).
    virtual bool RoomNoPaint() = 0;
    virtual void SetRoomNoPaint(bool bOn) = 0;
    virtual void SetRoomFixedMode(bool bOn) = 0;
    virtual void PlaceHtmlView(const CViewRect& rect) = 0;
    virtual void ShowHtmlView(bool bShow) = 0;
    // The sprite panel's scope, when the panel exists.
    virtual void ShowScope(bool bShow) = 0;
};

// What the switch reads of the rest of the program.
class IMainViewServices {
public:
    virtual ~IMainViewServices() = default;
    // Selections "FixedMode" (default "1") as a switch.
    virtual bool FixedModeSetting() = 0;
    virtual void DeleteAllBalloons() = 0;
    // The style's "SCOPESCENEWIDTH".
    virtual int32_t ScopeWidth() = 0;
    // The renderer plug-in is bound with a room loaded: it renders the scene into the locked
    // picture; false when it cannot.
    virtual bool CanRenderScope() = 0;
    virtual bool RenderScope(DIBHandle& hDIB) = 0;
};

class CMainView {
public:
    CMainView(IMainViewWindows& windows, IMainViewServices& services);
    ~CMainView();
    CMainView(const CMainView&) = delete;
    CMainView& operator=(const CMainView&) = delete;

    // The one main view, null while there is none.
    static CMainView* Get();

    // Creation: room mode, the room view on the enlarged client rectangle and shown.
    void OnCreate();
    // kViewModeRoom (non-zero) or kViewModeBrowser; 1.
    int SetMode(int32_t nMode);
    int32_t Mode() const { return m_nMode; }
    // The size and move rules of both modes.
    void OnSize();
    void OnMove();

    // The scope's size: the style's width and three quarters of it, truncated.
    int32_t ScopeWidth();
    int32_t ScopeHeight();

private:
    void PlaceCurrent(const CViewRect& client);

    IMainViewWindows& m_windows;
    IMainViewServices& m_services;
    int32_t m_nMode = 1;
};

// The client rectangle grown by 2 pixels on every side, where the room view lies (its border
// falls outside the pane).
CViewRect RoomViewRect(const CViewRect& client);

// The program's one miniature picture of the room (16 bits, the scope's size): made at the first
// switch to the browser, shown by the sprite panel's scope, dropped when a room is built.
DIBHandle& ScopePicture();
void DiscardScopePicture();

// The services of the program's own main view.
std::unique_ptr<IMainViewServices> MakeMainViewServices();
