#pragma once

// The exit dialog (template 512): asks whether the client shall really end when the main
// window is closed. OK ends it; Cancel, Esc and the close box keep it running.
#include "ui/toolkit/dialogs/ModalDlg.h"

inline constexpr uint32_t kEndAppTemplate = 512;
inline constexpr int kEndAppTextControl = 1297;
inline constexpr uint32_t kEndAppString = 916;

class CEndAppDlg : public CModalDlg {
public:
    CEndAppDlg() : CModalDlg(kEndAppTemplate) {}
    // The question of string 916 in control 1297 and the pin picture "ENDAPP" at (20, 20).
    bool OnInitDialog(IDialogView& view) override;
};
