#pragma once

// The room lighting dialog (template 537): the sphere direction picker, six colour sliders with
// their number boxes and the switch, each change applied through CLightingLogic at once.
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"
#include "ui/windows/lighting/Lighting.h"

class VC;

class CLightingDlg : public CveltoDialog {
public:
    explicit CLightingDlg(CLightingLogic& logic);
    ~CLightingDlg() override;
    bool OnInitDialog() override;

    CLightingLogic& Logic() { return m_logic; }
    VC* Direction() const { return m_pDirection; }

private:
    void CopyToBoxes();
    void OnSlider(int32_t nId);
    void OnBox(int32_t nId);

    CLightingLogic& m_logic;
    VC* m_pDirection = nullptr;
    bool m_bFilling = false;
};

// The dialog of the running ShowLightingDlg; null while none runs.
CLightingDlg* RunningLightingDlg();
