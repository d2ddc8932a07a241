#pragma once

// The window of a script-built room dialog: a skinned popup owned by the main frame whose
// client area shows the dialog's 16-bit picture and hosts its items' controls.
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "ui/windows/roomdialog/RoomDialog.h"

class CSkinChildWnd;
class CToolTipWnd;

class CRoomDialogWnd : public wxFrame, public IRoomDlgWindow {
public:
    explicit CRoomDialogWnd(CRoomDialog& dialog);
    ~CRoomDialogWnd() override;

    // Made owned by pOwner with the spec's client size, centred over the owner without a
    // position; false when the window cannot be made.
    bool CreateFor(wxWindow* pOwner, const CRoomDlgWindowSpec& spec);

    std::array<int32_t, 4> ScreenRect() override;
    std::array<int32_t, 2> ClientToScreen(int32_t x, int32_t y) override;
    void Redraw(bool bAll) override;
    void EnableWindow(bool bOn) override;
    void RunModalLoop() override;
    void EndModalLoop() override;
    void ShowHelp(const std::string& strText, int32_t x, int32_t y) override;
    void CloseHelp() override;
    void DestroyWindow() override;
    wxWindow* ControlParent() override;

    wxWindow* Canvas() const { return m_pCanvas; }
    CRoomDialog* Dialog() const { return m_pDialog; }
    bool InModalLoop() const { return m_pLoop != nullptr; }

private:
    void OnPaint();
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event, CRoomDialog::EKey kind);
    void OnChildCommand(wxCommandEvent& event, intptr_t nCode);
    void OnThumbTrack(wxScrollEvent& event);

    CRoomDialog* m_pDialog;
    CSkinChildWnd* m_pSkin = nullptr;
    wxWindow* m_pCanvas = nullptr;
    CToolTipWnd* m_pHelp = nullptr;
    wxGUIEventLoop* m_pLoop = nullptr;
    wxTimer m_hoverTimer;
    wxPoint m_lastMove;
};
