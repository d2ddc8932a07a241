/*
 * Edits the log view's options in two ways. The name, date and time flags are copied into members,
 * and OK reads the boxes back into those members, not into the view. The font and auto-scroll take
 * effect at once, so the constructor keeps their starting values for OnCancel. The view is held by
 * reference and must outlive the dialog.
 */
#include "ui/windows/ChatOptionsDlg_ui.h"

#include <wx/checkbox.h>

#include "base/settings/Registry.h"
#include "base/text/FontText_ui.h"
#include "ui/windows/LogView.h"

CChatOptionsDlg::CChatOptionsDlg(CLogView& view, wxWindow* pParent)
    : CveltoDialog(kDlgChatOptions, pParent),
      m_bShowName(view.m_bShowName),
      m_bShowDate(view.m_bShowDate),
      m_bShowTime(view.m_bShowTime),
      m_view(view),
      m_strFontAtStart(RegGetString("Fonts", "LogWndFont", "")),
      m_bAutoScrollAtStart(view.m_bAutoScroll) {
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFont(); }, kChatOptFont);
    // Flips the flag without reading the box; the two agree because OnInitDialog sets the box from
    // the same flag.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_view.m_bAutoScroll = !m_view.m_bAutoScroll; },
         kChatOptAutoScroll);
    // Closing the window counts as Cancel.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
}

// A missing control, or one that is not a check box, counts as unchecked.
bool CChatOptionsDlg::Checked(int nId) const {
    auto* pBox = dynamic_cast<wxCheckBox*>(FindWindow(nId));
    return pBox && pBox->GetValue();
}

void CChatOptionsDlg::Check(int nId, bool bOn) {
    if (auto* pBox = dynamic_cast<wxCheckBox*>(FindWindow(nId))) pBox->SetValue(bOn);
}

bool CChatOptionsDlg::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    Check(kChatOptShowName, m_bShowName);
    Check(kChatOptShowDate, m_bShowDate);
    Check(kChatOptShowTime, m_bShowTime);
    Check(kChatOptAutoScroll, m_view.m_bAutoScroll);
    return true;
}

void CChatOptionsDlg::OnFont() {
    std::string strChosen = ChooseFontText(RegGetString("Fonts", "LogWndFont", "Arial,12"));
    // An empty answer leaves the registry and the view as they were.
    if (strChosen.empty()) return;
    std::string strFace;
    int32_t nPoints = 0;
    // Splitting the chosen text and joining it again stores it in the log view's own "face,points"
    // form.
    ParseLogFont(strChosen, strFace, nPoints);
    RegPutString("Fonts", "LogWndFont", LogViewFontText(strFace, nPoints));
    // Comes after the registry write, so that the view can pick up the new font text.
    m_view.RefreshFonts(true);
}

void CChatOptionsDlg::OnOK() {
    m_bShowName = Checked(kChatOptShowName);
    m_bShowDate = Checked(kChatOptShowDate);
    m_bShowTime = Checked(kChatOptShowTime);
    // EndModal is valid only while the dialog runs modally; shown otherwise, the dialog just keeps
    // the values read.
    if (IsModal()) EndModal(wxID_OK);
}

void CChatOptionsDlg::OnCancel() {
    // The font and the auto-scroll flag changed at once; Cancel takes both back.
    if (!m_strFontAtStart.empty()) RegPutString("Fonts", "LogWndFont", m_strFontAtStart);
    m_view.RefreshFonts(true);
    m_view.m_bAutoScroll = m_bAutoScrollAtStart;
    if (IsModal()) EndModal(wxID_CANCEL);
}
