#pragma once

// The missing-actor dialog (template 533): no package was found for a visitor's actor. It names
// the template and outfit, offers the page of more actors, and its check box keeps it from
// showing again. Modeless: the main frame opens it and goes on; it deletes itself when closed.
#include <cstdint>
#include <string>

#include "ui/toolkit/dialogs/CveltoDialog_ui.h"

inline constexpr uint32_t kMissingActorTemplate = 533;
inline constexpr int kMissingActorNoWarn = 1189;
inline constexpr int kMissingActorOutfit = 1079;
inline constexpr int kMissingActorTemplateName = 181;
inline constexpr int kMissingActorMore = 1287;

class CMissingActorDlg : public CveltoDialog {
public:
    CMissingActorDlg(const std::string& strTemplate, const std::string& strOutfit,
                     wxWindow* pParent);

    // Creates the dialog and shows it without waiting; null when the template does not load.
    static CMissingActorDlg* Open(const std::string& strTemplate, const std::string& strOutfit,
                                  wxWindow* pParent);

    // The names in controls 181 and 1079, and the warning picture.
    bool OnInitDialog() override;
    using CveltoDialog::OnInitDialog;

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnMore(wxCommandEvent& event);

    std::string m_strTemplate;
    std::string m_strOutfit;
};
