#pragma once

// The device dialog (template 532): the capture devices in list 114; OK or a double click takes
// the selected name, or the first one when none is selected. Modal, owned by the main frame.
#include <string>
#include <vector>

#include "ui/toolkit/dialogs/CveltoDialog_ui.h"

inline constexpr uint32_t kCaptureDeviceTemplate = 532;
inline constexpr int kCaptureDeviceList = 114;

class CCaptureDeviceDlg : public CveltoDialog {
public:
    CCaptureDeviceDlg(wxWindow* pParent, std::vector<std::string> names);

    bool OnInitDialog() override;
    using CveltoDialog::OnInitDialog;

    // The name taken by OK or a double click.
    const std::string& Chosen() const { return m_strChosen; }

private:
    void Take();
    void OnOk(wxCommandEvent& event);
    void OnDoubleClick(wxCommandEvent& event);

    std::vector<std::string> m_names;
    std::string m_strChosen;
};

// The dialog the device choice installs: false when cancelled.
bool RunCaptureDeviceDlg(const std::vector<std::string>& names, std::string& strName);
