#pragma once

// The 3-D view's logic, without a display: the frame size from the window size, fixed-size mode
// and its scrolling, the projection, the master tick and the view's other timers, the hover tip
// and cursors, painting the frame with its margins, the message line, the name labels, the debug
// read-out and the frame recording. The window (TessarandView_ui) hands its events here and
// draws what IViewWindow is asked; tests give a recording window and fake services.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/view/MasterTick.h"
#include "app/view/ViewFrame.h"
#include "app/view/ViewKeys.h"
#include "base/image/TexDraw.h"
#include "base/ports/SceneRecords.h"
#include "base/ports/UIFuncTypes.h"

// The message line's timer. The timed help's (1943) belongs to the user module, which runs it.
inline constexpr int64_t kMessageTimer = 1951;
// The colour index that clears the message line and shows system texts.
inline constexpr int32_t kMessageColourSystem = 225;
inline constexpr size_t kViewMessageMax = 256;
// How long the cursor rests on an item before its tip shows.
inline constexpr uint32_t kHoverDelayMs = 750;

// The cursors the view sets: PNG cursors of the resource pack (ViewCursorId).
enum class EViewCursor { Normal, Grab, NotAllowed, DropHere, GameMode, Stage };
// The resource number of the view's cursor.
uint32_t ViewCursorId(EViewCursor cursor);

// What the view draws on: its window, and in the browser the sprite panel's scope.
class IViewWindow {
public:
    virtual ~IViewWindow() = default;
    virtual CViewRect ClientRect() = 0;
    // A rectangle (right and bottom exclusive) in the colour (red in the low byte).
    virtual void FillRect(const CViewRect& rect, uint32_t crColour) = 0;
    // nWidth × nHeight pixels of the 32-bit image from (xSrc, ySrc) to the window at (x, y).
    virtual void Present(const CTexPixels& image, int32_t xSrc, int32_t ySrc, int32_t nWidth,
                         int32_t nHeight, int32_t x, int32_t y) = 0;
    // The whole window invalidated, erased and updated at once.
    virtual void RedrawNow() = 0;
    virtual void SetScrollBar(bool bHorizontal, const CScrollAxis& axis) = 0;
    virtual void SetCursor(EViewCursor cursor) = 0;
    virtual bool HasFocus() = 0;
    // The cursor in client coordinates; nothing while it lies outside the window's rectangle.
    virtual std::optional<CUIPoint> CursorInWindow() = 0;
    // The tip below the client point; closing posts its window a close.
    virtual void ShowTip(const std::string& strText, int32_t x, int32_t y) = 0;
    virtual void CloseTip() = 0;
    virtual bool ClientToScreen(int32_t& x, int32_t& y) = 0;
    // The cursor on the screen or in client coordinates; the screen's size.
    virtual std::optional<CUIPoint> CursorPos(bool bClient) = 0;
    virtual CUIPoint ScreenSize() = 0;
    // The scope of the sprite panel (left, top and width in its window); nothing without it.
    virtual std::optional<CViewRect> ScopeRect() = 0;
    virtual void PresentScope(const CTexPixels& image, int32_t nWidth, int32_t nHeight, int32_t x,
                              int32_t y) = 0;
};

// An item under the cursor as the hover step needs it.
struct CHoverItem {
    EPickKind nKind = EPickKind::None;
    const void* pItem = nullptr;
    std::string strTip;     // the actor's list name, the thing's tip text, the feature's name
    bool bFixed = false;    // a thing fixed in place
    bool bGrouped = false;  // a thing that is part of a group
};

// The debug read-out's values; bValid false gives "<bad position data!>".
struct CViewDebugFacts {
    bool bActor = false;
    bool bValid = false;
    double x = 0, y = 0, z = 0;
    int32_t nRotX = 0, nAngleX = 0, nRotY = 0, nAngleY = 0;
    int32_t nRegion = -1;
    std::string strOn;  // empty: "ground"
    std::string strRoom;
    double dSpeed = 0;
    int32_t nMemLoad = 0;
};

// What the view reads of the rest of the program.
class IViewServices : public IMasterTickServices {
public:
    // The renderer plug-in draws the frames (its Render is bound); its SetSize, its
    // SetProjection (FLT_MAX leaves a value) and its SetMessage.
    virtual bool PluginRenders() = 0;
    virtual bool PluginSetSize(int32_t cx, int32_t cy) = 0;
    virtual bool PluginSetProjection(float fNear, float fFar, float fFov, float fAspect) = 0;
    virtual bool PluginSetMessage(const std::string* pText, uint32_t crColour) = 0;
    // Kind 0 the message font, 2 the names font.
    virtual bool PluginSetFont(int32_t nKind, const std::string& strText) = 0;
    // Timer 1951 of the message line, restarted and stopped.
    virtual void StartMessageTimer() = 0;
    virtual void StopMessageTimer() = 0;
    // The scene's frustum record (near and far are read from it) and the rasteriser's.
    virtual std::array<double, 6> SceneFrustum() = 0;
    virtual void SetSceneFrustum(const std::array<double, 6>& frustum) = 0;
    virtual void ApplyFrustum(const std::array<double, 6>& frustum) = 0;
    // The frame size changed: the background picture scaled, marked invalid, a full frame.
    virtual void FrameResized(double dAspect) = 0;
    virtual void RenderFull() = 0;
    virtual void DeleteAllBalloons() = 0;
    virtual bool FavouritesActive() = 0;
    virtual bool RoomShown() override = 0;
    virtual std::optional<CHoverItem> ItemUnderCursor(int32_t x, int32_t y,
                                                      const void* pExclude) = 0;
    // The scene set its own cursor.
    virtual bool SceneSetsCursor() = 0;
    virtual bool Visiting() = 0;
    virtual uint32_t HostRights() = 0;
    virtual uint32_t CurrentSpaceFlags() = 0;
    virtual bool GameMode() = 0;
    virtual bool RefreshIPWanted() = 0;
    virtual void ForgetLocalAddress() = 0;
    virtual uint32_t MarginColour() = 0;
    virtual bool ScreenOn() = 0;
    virtual CViewDebugFacts DebugFacts() = 0;
    // The own actor's label, then each puppet's, into the frame image.
    virtual void PaintLabels(CTexDrawState& dc, const CTexPixels& image) = 0;
    virtual void Trace(const char* pszLine) = 0;
};

class CTessarandView {
public:
    CTessarandView(IViewWindow& window, IViewServices& services);
    ~CTessarandView();
    CTessarandView(const CTessarandView&) = delete;
    CTessarandView& operator=(const CTessarandView&) = delete;

    // The one view, null while there is none.
    static CTessarandView* Get();
    IViewWindow& Window() { return m_window; }

    // ---- size and projection ----
    void OnSize(int32_t cx, int32_t cy);
    void UpdateProjection(double dFactor = 0.0);
    void SetProjectionFrustum(const std::array<double, 6>& frustum, bool bScale);
    bool SetFixedMode(bool bOn, bool bSave);
    bool SetFixedSize(int32_t nWidth);
    bool FixedMode() const { return m_bFixed; }
    // Paint suppression: while on, size changes paint nothing (the main view's switch).
    bool NoPaint() const { return m_bNoPaint; }
    void SetNoPaint(bool bOn) { m_bNoPaint = bOn; }
    int32_t FixedWidth() const { return m_nFixedWidth; }
    // The fixed size forgotten: the next fixed mode takes the stored or the screen's size.
    void ResetFixedSize() { m_nFixedWidth = m_nFixedHeight = -1; }
    int32_t FixedHeight() const { return m_nFixedHeight; }
    // The scroll bars of fixed-size mode for the client size.
    void SFSS(int32_t cx, int32_t cy);
    void OnScroll(bool bHorizontal, EScrollCode code);
    const CScrollAxis& ScrollAxis(bool bHorizontal) const {
        return bHorizontal ? m_hScroll : m_vScroll;
    }
    // The screen's size, for the first fixed size.
    void SetScreenWidth(int32_t n) { m_nScreenWidth = n; }

    // ---- timers and idle work ----
    void OnTimer(int64_t nId);
    CMasterTick& MasterTick() { return m_tick; }
    uint32_t TickInterval() const { return m_nTickInterval; }
    void SetTickInterval(uint32_t n) { m_nTickInterval = n; }
    void OnIdle();
    void UpdateHover();
    // In stage mode the stage cursor (in game mode the game-mode one) and true; else false.
    bool SetStageCursor(bool bStageMode);
    // The drag state the mouse handlers keep: the thing dragged (null: none) and its number.
    void SetDragged(const void* pThing, int32_t nNumber) {
        m_pDragged = pThing;
        m_nDraggedNumber = nNumber;
    }

    // ---- painting ----
    void PaintView(bool bFromPaint);
    void BlitViewRect(const CViewRect& rect);
    void SetViewMessage(const std::string* pText, int32_t nColour);
    void PaintViewMessage();
    void PaintNames();
    bool MessageShown() const { return m_bMessageShown; }
    const std::string& MessageText() const { return m_strMessage; }
    const CViewRect& MessageRect() const { return m_messageRect; }
    int SetMessageFont(const std::string& strText);
    int SetNamesFont(const std::string& strText);
    // The frame image's next file "%sSCENE%04d.BMP" while recording is on.
    void SaveFrameBitmap();
    bool m_bDebugReadout = false;
    bool m_bShowNames = false;
    // The 32-bit image of the frame that the window shows and the overlays are drawn into.
    const CTexPixels& Image() const { return m_image; }
    // Where the image's origin lies in the window (negative when the frame is cropped).
    CUIPoint ImageOrigin() const { return {m_nViewX, m_nViewY}; }
    // The plug-in's projection read at the view's start.
    std::array<float, 4> m_afPluginProjection{};

    // ---- movement, turns and zoom (ViewMove.cpp); all take the key time in ms ----
    void StepForward(uint32_t nTime);
    void StepBackward(uint32_t nTime);
    // To the right of the facing direction, else to the left.
    void SideStep(uint32_t nTime, bool bRight);
    // The angle 0 turns by the default step.
    void TurnLeft(uint32_t nTime, float fAngle = 0.0f);
    void TurnRight(uint32_t nTime, float fAngle = 0.0f);
    void TurnAround(uint32_t nTime);
    // One zoom step out (true) or in.
    void Zoom(bool bOut);
    // The follow camera's zoom value applied to the projection.
    void ApplyFollowZoom();
    // The Shift flag the Shift key sets and clears; the movement runs fast while it is set.
    bool m_bShift = false;
    // The turn step of one press (radians).
    float m_fTurnStep = 0.17453292f;

    // ---- the keyboard (ViewKeys.cpp): virtual keys and the key data of the messages ----
    void OnKeyDown(uint32_t nKey, uint32_t nRepeat, uint32_t nFlags);
    void OnKeyUp(uint32_t nKey, uint32_t nRepeat, uint32_t nFlags);
    // False: the character goes to the default handling.
    bool OnChar(uint32_t nChar, uint32_t nRepeat, uint32_t nFlags);
    // A key message before the window handles it: with Settings "AltShortcuts" "1" a system
    // key-down goes to HandleAltKey first; true when it was handled and goes no further.
    bool PreTranslateMessage(bool bSysKeyDown, uint32_t nKey, uint32_t nFlags);
    // A system key-down: 1 when the view used it, else 0.
    int HandleAltKey(uint32_t nKey, uint32_t nFlags);
    // F1..F12: the "__FKeyHook" routine's answer, else 0.
    int OnFunctionKey(int32_t nKey);
    // The self-action table of Alt+letter from the settings.
    void LoadSelfActionAccel();
    const std::array<uint16_t, 26>& SelfActions() const { return m_anSelfActions; }
    // The key handlers' services; null puts the running program's back.
    void SetKeyServices(IViewKeyServices* pServices) { m_pKeys = pServices; }

private:
    // The back buffer's rectangle (frame coordinates) converted into the image.
    void ConvertRect(int32_t l, int32_t t, int32_t r, int32_t b);
    void PaintDebugReadout();
    // The message line into the image.
    void DrawMessage();
    void SetCursor(EViewCursor cursor);
    void CloseTip();
    void ResetHover();
    EViewCursor RestCursor(const CHoverItem& item);
    // Ctrl held now (the view asks the keyboard).
    bool CtrlHeld();
    IViewKeyServices& Keys();
    void EscapeKey();
    void CameraKey(bool bPrevious, bool bJump);
    void FollowCameraKey(uint32_t nKey);
    void F2Key();
    // A hook's answer read as a boolean: true only for TRUE; another type is reported.
    bool HookTrue(std::optional<CPoly> result);
    std::unique_ptr<IViewKeyServices> m_pOwnKeys;
    IViewKeyServices* m_pKeys = nullptr;
    std::array<uint16_t, 26> m_anSelfActions{};

    IViewWindow& m_window;
    IViewServices& m_services;

    // Fixed-size mode.
    bool m_bFixed = false;
    int32_t m_nFixedWidth = -1;
    int32_t m_nFixedHeight = -1;
    bool m_bInSFSS = false;
    bool m_bNoPaint = false;
    CScrollAxis m_hScroll, m_vScroll;
    int32_t m_nScreenWidth = 1024;

    CMasterTick m_tick;
    uint32_t m_nTickInterval = 40;

    // Hover.
    bool m_bTipShown = false;
    uint32_t m_nHoverStart = 0;
    std::optional<CHoverItem> m_hover;
    const void* m_pDragged = nullptr;
    int32_t m_nDraggedNumber = -1;

    // Painting.
    std::vector<uint8_t> m_imageBits;
    CTexPixels m_image;
    int32_t m_nViewX = 0;
    int32_t m_nViewY = 0;
    bool m_bMessageShown = false;
    std::string m_strMessage;
    int32_t m_nMessageColour = kMessageColourSystem;
    CViewRect m_messageRect;
    std::shared_ptr<CGdiObject> m_pMessageFont;
    std::shared_ptr<CGdiObject> m_pNamesFont;
};

// Writes a 16-bit frame as a bitmap file: the 66-byte header (BI_BITFIELDS with the 5-6-5
// masks) and the bytes as they are. False when the file cannot be made.
bool WriteFrameBitmap(const std::string& strPath, const uint8_t* pBits, int32_t nWidth,
                      int32_t nHeight);
// The text broken at spaces into lines no wider than nWidth in the font ("\n" between them);
// a word wider than the line stands on its own.
std::string WrapText(const CGdiObject* pFont, const std::string& strText, int32_t nWidth);
