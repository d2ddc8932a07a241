/*
 * A modeless warning window that ends its own life. Open allocates it, creates it from its
 * template and shows it, while OnInitDialog fills in the two names the constructor stored. OK and
 * Cancel both destroy the window, but only OK stores the check box's state; the button for more
 * actors leaves the window open.
 */
#include "net/MissingActorDlg_ui.h"

#include <wx/checkbox.h>

#include "actors/world/ActorChoiceDlg.h"
#include "net/download/ActCheck.h"
#include "platform/text/Text1252.h"

namespace {

// The warning picture's place: left of the texts.
constexpr int32_t kPictureLeft = 12;
constexpr int32_t kPictureTop = 12;

}  // namespace

CMissingActorDlg::CMissingActorDlg(const std::string& strTemplate, const std::string& strOutfit,
                                   wxWindow* pParent)
    : CveltoDialog(kMissingActorTemplate, pParent),
      m_strTemplate(strTemplate),
      m_strOutfit(strOutfit) {
    Bind(wxEVT_BUTTON, &CMissingActorDlg::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CMissingActorDlg::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &CMissingActorDlg::OnMore, this, kMissingActorMore);
}

CMissingActorDlg* CMissingActorDlg::Open(const std::string& strTemplate,
                                         const std::string& strOutfit, wxWindow* pParent) {
    // The window owns itself from here on: wx deletes it once it is destroyed.
    auto* pDlg = new CMissingActorDlg(strTemplate, strOutfit, pParent);
    if (!pDlg->Create()) {
        // A window whose creation failed is never shown, so no button could close it; it is
        // destroyed here.
        pDlg->Destroy();
        return nullptr;
    }
    pDlg->Show();
    return pDlg;
}

bool CMissingActorDlg::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    if (wxWindow* pName = FindWindow(kMissingActorTemplateName))
        pName->SetLabel(wxString::FromUTF8(platform::AnsiToUtf8(m_strTemplate)));
    if (wxWindow* pName = FindWindow(kMissingActorOutfit))
        pName->SetLabel(wxString::FromUTF8(platform::AnsiToUtf8(m_strOutfit)));
    StartPicture("WARN", kPictureLeft, kPictureTop, false);
    return true;
}

void CMissingActorDlg::OnOK(wxCommandEvent&) {
    auto* pCheck = dynamic_cast<wxCheckBox*>(FindWindow(kMissingActorNoWarn));
    // The state is stored either way, so an unticked box writes false, as does a box that is not
    // found.
    StoreMissActNoWarn(pCheck && pCheck->GetValue());
    Destroy();
}

void CMissingActorDlg::OnCancel(wxCommandEvent&) { Destroy(); }

void CMissingActorDlg::OnMore(wxCommandEvent&) { OpenMoreActorsURL(); }
