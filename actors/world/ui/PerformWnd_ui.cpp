/*
 * Shows a performance player on a modal dialog. RunPerformDialog builds the window and runs it,
 * and OnCreated then makes the toolbar and the step timer. Tool clicks and timer ticks go to the
 * player, which answers through the window's view methods: it starts or stops the timer, enables
 * tools, asks before stopping or ends the dialog. After each tick or click EndIfDone checks for
 * such an end, as the player itself does not leave the modal loop.
 */
#include "actors/world/ui/PerformWnd_ui.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <optional>
#include <string>

#include "base/ports/ShellPort.h"
#include "base/text/TextTools.h"
#include "platform/files/ResourcePack.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"

namespace {

constexpr int kToolImages = 5;
constexpr int kToolSize = 16;

// The step timer calls the player directly: the dialog's own timer events belong to its picture.
class CStepTimer : public wxTimer {
public:
    explicit CStepTimer(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void Notify() override { m_fn(); }

private:
    std::function<void()> m_fn;
};

// The five tool images of bitmap 101, side by side; blank ones when the pack lacks it.
std::vector<wxBitmap> ToolImages() {
    std::vector<wxBitmap> images;
    std::optional<std::string> data =
        platform::ResourceDataOrEnglish("BITMAP", std::to_string(kPerformToolbarBitmap));
    wxImage strip;
    if (data) {
        // A second PNG handler must not be registered when another part of the program has already
        // added one.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        wxMemoryInputStream in(data->data(), data->size());
        if (!strip.LoadFile(in, wxBITMAP_TYPE_PNG)) strip = wxImage();
    }
    // A strip 80 pixels wide gives 16 per image. A missing or undecodable strip, or one under five
    // pixels wide, gives 0 and so blank images; the vector holds five entries either way, which
    // OnCreated relies on when it indexes them.
    const int nWidth = strip.IsOk() ? strip.GetWidth() / kToolImages : 0;
    for (int i = 0; i < kToolImages; ++i) {
        if (nWidth > 0)
            images.emplace_back(strip.GetSubImage(wxRect(i * nWidth, 0, nWidth, strip.GetHeight())));
        else
            images.emplace_back(kToolSize, kToolSize);
    }
    return images;
}

std::string Res(int nId) { return LoadResourceString(uint32_t(nId)).value_or(""); }

}  // namespace

bool CPerformDlg::OnInitDialog(IDialogView& view) {
    CModalDlg::OnInitDialog(view);
    if (m_pView) m_player.Open(*m_pView);
    return true;
}

// Cancel does not close the dialog by itself: the player decides and ends it through the view.
void CPerformDlg::OnCancel(IDialogView&) {
    if (m_pView) m_player.OnCancel(*m_pView);
}

CPerformWnd::CPerformWnd(CPerformPlayer& player, wxWindow* pParent)
    : CPerformDlgHolder(player), CModalDlgWnd(m_perform, pParent), m_player(player) {
    // OnInitDialog opens the performance only when this pointer is set, so it is handed over
    // before any run.
    m_perform.SetView(*this);
}

CPerformWnd::~CPerformWnd() {
    // The tick's function captures this window, so no tick may come while it is torn down.
    if (m_pTimer) m_pTimer->Stop();
}

void CPerformWnd::OnCreated() {
    m_pTimer = std::make_unique<CStepTimer>([this] {
        m_player.OnTimer(kPerformStepTimer, *this);
        EndIfDone();
    });
    m_pToolbar = new wxToolBar(Client(), kIdPerformToolbar, wxPoint(5, 2), wxSize(130, 28),
                               wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    const std::vector<wxBitmap> images = ToolImages();
    // A 0 stands for a separator and takes no image, so images are counted apart from the entries:
    // restart is the fourth entry but uses image 2.
    const int tools[] = {kIdPerformPlay, kIdPerformPause, 0, kIdPerformRestart,
                         kIdPerformPrevious, kIdPerformNext};
    int nImage = 0;
    for (int nId : tools) {
        if (nId == 0) {
            m_pToolbar->AddSeparator();
            continue;
        }
        // The tip strings must be numbered in the same order as the tool ids, since the id's
        // distance from play picks the string.
        const wxString tip = wxString::From8BitData(
            Res(kStrPerformFirstTip + (nId - kIdPerformPlay)).c_str());
        m_pToolbar->AddTool(nId, wxEmptyString, images[size_t(nImage++)], tip);
    }
    m_pToolbar->Realize();
    m_pToolbar->Bind(wxEVT_TOOL, [this](wxCommandEvent& event) {
        m_player.OnCommand(event.GetId(), *this);
        EndIfDone();
    });
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        // Skip lets the normal set-up run as well; placing waits until this event is done, because
        // it needs the final size.
        event.Skip();
        CallAfter([this] { Place(); });
    });
}

void CPerformWnd::EndIfDone() {
    // EndModal is valid only during a modal run, hence the second test.
    if (Ended() && IsModal()) EndModal(0);
}

// The skin sizes the window as it shows; the place follows from that size.
void CPerformWnd::Place() {
    std::optional<std::array<int32_t, 4>> frame = ShellPort()->MainFrameRect();
    wxWindow* pParent = GetParent();
    if (!frame || !pParent) return;
    const wxSize client = pParent->GetClientSize();
    const wxSize size = GetSize();
    const auto [x, y] =
        PerformDialogPosition(*frame, client.GetWidth(), client.GetHeight(), size.GetWidth(),
                              size.GetHeight());
    Move(x, y);
}

int CPerformWnd::RunPlayer() {
    // Tested before the run, so a missing template gives its own code instead of an empty dialog.
    if (!platform::ResourceDataOrEnglish("DIALOG", std::to_string(kPerformTemplate)))
        return kPerformNotShown;
    return Run();
}

void CPerformWnd::StartTimer(uint32_t, uint32_t nMs) {
    // One shot: the player has to start the timer again for each step. The cap keeps a huge delay,
    // such as 4000000000, from turning negative as an int.
    if (m_pTimer) m_pTimer->Start(int(std::min<uint32_t>(nMs, INT32_MAX)), wxTIMER_ONE_SHOT);
}

void CPerformWnd::StopTimer(uint32_t) {
    if (m_pTimer) m_pTimer->Stop();
}

bool CPerformWnd::TimerRunning() const { return m_pTimer && m_pTimer->IsRunning(); }

void CPerformWnd::EnableButton(int nId, bool bEnable) {
    if (m_pToolbar) m_pToolbar->EnableTool(nId, bEnable);
}

bool CPerformWnd::AskStop() {
    CInfoDlg question;
    question.m_bQuestion = 1;
    question.m_strText = Res(kStrPerformStopQuestion);
    // Any answer other than OK, closing the question included, means the performance goes on.
    return question.DoModal() == kDlgOK;
}

int RunPerformDialog(CPerformPlayer& player) {
    CPerformWnd wnd(player, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    return wnd.RunPlayer();
}
