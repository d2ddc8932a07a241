#pragma once

// The waiting windows of the waiting-window process: the busy window and the entry-wait dialog,
// each driven by the messages of WaitPipe.h (Handle answers them), and the small progress
// dialog of the client's main thread.
#include <wx/frame.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/busy/SmallProgress.h"
#include "app/busy/WaitPipe.h"
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"
#include "ui/toolkit/dialogs/PinField.h"

class CSkinButton;

// A topmost popup of 320 × 160 with the text, the pin field, the hint lines and the button.
class CBusyWnd : public wxFrame {
public:
    CBusyWnd();
    ~CBusyWnd() override;

    // The answer to one message of the busy window's table.
    int32_t Handle(const CWaitMsg& msg);

    uint32_t Flags() const { return m_nFlags; }
    const std::string& Text() const { return m_strText; }
    // The text painted: the current one, or the default text while it is empty.
    const std::string& ShownText() const { return m_strText.empty() ? m_strDefault : m_strText; }
    int32_t Steps() const { return m_nSteps; }
    CSkinButton* Button() const { return m_pButton; }
    const CPinField& Pins() const { return m_pins; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnTimer(wxTimerEvent& event);
    void RepaintNow();

    uint32_t m_nFlags = 0;
    std::string m_strDefault;
    std::string m_strText;
    std::string m_strHint1;
    std::string m_strHint2;
    CPinField m_pins;
    wxTimer m_timer;
    CSkinButton* m_pButton = nullptr;
    int32_t m_nSteps = 0;
};

// The skinned dialog of template 483 with the host's text in control 1221 and the pin picture
// "NETGET". Enter, Esc, any typed character and the close box cancel: the sink hears of it and
// the dialog stays until it is hidden.
class CEntryWaitWnd : public CveltoDialog {
public:
    static constexpr uint32_t kTemplate = 483;
    static constexpr int kTextId = 1221;

    explicit CEntryWaitWnd(std::function<void(EEntryCancel)> fnCancel);
    // Made hidden, its picture running; false when the template does not load.
    bool CreateHidden();

    int32_t Handle(const CWaitMsg& msg);
    const std::string& Text() const { return m_strText; }

protected:
    bool TryBefore(wxEvent& event) override;

private:
    std::function<void(EEntryCancel)> m_fnCancel;
    std::string m_strText;
};

// The small progress dialog's window (template 175), modeless.
class CSmallProgressDlg : public CveltoDialog {
public:
    static constexpr int kBarRange = 100;

    CSmallProgressDlg(const std::string& strCaption, wxWindow* pParent);
    bool OnInitDialog() override;
    // The caption's control and the bar's position; -1 without the bar.
    std::string CaptionText() const;
    int32_t Pos() const;

private:
    std::string m_strCaption;
};
// The maker installed by the windowed start: the dialog owned by the main frame's window,
// destroyed when its object goes.
std::unique_ptr<ISmallProgressWindow> MakeSmallProgressDlg(const std::string& strCaption);
// The open small progress dialog's window, or null (tests).
CSmallProgressDlg* OpenSmallProgressWnd();
