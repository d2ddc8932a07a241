/*
 * Builds a frame with a log view above a text entry bar. Callers hold a shared CLogFrameHandle
 * instead of the window; its pointer is nulled as the window goes, so a handle may outlive its
 * frame. Enter in the bar runs SendLine, which passes the text to LogFrameSendLine and clears the
 * edit on success. OpenLogFrame is registered as an entry-window call during static
 * initialisation.
 */
#include "ui/windows/LogFrame_ui.h"

#include <wx/app.h>

#include <exception>
#include <utility>

#include "app/frame/HistoryEdit_ui.h"
#include "base/errors/LogFile.h"
#include "base/settings/WndPlacement_ui.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/windows/LogFrame.h"
#include "ui/windows/LogView_ui.h"
#include "ui/windows/TextEntry_ui.h"

// What the rooms window and the space manager keep of a frame; the frame clears it as it goes.
class CLogFrameHandle : public ILogFrame {
public:
    explicit CLogFrameHandle(CLogFrame* pFrame) : m_pFrame(pFrame) {}
    bool IsOpen() override { return m_pFrame != nullptr; }
    // Restored unless maximised, and raised.
    void Activate() override {
        if (!m_pFrame) return;
        if (!m_pFrame->IsMaximized()) m_pFrame->Restore();
        m_pFrame->Raise();
    }
    void Close() override {
        // The pointer is cleared before Destroy, so the handle already answers as closed while the
        // window goes, and a second Close does nothing.
        if (CLogFrame* pFrame = std::exchange(m_pFrame, nullptr)) pFrame->Destroy();
    }
    void AddLines(std::string_view text, uint32_t nSpeaker, int32_t nKind) override {
        if (m_pFrame) m_pFrame->AddLines(text, int32_t(nSpeaker), nKind, 0);
    }
    CLogFrame* m_pFrame;
};

CLogFrame::CLogFrame(wxWindow* pOwner, const wxString& title)
    : CveltoFrameWnd(pOwner, wxID_ANY, title, wxPoint(kLogFrameX, kLogFrameY),
                     wxSize(kLogFrameCx, kLogFrameCy)),
      m_pHandle(std::make_shared<CLogFrameHandle>(this)) {
    // The bar is made in two steps. If Create fails the frame lives on without one, and the code
    // below tests m_pBar for null.
    m_pBar = new CTextEntry;
    std::string strError;
    if (!m_pBar->Create(Client(), kTextEntryBarId, &strError)) {
        DebugLogF("F CLogFrame %s\n", strError.c_str());
        m_pBar->Destroy();
        m_pBar = nullptr;
    }
    m_pView = new CLogViewWnd(Client(), false);
    m_pView->SetId(kLogFrameViewId);
    // Not the main view: a new ring of its own and no log file.
    m_pView->ReadSettings(false, true);
    if (m_pBar) {
        m_pBar->SetLogView(m_pView);
        m_pBar->m_fnOk = [this] { SendLine(); };
    }
    Client()->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        LayoutClient();
        event.Skip();
    });
    // Fires for every resize, but SavePlacement writes nothing until KeepPlacement has given a
    // name.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        SavePlacement();
        event.Skip();
    });
    // Closed by the user: the opener's handle answers as closed at once, before the window goes.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // The frame holds its own share of the handle, so the object survives when LogFrameForget
        // resets the entry's share.
        m_pHandle->m_pFrame = nullptr;
        LogFrameForget(m_pHandle.get());
        event.Skip();
    });
    Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
        SavePlacement();
        event.Skip();
    });
    LayoutClient();
}

CLogFrame::~CLogFrame() {
    // Turned off first, so that size or move events during the teardown save nothing.
    m_bSavePlacement = false;
    // Repeats the close handler's work for a frame destroyed without a close event, as through the
    // handle's Close. After a close it changes nothing.
    m_pHandle->m_pFrame = nullptr;
    LogFrameForget(m_pHandle.get());
    // An exception leaving a destructor would end the program, so it is logged and dropped.
    try {
        if (m_pBar) m_pBar->Destroy();
        m_pBar = nullptr;
    } catch (...) {
        DebugLogText("C ~CLogFrame\n");
    }
}

int CLogFrame::AddLines(std::string_view text, int32_t nAtom, int32_t nKind, int32_t nColor) {
    return m_pView ? m_pView->AddLines(text, nAtom, nKind, nColor) : 0;
}

std::shared_ptr<ILogFrame> CLogFrame::Handle() const { return m_pHandle; }

void CLogFrame::KeepPlacement(const std::string& strName) {
    m_bSavePlacement = true;
    m_strPlacement = strName;
}

// Works on a copy of the edit's text. On a 0 or an exception the copy is discarded and the typed
// line stays in the edit, uncut.
int CLogFrame::SendLine() {
    if (!m_pBar || !m_pView) return 0;
    CHistoryEdit* pEdit = m_pBar->Edit();
    std::string strEdit = pEdit->Text();
    int nResult = 0;
    try {
        nResult = LogFrameSendLine(m_pHandle.get(), strEdit, pEdit->History(), *m_pView);
    } catch (const std::exception&) {
        DebugLogText("C CLogFrame::SendLine\n");
        return 0;
    }
    // On success LogFrameSendLine has emptied the copy, so this clears the edit.
    if (nResult) pEdit->SetText(strEdit);
    return nResult;
}

// The bar keeps its fixed height at the bottom and the view takes the rest: with a client height
// of 300 and a bar of 24, the view gets 276 and the bar starts at y = 276. The max keeps the
// values from going negative when the client is shorter than the bar.
void CLogFrame::LayoutClient() {
    const wxSize size = Client()->GetClientSize();
    const int nBar = m_pBar ? TextEntryBarHeight() : 0;
    if (m_pView) m_pView->SetSize(0, 0, size.x, std::max(size.y - nBar, 0));
    if (m_pBar) m_pBar->SetSize(0, std::max(size.y - nBar, 0), size.x, nBar);
}

void CLogFrame::SavePlacement() {
    if (m_bSavePlacement && !m_strPlacement.empty()) SaveWndPlacement(*this, m_strPlacement);
}

// An empty placement name opens the frame at its default place and keeps it from saving. The
// window belongs to wxWidgets, so dropping the returned handle does not close it.
std::shared_ptr<ILogFrame> OpenLogFrame(const std::string& strTitle,
                                        const std::string& strPlacementName) {
    wxWindow* pOwner = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    auto* pFrame = new CLogFrame(pOwner, SkinWxText(strTitle));
    pFrame->KeepPlacement(strPlacementName);
    if (!strPlacementName.empty()) LoadWndPlacement(*pFrame, strPlacementName, true);
    pFrame->Show();
    return pFrame->Handle();
}

// Null for a null handle, for another kind of ILogFrame and for a frame that has gone.
CLogFrame* LogFrameOf(const ILogFrame* pHandle) {
    auto* p = dynamic_cast<const CLogFrameHandle*>(pHandle);
    return p ? p->m_pFrame : nullptr;
}

void InstallEntryWindowCalls() {
    // Starts from the main bar's calls and replaces just one, because the whole set is installed
    // together.
    CEntryWindowCalls calls = MainBarCalls();
    calls.m_fnOpenLogFrame = [](const std::string& strTitle, const std::string& strName) {
        return OpenLogFrame(strTitle, strName);
    };
    SetEntryWindowCalls(std::move(calls));
}

namespace {

// The port's calls for the bars and log frames are in place once this library is linked.
[[maybe_unused]] const bool g_bEntryCalls = (InstallEntryWindowCalls(), true);

}  // namespace
