#pragma once

// The rooms window: a skinned frame (CRoomsFrame) with one grid child (CRoomsWnd) that paints
// the space cards of HouseWnd.h through a memory image, scrolls by whole cells, routes clicks and
// the visitor menu, and shows the hover tooltip when the idle step asks. One frame at most.
#include <wx/window.h>

#include <cstdint>

#include "spaces/HouseWnd.h"
#include "ui/toolkit/skin/SkinFrame_ui.h"

class CToolTipWnd;

class CRoomsWnd : public wxWindow {
public:
    explicit CRoomsWnd(wxWindow* pParent);
    ~CRoomsWnd() override;

    // Totals, clamps, bars and ranges after a size change or a reload.
    void RecalcLayout();
    // The entry and hot spot at a client point.
    CRoomHit HitTest(const wxPoint& pt) const {
        return RoomsHitTest(pt.x, pt.y, m_nScrollX, m_nScrollY);
    }
    // One idle pass of the hover tooltip at nNow milliseconds.
    void HoverStep(uint32_t nNow);
    void CloseTooltip();

    int32_t ScrollX() const { return m_nScrollX; }
    int32_t ScrollY() const { return m_nScrollY; }
    CToolTipWnd* Tooltip() const { return m_pTip; }
    // What a scroll-bar request does (the platform's scroll codes).
    void ScrollBy(int nOrient, int nCode, int32_t nThumb);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnButtonUp(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void PaintCard(wxDC& dc, RoomsWndEntry& entry, int32_t x, int32_t y);
    void PaintLegend(wxDC& dc, int32_t x, int32_t y);

    int32_t m_nScrollX = 0;
    int32_t m_nScrollY = 0;
    int32_t m_nVisCols = 1;
    int32_t m_nVisRows = 1;
    int32_t m_nRangeX = 0;
    int32_t m_nRangeY = 0;
    CRoomsHover m_hover;
    CToolTipWnd* m_pTip = nullptr;
    int32_t m_nMenuLine = -1;
};

class CRoomsFrame : public CveltoFrameWnd {
public:
    CRoomsFrame(wxWindow* pOwner, const std::string& strCaption);
    ~CRoomsFrame() override;

    CRoomsWnd* Grid() const { return m_pGrid; }
    // The refresh entry point and the lookup of other parts (HouseWnd.h's, which display-free
    // callers use directly).
    static void UpdateEntries(int32_t nFlags, const platform::GUID* pGuid) {
        UpdateRoomsEntries(nFlags, pGuid);
    }
    static RoomsWndEntry* FindEntry(const platform::GUID& guid) { return FindRoomsEntry(guid); }
    // The window has no maximised state: the skin's maximise button does nothing.
    void Maximize(bool bMaximize = true) override;
    void EnablePlacementSaving() { m_bSavePlacement = true; }

private:
    void OnMoveOrSize(wxEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnClientSize(wxSizeEvent& event);

    CRoomsWnd* m_pGrid = nullptr;
    bool m_bSavePlacement = false;
};

// The frame, or null while none is open.
CRoomsFrame* RoomsFrame();
// Opens the frame with the user's spaces; none without an active user (or one is open already:
// that one is answered).
CRoomsFrame* CreateRoomsWindow();

// The house tool window as the shell's tool-window members reach it.
bool RoomsToolWndIsOpen();
void RoomsToolWndOpenClose(bool bOpen);
void RoomsToolWndActivate();
// The application's idle processing: the hover step while the frame is the foreground window,
// else the tooltip closed.
void RoomsIdle(bool bFrameForeground);
void RoomsCloseTooltip();

// The windowed start of the rooms window and its end (the frame destroyed).
void RoomsUIInit();
void RoomsUIExit();
