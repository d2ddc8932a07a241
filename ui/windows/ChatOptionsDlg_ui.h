#pragma once

// The log view's display options (template 378): show name, date and time exchanged with the
// dialog; auto-scroll toggled on the view at once; the font chosen at once. Cancel puts the font
// text and the auto-scroll flag found at the start back.
#include <string>

#include "ui/toolkit/dialogs/CveltoDialog_ui.h"

class CLogView;

inline constexpr int kChatOptShowName = 1053;
inline constexpr int kChatOptShowDate = 1057;
inline constexpr int kChatOptShowTime = 1063;
inline constexpr int kChatOptAutoScroll = 1071;
inline constexpr int kChatOptFont = 1188;

class CChatOptionsDlg : public CveltoDialog {
public:
    CChatOptionsDlg(CLogView& view, wxWindow* pParent);

    bool OnInitDialog() override;
    using CveltoDialog::OnInitDialog;
    // The font dialog over "LogWndFont" (default "Arial,12"); a chosen font is written as
    // "face,points" and the view's fonts are made again.
    void OnFont();
    void OnCancel();

    bool m_bShowName;
    bool m_bShowDate;
    bool m_bShowTime;

private:
    void OnOK();
    bool Checked(int nId) const;
    void Check(int nId, bool bOn);

    CLogView& m_view;
    std::string m_strFontAtStart;
    bool m_bAutoScrollAtStart;
};
