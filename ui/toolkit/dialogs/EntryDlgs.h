#pragma once

// The small dialogs that ask for a name, a password or a decision, and the file-exists
// question with its rename way out.
#include <array>
#include <cstdint>
#include <string>

#include "ui/toolkit/dialogs/ModalDlg.h"

inline constexpr int kIdEntryEdit = 101;

class CTextEntryDlg : public CModalDlg {
public:
    CTextEntryDlg() : CModalDlg(218) {}

    std::string m_strCaption;
    // The entry must be a valid file name; OK is enabled only while it is.
    int32_t m_bFileName = 0;
    std::string m_strText;
    std::string m_strPrompt;

    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
    void OnEditChange(int nId, IDialogView& view) override;

private:
    void ReadBack(IDialogView& view);
};

class CEntryPasswordDlg : public CModalDlg {
public:
    CEntryPasswordDlg() : CModalDlg(366) {}

    std::string m_strPrompt;
    std::string m_strPassword;

    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
};

class CFileExistsDlg : public CModalDlg {
public:
    CFileExistsDlg() : CModalDlg(391) {}

    // The existing file; after a rename the new path.
    std::string m_strFile;
    // Picks the question: string 817 when non-zero, else 818.
    int32_t m_nMessageKind = 0;
    int32_t m_bRenamed = 0;
    std::string m_strFolder;
    std::string m_strName;
    // Whether the caller can take a new name; without that the rename button is hidden, since a
    // name the caller never learns would let it overwrite the file after all.
    bool m_bCanRename = true;

    bool OnInitDialog(IDialogView& view) override;
    void OnButton(int nId, IDialogView& view) override;
};

class CRoomRebuildDlg : public CModalDlg {
public:
    CRoomRebuildDlg() : CModalDlg(379) {}

    std::string m_strDescriptionFile;

    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
};

// The renderer monitor and compiler options: 25 values, each on one control.
class CMonitorOptionsDlg : public CModalDlg {
public:
    static constexpr size_t kCount = 25;
    // The controls in member order.
    static constexpr std::array<int, kCount> kControls = {
        1053, 1057, 1063, 1071, 1072, 1073, 1074, 1075, 1118, 101,  1119, 1120, 1121,
        1122, 1027, 1123, 1130, 1134, 1144, 1158, 1159, 1175, 1180, 1187, 1191};

    CMonitorOptionsDlg() : CModalDlg(263) {}

    std::array<int32_t, kCount> m_anValues{};

    bool OnInitDialog(IDialogView& view) override;
    // Refuses an integer outside its range and keeps the dialog open.
    void OnOK(IDialogView& view) override;
};

class CSpaceEnteredDlg : public CModalDlg {
public:
    CSpaceEnteredDlg() : CModalDlg(407) {}

    int32_t m_bFirstEnabled = 0;
    int32_t m_bSecond = 0;
    int32_t m_bFirst = 0;

    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
};

// Asks whether the existing file strFile may be replaced. 1 when it may be written under the
// name now in strFile: it did not exist (or could not be tested), the user chose to replace it,
// or chose a new name (at most 259 characters). The file under that name is made writable.
// 0 when the user declined.
int AskOverwriteFile(std::string& strFile, int32_t nMessageKind, bool bCanRename = true);
