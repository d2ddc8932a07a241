#pragma once

// The transfer monitor window: a skinned frame (CXferMonFrame) with one scrolled view
// (CXferMonView) that draws the own circle, the peers around it with their transfer directions,
// and opens a peer's popup of jobs, each leading to its progress window. One monitor at most;
// while it is open it receives the transfer manager's notices through the main queue.
#include <wx/window.h>

#include <cstdint>

#include "net/XferMon.h"
#include "ui/toolkit/skin/SkinFrame_ui.h"

inline constexpr char kXferMonPlacement[] = "XferMonLayout";
inline constexpr uint32_t kIdsXferMonTitle = 1120;

class CXferMonView : public wxWindow {
public:
    explicit CXferMonView(wxWindow* pParent);

    CXferMonModel& Model() { return m_model; }
    // A job entered a list (the notice's reference becomes the item's, or goes when the monitor
    // shows that job already) or left one.
    void JobAdded(const CXferNotice& notice);
    void JobRemoved(const CXferNotice& notice);
    // Lays the nodes out, sets the bars and redraws at once.
    void Relayout();
    // What a scroll-bar request does (ModalDlg.h's codes).
    void ScrollBy(int nOrient, int nCode, int32_t nThumb);
    // The popup of the node's jobs at a client point; the chosen job's progress window opens.
    void NodeMenu(XferMonNode& node, const wxPoint& ptClient);
    // Brings the item's progress window to the front, or opens one.
    void OpenProgressWindow(XferMonItem& item);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnScroll(wxScrollWinEvent& event);

    CXferMonModel m_model;
};

class CXferMonFrame : public CveltoFrameWnd {
public:
    CXferMonFrame(wxWindow* pOwner, const wxString& title);
    ~CXferMonFrame() override;

    CXferMonView* View() const { return m_pView; }
    // No maximised state: the skin's maximise button does nothing.
    void Maximize(bool bMaximize = true) override;
    void EnablePlacementSaving() { m_bSavePlacement = true; }

private:
    void OnMoveOrSize(wxEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnClientSize(wxSizeEvent& event);

    CXferMonView* m_pView = nullptr;
    bool m_bSavePlacement = false;
};

// Opens the monitor (the open one, if any) at its saved placement.
CXferMonFrame* OpenXferMonitor();
// The open monitor, or null.
CXferMonFrame* XferMonitor();

// The transfer monitor as the shell's tool-window members reach it.
bool XferMonToolWndIsOpen();
void XferMonToolWndOpenClose(bool bOpen);
void XferMonToolWndActivate();
