#pragma once

// The choice among the local user profiles (template 531): the caller fills the names, and
// after OK the chosen name is the selected entry's text, or empty when none was selected.
// Display-free: its window (a double click in the list taken as OK) is installed by the
// windowed start.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit/dialogs/ModalDlg.h"

inline constexpr uint32_t kUserSelTemplate = 531;
inline constexpr int kUserSelListId = 114;
inline constexpr size_t kUserSelNameMax = 255;

class CUserSelDlg : public CModalDlg {
public:
    CUserSelDlg() : CModalDlg(kUserSelTemplate) {}

    // Through the runner SetUserSelWndRunner installed, else the modal runner.
    int DoModal() override;
    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
    void OnListDoubleClick(IDialogView& view) { OnOK(view); }

    std::vector<std::string> m_names;
    std::string m_strChosen;
};

void SetUserSelWndRunner(std::shared_ptr<IModalRunner> pRunner);

// The shell's user choice: the chosen name after OK (empty without a selection), nothing when
// the dialog was cancelled.
std::optional<std::string> RunUserChoiceDlg(const std::vector<std::string>& names);
