/*
 * Puts the sprite manager into a modal window and registers that window as the runner at static
 * initialisation. Each button or list handler first copies the controls into the manager's
 * members, lets the manager act, then refills the list where names may have changed and asks for a
 * repaint. The repaint copies the controls again and draws what Preview answers, so the list must
 * already show the right selection by then. g_pRunning names the window of the current run, for
 * the file dialog's parent and for callers outside.
 */
#include "ui/windows/sprites/SpriteManager_ui.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/frame/MainFrame_ui.h"
#include "base/image/ImageConv.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"
#include "spaces/Agency.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/text/TextWrap_ui.h"

namespace {

// Set by the constructor and cleared when the run ends; it does not own the window.
CGraResPage3* g_pRunning = nullptr;
// Replaces the platform's file dialog while it is set; OnImport falls back to ChooseBitmapFile
// when it is empty.
SpriteFileChooser g_fnChooseFile;

// The platform's file-open dialog in the folder (a program path): the chosen file's program
// path, none after Cancel.
std::optional<std::string> ChooseBitmapFile(const std::string& strFolder) {
    wxWindow* pParent = g_pRunning ? static_cast<wxWindow*>(g_pRunning) : nullptr;
    // The filter's texts end in "||" as the class library takes them; the toolkit's end in one.
    std::string strFilter = kSpriteImportFilter;
    while (strFilter.ends_with('|')) strFilter.pop_back();
    wxFileDialog dlg(pParent, wxFileSelectorPromptStr,
                     wxString::FromUTF8(platform::HostPath(strFolder).string()), wxString(),
                     wxString::FromUTF8(platform::AnsiToUtf8(strFilter)),
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    std::string strPath = dlg.GetPath().utf8_string();
    // The default extension, when the name typed has none and the file is there with it.
    if (wxFileName(dlg.GetPath()).GetExt().empty() &&
        wxFileName::FileExists(dlg.GetPath() + "." + kSpriteImportExt))
        strPath += std::string(".") + kSpriteImportExt;
    return platform::Utf8ToAnsi(strPath);
}

// A missing control, an empty edit or text without a leading number counts as 0; "12ab" counts as
// 12.
uint32_t EditNumber(wxWindow* pWnd) {
    auto* pEdit = dynamic_cast<wxTextCtrl*>(pWnd);
    return pEdit ? uint32_t(std::strtoul(pEdit->GetValue().utf8_string().c_str(), nullptr, 10)) : 0;
}

// The frame as a picture of the program palette (rows bottom-up in the frame).
wxImage FrameImage(const CSpritePreview& preview) {
    // The memory is left uncleared because the loops write every pixel.
    wxImage image(preview.m_nWidth, preview.m_nHeight, false);
    unsigned char* pRgb = image.GetData();
    // Source rows are padded to a multiple of 4 bytes: a width of 5 gives (5 + 3) & ~3 = 8.
    const size_t nRow = (size_t(preview.m_nWidth) + 3) & ~size_t(3);
    for (int32_t y = 0; y < preview.m_nHeight; ++y) {
        // The image wants its top row first and the frame stores it last, so with a height of 10
        // row 0 is read from row 9.
        const uint8_t* pSrc = preview.m_pIndices + size_t(preview.m_nHeight - 1 - y) * nRow;
        for (int32_t x = 0; x < preview.m_nWidth; ++x) {
            const CPaletteTriple& c = ProgramPalette[pSrc[x]];
            unsigned char* q = pRgb + (size_t(y) * size_t(preview.m_nWidth) + size_t(x)) * 3;
            // The palette triple holds blue first and the image wants red first, hence the swapped
            // ends.
            q[0] = c[2];
            q[1] = c[1];
            q[2] = c[0];
        }
    }
    return image;
}

bool RunSpriteManagerDialog() {
    // The main frame is the parent; without one, the application's top window serves.
    wxWindow* pParent = CMainFrameWnd::Get();
    if (!pParent && wxTheApp) pParent = wxTheApp->GetTopWindow();
    auto* pDlg = new CGraResPage3(pParent, TheAgency());
    const int nResult = pDlg->ShowModal();
    // The window goes at the next idle time; the run is over now.
    g_pRunning = nullptr;
    pDlg->Destroy();
    return nResult == wxID_OK;
}

// The comma expression exists for its side effect: the runner is installed while statics are
// initialised, before anyone can call RunSpriteManager from main.
[[maybe_unused]] const bool g_bRegistered = (SetSpriteManagerRunner(&RunSpriteManagerDialog), true);

}  // namespace

CGraResPage3::CGraResPage3(wxWindow* pParent, CAgency* pAgency)
    : CveltoDialog(kTplSpriteManager, pParent), m_manager(pAgency) {
    Skin().m_strCaption = kSpriteManagerCaption;
    g_pRunning = this;
}

CGraResPage3::~CGraResPage3() {
    // The test protects a later window: a delayed destructor must not clear a pointer that a newer
    // run has set.
    if (g_pRunning == this) g_pRunning = nullptr;
}

// Null when the template has no such control or it is not a list box; the callers check for it.
wxListBox* CGraResPage3::List() const {
    return dynamic_cast<wxListBox*>(Client()->FindWindow(kSprList));
}

wxWindow* CGraResPage3::PreviewWindow() const { return Client()->FindWindow(kSprPreview); }

CPictureRect CGraResPage3::PreviewRect() const {
    wxWindow* pPreview = PreviewWindow();
    if (!pPreview) return {};
    const wxSize size = pPreview->GetClientSize();
    // Leaves a one-pixel margin: a 200 by 100 client area gives {1, 1, 199, 99}. The lower bound
    // of 1 keeps a tiny window from giving a negative size.
    return {1, 1, std::max(1, size.x - 1), std::max(1, size.y - 1)};
}

bool CGraResPage3::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    wxWindow* pClient = Client();
    // Init has to come before FillList, which shows the names it reads.
    m_manager.Init();
    FillList();
    if (wxWindow* pPreview = PreviewWindow()) {
        // The buffered paint DC needs this style, as the handler paints the whole background
        // itself.
        pPreview->SetBackgroundStyle(wxBG_STYLE_PAINT);
        pPreview->Bind(wxEVT_PAINT, &CGraResPage3::OnPreviewPaint, this);
    }
    // The spin buttons step their edits; the edits start at 0.
    for (auto [nSpin, nEdit] : {std::pair{kSprFirstSpin, kSprFirst}, std::pair{kSprSecondSpin, kSprSecond}}) {
        auto* pEdit = dynamic_cast<wxTextCtrl*>(pClient->FindWindow(nEdit));
        // ChangeValue sends no text event, so setting the start value asks for no repaint.
        if (pEdit) pEdit->ChangeValue("0");
        if (auto* pSpin = dynamic_cast<wxSpinButton*>(pClient->FindWindow(nSpin))) {
            pSpin->SetRange(0, 0x7FFF);
            pSpin->SetValue(0);
            // SetValue does send a text event, and through the handler bound below a spin step
            // redraws the preview.
            pSpin->Bind(wxEVT_SPIN, [pEdit](wxSpinEvent& event) {
                if (pEdit) pEdit->SetValue(wxString::Format("%d", event.GetPosition()));
            });
        }
        if (pEdit) pEdit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { RedrawPreview(); });
    }
    if (wxListBox* pList = List())
        pList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelChange(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnImport(); }, kSprImport);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, kSprDelete);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPackage(); }, kSprPackage);
    ApplyStyleToControls();
    // Set last: until now a paint must not copy the controls, whose edits may not hold their start
    // values yet.
    m_bReady = true;
    return true;
}

// Entries are appended in the order of Names, so a list index is also an index into that vector;
// ControlsToMembers relies on it. SetSelection sends no event, so refilling loads no set.
void CGraResPage3::FillList() {
    wxListBox* pList = List();
    if (!pList) return;
    pList->Clear();
    for (const std::string& strName : m_manager.Names()) pList->Append(SkinWxText(strName));
    const auto& names = m_manager.Names();
    auto it = std::find(names.begin(), names.end(), m_manager.m_strSelected);
    if (it != names.end()) pList->SetSelection(int(it - names.begin()));
}

void CGraResPage3::ControlsToMembers() {
    wxWindow* pClient = Client();
    m_manager.m_nFirst = EditNumber(pClient->FindWindow(kSprFirst));
    m_manager.m_nSecond = EditNumber(pClient->FindWindow(kSprSecond));
    wxListBox* pList = List();
    const int nSel = pList ? pList->GetSelection() : wxNOT_FOUND;
    // Without a selection m_strSelected keeps its value. The size check covers a list that holds
    // more entries than Names at the moment.
    if (nSel != wxNOT_FOUND && size_t(nSel) < m_manager.Names().size())
        m_manager.m_strSelected = m_manager.Names()[size_t(nSel)];
}

// Choosing an entry from code raises no list event, so the handler is called directly.
void CGraResPage3::SelectEntry(int nEntry) {
    if (wxListBox* pList = List()) pList->SetSelection(nEntry);
    OnSelChange();
}

// The members are updated first because Show takes the name from them.
void CGraResPage3::OnSelChange() {
    ControlsToMembers();
    m_manager.Show(m_manager.m_strSelected);
    RedrawPreview();
}

void CGraResPage3::OnImport() {
    ControlsToMembers();
    if (!m_manager.ImportBitmap(g_fnChooseFile ? g_fnChooseFile : SpriteFileChooser(&ChooseBitmapFile)))
        return;
    // The list is refilled before the repaint, since painting reads the selection back into
    // m_strSelected and would otherwise restore the old name.
    FillList();
    RedrawPreview();
}

// After a build that found its entry, Show has set m_strSelected, and FillList marks that name in
// the list.
void CGraResPage3::OnPackage() {
    ControlsToMembers();
    if (!m_manager.BuildFromFolder()) return;
    FillList();
    RedrawPreview();
}

void CGraResPage3::OnDelete() {
    ControlsToMembers();
    if (!m_manager.DeleteSelected()) return;
    // The deleted name is gone from Names, so normally no entry ends up selected.
    FillList();
    RedrawPreview();
}

void CGraResPage3::RedrawPreview() {
    // No background erase is asked for; the paint handler clears everything, which avoids flicker.
    if (wxWindow* pPreview = PreviewWindow()) pPreview->Refresh(false);
}

void CGraResPage3::OnPreviewPaint(wxPaintEvent&) {
    wxWindow* pPreview = PreviewWindow();
    wxAutoBufferedPaintDC dc(pPreview);
    // Reading the edits here lets a text change take effect through a repaint alone.
    if (m_bReady) ControlsToMembers();
    const CPictureRect rc = PreviewRect();
    const wxRect rcPreview(rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const CSpritePreview preview = m_manager.Preview(rc);
    if (preview.m_kind == CSpritePreview::EKind::Frame) {
        const int nWidth = preview.m_rcDraw.nRight - preview.m_rcDraw.nLeft;
        const int nHeight = preview.m_rcDraw.nBottom - preview.m_rcDraw.nTop;
        // Scaling needs a positive size, and a very narrow frame or a tiny preview can round a
        // side down to 0.
        if (nWidth > 0 && nHeight > 0) {
            const wxImage image = FrameImage(preview).Scale(nWidth, nHeight, wxIMAGE_QUALITY_NORMAL);
            dc.DrawBitmap(wxBitmap(image), preview.m_rcDraw.nLeft, preview.m_rcDraw.nTop);
        }
    } else if (preview.m_kind == CSpritePreview::EKind::Message) {
        // Pure red on the black, centred and broken into lines that fit.
        dc.SetTextForeground(wxColour(255, 0, 0));
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetFont(pPreview->GetFont());
        const std::vector<wxString> lines =
            WrapText(dc, SkinWxText(preview.m_strMessage), std::max(1, rcPreview.width - 8));
        const int nLine = dc.GetCharHeight();
        // Centres the block of lines: for a height of 98 and three lines of 16 the first starts
        // (98 - 48) / 2 = 25 below the top.
        int y = rcPreview.y + (rcPreview.height - nLine * int(lines.size())) / 2;
        for (const wxString& line : lines) {
            dc.DrawLabel(line, wxRect(rcPreview.x, y, rcPreview.width, nLine), wxALIGN_CENTER);
            y += nLine;
        }
    }
}

CGraResPage3* RunningSpriteManager() { return g_pRunning; }

// Gives back the previous chooser; an empty one brings the platform's dialog back.
SpriteFileChooser SetSpriteFileChooser(SpriteFileChooser fnChoose) {
    return std::exchange(g_fnChooseFile, std::move(fnChoose));
}
