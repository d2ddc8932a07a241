/*
 * Shows the lighting dialog over a CLightingLogic and registers itself as its runner during static
 * initialisation, so ShowLightingDlg needs no reference to the window classes. Control events
 * arrive by id, are turned into a component index and go to the logic; the controls are then
 * refreshed from what the logic holds. g_pRunning names the dialog while its modal loop runs.
 */
#include "ui/windows/lighting/LightingDlg_ui.h"

#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <string>

#include "ui/toolkit/controls/SphereCtrl_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// The direction control's callback reaches the dialog through this.
CLightingDlg* g_pRunning = nullptr;

// The dialog lives on the heap and is released through Destroy, as wxWidgets expects of top-level
// windows. g_pRunning is cleared first, so a late callback of the direction control finds null and
// does nothing.
int RunLightingDialog(CLightingLogic& logic) {
    auto* pDlg = new CLightingDlg(logic);
    g_pRunning = pDlg;
    const int nResult = pDlg->ShowModal();
    g_pRunning = nullptr;
    pDlg->Destroy();
    return nResult == wxID_OK ? 1 : 0;
}

[[maybe_unused]] const bool g_bRegistered = (SetLightingDialogRunner(&RunLightingDialog), true);

}  // namespace

CLightingDlg* RunningLightingDlg() { return g_pRunning; }

CLightingDlg::CLightingDlg(CLightingLogic& logic)
    : CveltoDialog(kDlgLighting, nullptr), m_logic(logic) {
    // Bound without an id, these handlers hear the command events that rise from all child sliders
    // and text boxes; OnSlider and OnBox sort out the ones that belong to the six components.
    Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) { OnSlider(e.GetId()); });
    Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { OnBox(e.GetId()); });
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        m_logic.OnSwitch();
        // The box is set from the flags, which decide the state, and not from its own toggle.
        // SetValue sends no event, so this does not call the handler again.
        if (auto* pBox = dynamic_cast<wxCheckBox*>(FindWindow(kLightingSwitch)))
            pBox->SetValue(m_logic.SwitchOn());
    }, kLightingSwitch);
}

CLightingDlg::~CLightingDlg() {
    if (g_pRunning == this) g_pRunning = nullptr;
}

bool CLightingDlg::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    // The template holds a place for the sphere; the picker takes it.
    if (!m_pDirection) {
        wxWindow* pPlace = FindWindow(kLightingDirection);
        const wxRect rc = pPlace ? pPlace->GetRect() : wxRect(12, 12, 130, 130);
        wxWindow* pParent = pPlace ? pPlace->GetParent() : Client();
        // Rectangle and parent are taken before this, because the place is gone afterwards and the
        // new control takes over its id.
        if (pPlace) pPlace->Destroy();
        m_pDirection = new VC(pParent, kLightingDirection, rc.GetPosition(), rc.GetSize());
        const uint32_t crBack = StyleColor(SC_DIALOGBK) & 0xFFFFFF;
        m_pDirection->SetGradient(crBack, crBack);
        m_pDirection->m_fnOnChange = [](double x, double y, double z) {
            if (g_pRunning) g_pRunning->Logic().OnDirection(x, y, z);
        };
    }
    const CLighting& lighting = m_logic.Lighting();
    m_pDirection->SetVector(lighting.m_direction[0], lighting.m_direction[1],
                            lighting.m_direction[2]);
    for (int32_t i = 0; i < kLightingComponents; ++i)
        if (auto* pSlider = dynamic_cast<wxSlider*>(FindWindow(kLightingFirstSlider + i))) {
            // The range must come before the value, since a slider cannot hold a position outside
            // its range.
            pSlider->SetRange(0, 255);
            pSlider->SetValue(int(m_logic.Value(i)));
        }
    if (auto* pBox = dynamic_cast<wxCheckBox*>(FindWindow(kLightingSwitch)))
        pBox->SetValue(m_logic.SwitchOn());
    if (wxWindow* pHidden = FindWindow(kLightingHidden)) pHidden->Hide();
    CopyToBoxes();
    return true;
}

void CLightingDlg::CopyToBoxes() {
    // While this is set OnBox returns at once, so numbers written by the program are not taken for
    // typing.
    m_bFilling = true;
    for (int32_t i = 0; i < kLightingComponents; ++i)
        if (auto* pBox = dynamic_cast<wxTextCtrl*>(FindWindow(kLightingFirstBox + i)))
            pBox->ChangeValue(std::to_string(m_logic.Value(i)));
    m_bFilling = false;
}

void CLightingDlg::OnSlider(int32_t nId) {
    // Id 1161 gives index 2, the lowest byte of the first colour.
    const int32_t i = nId - kLightingFirstSlider;
    auto* pSlider = dynamic_cast<wxSlider*>(FindWindow(nId));
    if (!pSlider || i < 0 || i >= kLightingComponents) return;
    m_logic.OnSlider(i, pSlider->GetValue());
    CopyToBoxes();
}

// Typing only copies the number in; a slider move takes it into the colours.
void CLightingDlg::OnBox(int32_t nId) {
    const int32_t i = nId - kLightingFirstBox;
    auto* pBox = dynamic_cast<wxTextCtrl*>(FindWindow(nId));
    if (m_bFilling || !pBox || i < 0 || i >= kLightingComponents) return;
    long nValue = 0;
    // Text such as "12a" or "300" turns the box red and leaves the component at its last accepted
    // value; the next valid number restores the default background.
    if (!pBox->GetValue().ToLong(&nValue) || !m_logic.SetValue(i, nValue))
        pBox->SetBackgroundColour(*wxRED);
    else
        pBox->SetBackgroundColour(wxNullColour);
    pBox->Refresh();
}
