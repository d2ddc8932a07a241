#pragma once

// The owner's question whether a visitor may enter one of the owner's spaces (template 444).
// OK admits; any other end refuses with the refusal text, which the dialog keeps for the next
// time. Display-free: the toolkit's runner shows it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/toolkit/dialogs/ModalDlg.h"

inline constexpr uint32_t kAdmitVisitorTemplate = 444;
inline constexpr int kAdmitRefuseTextId = 101;
inline constexpr int kAdmitSpaceNameId = 1216;
inline constexpr int kAdmitVisitorNameId = 1177;
inline constexpr size_t kAdmitRefuseTextMax = 256;
// The refusal text of the active user.
inline constexpr const char* kAdmitSection = "Selections";
inline constexpr const char* kAdmitRefuseKey = "RefuseText";
// The pin picture above the texts.
inline constexpr const char* kAdmitPicture = "ROOM";

class CAdmitVisitorDlg : public CModalDlg {
public:
    CAdmitVisitorDlg() : CModalDlg(kAdmitVisitorTemplate) {}

    bool OnInitDialog(IDialogView& view) override;
    // OK reads the controls back and stores nothing.
    void OnOK(IDialogView& view) override;
    // Cancel, Esc and the close box keep the refusal text for the next time.
    void OnCancel(IDialogView& view) override;

    std::string m_strRefuseText;
    // Set by the caller before the run.
    std::string m_strSpaceName;
    std::string m_strVisitorName;

private:
    void ReadControls(IDialogView& view);
};
