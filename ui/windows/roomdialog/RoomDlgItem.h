#pragma once

// The base of the items of a script-built room dialog. The kinds derive from it; the dialog
// calls the operations below, whose base forms do nothing.
#include <array>
#include <cstdint>
#include <string>

#include "base/ports/RoomDlgRecords.h"

class CRoomDialog;

// The dialog's 16-bit 5-6-5 background picture as an item draws into it: bottom-up rows of
// m_nStride bytes.
struct CRoomDlgPicture {
    uint8_t* m_pBits = nullptr;
    int32_t m_nStride = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
};

class CRoomDlgItem {
public:
    // The rectangle is left, top, right, bottom in client pixels.
    explicit CRoomDlgItem(const std::array<int32_t, 4>& rect, std::string strCaption = {});
    CRoomDlgItem(const CRoomDlgItem&) = delete;
    CRoomDlgItem& operator=(const CRoomDlgItem&) = delete;
    virtual ~CRoomDlgItem();

    // Remembers the dialog; items with a child control make it here. 1 for success.
    virtual int Attach(CRoomDialog& dialog);
    // Draws into the dialog's background picture; 1.
    virtual int Paint(const CRoomDlgPicture& picture);
    // A command or notification code of the item's control, a scroll position, or the text
    // input's 1 (Enter or Tab), 2 (a filtered key) and 3 (Shift+Tab).
    virtual void OnControl(intptr_t nCode);
    virtual void OnButtonDown(uint32_t nFlags, int32_t x, int32_t y);
    virtual void OnButtonUp(uint32_t nFlags, int32_t x, int32_t y);
    virtual void OnMouseMove(uint32_t nFlags, int32_t x, int32_t y);
    // Two operations that nothing calls, kept so the kinds line up with the table's slots.
    virtual void OnUnused1(uint32_t nFlags, int32_t x, int32_t y);
    virtual void OnUnused2(uint32_t nFlags, int32_t x, int32_t y);
    virtual int OnMouseLeave(uintptr_t wParam, intptr_t lParam);
    virtual int OnMouseHover(uintptr_t wParam, intptr_t lParam);
    virtual void TakeFocus();
    // Applies a change request (a text, a figure or a slider value); non-zero: redraw.
    virtual int Change(const CRoomDlgRequest& request);
    // The window id of its child control; 0 without one.
    virtual uint32_t GetControl();
    virtual void AddEntry(const std::string& strText);
    // After every paint of the dialog, so that child controls draw over the picture.
    virtual void Refresh();

    // What scripts did on the item's control directly: a new text shown (DlgSay) and the list
    // operations; -1 for an item without a list control.
    virtual void Say(const std::string& strText);
    virtual int32_t ListControl(CRoomDlgRequest& request);

    bool Contains(int32_t x, int32_t y) const;

    std::array<int32_t, 4> m_rect;
    CRoomDialog* m_pDialog = nullptr;
    std::string m_strCaption;
    int32_t m_nControlId = 0;
    std::string m_strHelp;
    // Recorded by DlgSetItemConfirm and used by nothing else: a copy, not the script's text.
    std::string m_strConfirm;
    int32_t m_nIndex = -1;
};
