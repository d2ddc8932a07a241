#pragma once

// One script-built room dialog: its items, its 16-bit background picture, the run and the
// routing of mouse, keys and control events to its items. The window that shows it is made by
// the window library (RoomDialog_ui.cpp) behind IRoomDlgWindow, so the rules here run without a
// display.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "base/ports/RoomDlgRecords.h"
#include "ui/windows/roomdialog/RoomDlgItem.h"

class wxWindow;
class CRoomDialog;

// The dialog's window as the dialog drives it. It tells the dialog when it goes
// (CRoomDialog::OnWindowGone).
class IRoomDlgWindow {
public:
    virtual ~IRoomDlgWindow() = default;
    // The screen rectangle: x, y, width, height.
    virtual std::array<int32_t, 4> ScreenRect() = 0;
    // Client point to screen.
    virtual std::array<int32_t, 2> ClientToScreen(int32_t x, int32_t y) = 0;
    // Repaints now: the client area, or with bAll the frame and every child too.
    virtual void Redraw(bool bAll) = 0;
    virtual void EnableWindow(bool bOn) = 0;
    // The nested modal loop: returns once EndModalLoop was called.
    virtual void RunModalLoop() = 0;
    virtual void EndModalLoop() = 0;
    // The help popup at a screen point; Close takes it away.
    virtual void ShowHelp(const std::string& strText, int32_t x, int32_t y) = 0;
    virtual void CloseHelp() = 0;
    // The window goes; it calls OnWindowGone no more.
    virtual void DestroyWindow() = 0;
    // The parent of the items' child controls; null without a display.
    virtual wxWindow* ControlParent() = 0;
};

// Where a dialog's window opens: without a position it is centred over the main frame.
struct CRoomDlgWindowSpec {
    std::optional<std::array<int32_t, 2>> m_position;
    int32_t m_nWidth = 0;  // client size
    int32_t m_nHeight = 0;
    std::string m_strCaption;
};

// ---- the background picture ----

// The program palette's colour of the index as a 5-6-5 pixel; black outside the palette.
uint16_t RoomDlgPaletteColour(int32_t nIndex);
// A 16-bit (5-6-5) or 8-bit (program palette) bottom-up picture to copy or tile.
struct CRoomDlgSource {
    const uint8_t* m_pBits = nullptr;
    int32_t m_nStride = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int m_nBits = 16;
};
void FillRoomDlgColour(const CRoomDlgPicture& picture, uint16_t nPixel);
// Copied 1:1 from the source's top-left corner; what it does not cover stays.
void CopyRoomDlgSource(const CRoomDlgPicture& picture, const CRoomDlgSource& source);
// Tiled from the top-left corner with the source's size.
void TileRoomDlgSource(const CRoomDlgPicture& picture, const CRoomDlgSource& source);
// The background's sources: the texture manager's picture of a slot, and the style's tiled
// dialog picture while the style tiles its dialogs. Nothing when there is none.
std::optional<CRoomDlgSource> RoomDlgTextureSource(int32_t nTexture);
std::optional<CRoomDlgSource> RoomDlgStyleTile();

// The program-wide rectangle of the selection lists' bullet: 0, 0, the width and height of the
// style's room-dialog item picture.
std::array<int32_t, 4> RoomDlgBulletRect();
void SetRoomDlgBulletRect(const std::array<int32_t, 4>& rect);

class CRoomDlgManager;

class CRoomDialog {
public:
    CRoomDialog(CRoomDlgManager& manager, CRoomDlgValue owner);
    CRoomDialog(const CRoomDialog&) = delete;
    CRoomDialog& operator=(const CRoomDialog&) = delete;
    // Deletes every item, signals the run event, releases the background texture and takes
    // the window away.
    ~CRoomDialog();

    // Creation's last steps: the window given, the picture made cleared to 0. False when the
    // picture cannot be made (reported; the window goes again).
    bool Create(IRoomDlgWindow* pWindow, int32_t nWidth, int32_t nHeight);

    // Requests 2, 15, 19, 5 and 6.
    int32_t AddItem(std::unique_ptr<CRoomDlgItem> pItem);
    int32_t ReplaceItem(int32_t nIndex, std::unique_ptr<CRoomDlgItem> pItem);
    int32_t ChangeItem(int32_t nIndex, const CRoomDlgRequest& request);
    int SetBackgroundColour(int32_t nPalette);
    int SetBackgroundTexture(int32_t nTexture);
    // Marks the picture stale and repaints.
    void Invalidate();

    CRoomDlgItem* Item(int32_t nIndex) const;
    size_t ItemCount() const { return m_items.size(); }
    // The first item in list order whose rectangle holds the point; -1 for none.
    int32_t ItemAt(int32_t x, int32_t y) const;
    // The text input's Tab and Shift+Tab: the item after (or before) the index takes the focus.
    void FocusNext(int32_t nIndex);
    void FocusPrevious(int32_t nIndex);
    // A control item's id: the dialog's next one, mapped to the item.
    int32_t TakeControlId(CRoomDlgItem& item);
    CRoomDlgItem* ItemOfControl(int32_t nId) const;

    // The picture: rebuilt when stale; then copied by the window and every item refreshed.
    void RebuildBackground();
    // What the window paints: null while there is nothing to show (width 0).
    const DIBHandle* PictureForPaint();
    void AfterPaint();
    CRoomDlgPicture Picture() const;
    bool Stale() const { return m_bStale; }
    int32_t Palette() const { return m_nPalette; }
    int32_t Texture() const { return m_nTexture; }

    // ---- runs ----
    void RunFromThread(const CRoomDlgRequest& request);
    void RunModal(const CRoomDlgRequest& request);
    // Exit items, DlgStop and the close box; the result must already be in the record.
    void EndRun();
    // The close box: the result NIL, the run ended.
    void OnCloseBox();
    bool InModalLoop() const { return m_bModalLoop; }
    // The record scripts hold this dialog by (known from its first request).
    void SetRecord(std::shared_ptr<CRoomDlgRecord> pRecord) { m_pRecord = std::move(pRecord); }
    // Where exit items put the run's result; null before the first request.
    const std::shared_ptr<CRoomDlgRecord>& Record() const { return m_pRecord; }

    // ---- input ----
    void OnLeftDown(uint32_t nFlags, int32_t x, int32_t y);
    void OnLeftUp(uint32_t nFlags, int32_t x, int32_t y);
    void OnMouseMove(uint32_t nFlags, int32_t x, int32_t y);
    void OnMouseLeave();
    void OnMouseHover(int32_t x, int32_t y);
    // Key-downs, key-ups and characters: true when they went to the 3D view.
    enum class EKey { Down, Up, Char };
    bool OnKey(EKey kind, uint32_t nKey, uint32_t nRepeat, uint32_t nFlags);
    bool ForwardsKeys() const { return m_bForwardKeys; }
    void SetKeyForwarding(bool bOn) { m_bForwardKeys = bOn; }
    // A child control's command or notification, a notify record, a thumb-track position: true
    // when a mapped item took it.
    bool OnControl(int32_t nId, intptr_t nCode);
    // Tracking armed by the last move (leave and hover), for the window to arm its own.
    bool HoverArmed() const { return m_bHoverTracking; }

    // The window went (destroyed from outside): the run is released and the manager lets go.
    void OnWindowGone();
    IRoomDlgWindow* Window() const { return m_pWindow; }
    const CRoomDlgValue& Owner() const { return m_owner; }
    int32_t Index() const { return m_nIndex; }
    void SetIndex(int32_t n) { m_nIndex = n; }
    // Request 17: the window's id in the handle table, named to scripts.
    uint32_t WindowHandle() const { return m_nWindowHandle; }
    // The run's event while a script thread waits in it; null otherwise.
    const std::shared_ptr<CRoomDlgEvent>& RunEvent() const { return m_pRunEvent; }
    // The script's handle of the dialog, known from its run (0 before).
    uint32_t ScriptHandle() const { return m_nScriptHandle; }
    int32_t PressedIndex() const { return m_nPressed; }
    int32_t CapturedIndex() const { return m_nCaptured; }
    // Hot spots and figures take the press: they see their release when the pointer leaves.
    void SetCapture(int32_t nIndex) { m_nCaptured = nIndex; }

private:
    bool CallInit(uint32_t nRoutine, uint32_t nHandle);
    void ReleaseTexture();

    CRoomDlgManager& m_manager;
    CRoomDlgValue m_owner;
    std::vector<std::unique_ptr<CRoomDlgItem>> m_items;
    std::shared_ptr<CRoomDlgRecord> m_pRecord;
    std::shared_ptr<CRoomDlgEvent> m_pRunEvent;
    bool m_bModalLoop = false;
    int32_t m_nCaptured = -1;
    bool m_bLeaveTracking = false;
    bool m_bHoverTracking = false;
    int32_t m_nNextControlId = 1000;
    std::map<int32_t, CRoomDlgItem*> m_controls;
    DIBHandle m_picture;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nPalette = 0;
    int32_t m_nTexture = -1;
    bool m_bStale = true;
    int32_t m_nPressed = -1;
    bool m_bForwardKeys = true;
    IRoomDlgWindow* m_pWindow = nullptr;
    int32_t m_nIndex = -1;
    uint32_t m_nWindowHandle = 0;
    uint32_t m_nScriptHandle = 0;
};
