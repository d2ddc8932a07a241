/*
 * Builds a dialog from the list of controls the running camera reports, with one labelled row per
 * control in a two-column grid. Each row starts at the camera's current value and sends every
 * change straight to the camera through Set, so closing the dialog has nothing left to apply. The
 * camera pointer is fetched through m_fnCamera again for each change and not stored, as it may be
 * gone by the next event.
 */
#include "media/video/CameraSettingsDlg_ui.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "media/video/Capture.h"
#include "platform/media/Camera.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// The style colour holds red in its lowest byte: 0x00332211 gives red 0x11, green 0x22 and blue
// 0x33.
wxColour DialogText() {
    const uint32_t cr = StyleColor(SC_DIALOGTEXT);
    return wxColour(uint8_t(cr), uint8_t(cr >> 8), uint8_t(cr >> 16));
}

}  // namespace

CCameraSettingsDlg::CCameraSettingsDlg(wxWindow* pParent, CameraFn fnCamera)
    : wxDialog(pParent, wxID_ANY, wxString::FromUTF8(ChosenCaptureDevice())),
      m_fnCamera(std::move(fnCamera)) {
    // wxAutoBufferedPaintDC needs this style, set before the first paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        PaintDialogBackground(dc, this, GetClientRect());
    });
    const wxFont& font = StyleFontOr(SF_DIALOG, GetFont());
    auto* pGrid = new wxFlexGridSizer(2, 4, 8);
    pGrid->AddGrowableCol(1);
    std::vector<platform::CCameraControl> controls;
    platform::CCamera* pCamera = m_fnCamera ? m_fnCamera() : nullptr;
    // With no camera, or when its list fails, the loop below must see no controls, because it uses
    // pCamera without a check.
    if (!pCamera || pCamera->Controls(controls) < 0) controls.clear();
    for (const platform::CCameraControl& control : controls) {
        // The default stands if GetControl leaves nValue unwritten.
        int32_t nValue = control.nDefault;
        pCamera->GetControl(control.nId, nValue);
        auto* pLabel = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(control.strName));
        pLabel->SetFont(font);
        pLabel->SetForegroundColour(DialogText());
        wxWindow* pWnd = nullptr;
        const uint32_t nId = control.nId;
        switch (control.eType) {
        case platform::ECameraControl::Integer: {
            auto* pSlider = new wxSlider(this, wxID_ANY, std::clamp(nValue, control.nMin, control.nMax),
                                         control.nMin, std::max(control.nMin, control.nMax),
                                         wxDefaultPosition, wxSize(200, -1));
            const int32_t nStep = std::max<int32_t>(1, control.nStep);
            pSlider->SetLineSize(nStep);
            // With minimum 0 and step 10, position 14 sends 10 and 15 sends 20. The slider itself
            // stays where the user put it.
            pSlider->Bind(wxEVT_SLIDER, [this, pSlider, nId, nStep, nMin = control.nMin](wxCommandEvent&) {
                // Values between the camera's steps are not taken: round to the nearest step.
                const int32_t nValue = nMin + (pSlider->GetValue() - nMin + nStep / 2) / nStep * nStep;
                Set(nId, nValue);
            });
            pWnd = pSlider;
            break;
        }
        case platform::ECameraControl::Boolean: {
            auto* pCheck = new wxCheckBox(this, wxID_ANY, wxString());
            pCheck->SetValue(nValue != 0);
            pCheck->Bind(wxEVT_CHECKBOX, [this, pCheck, nId](wxCommandEvent&) {
                Set(nId, pCheck->GetValue() ? 1 : 0);
            });
            pWnd = pCheck;
            break;
        }
        case platform::ECameraControl::Menu: {
            auto* pChoice = new wxChoice(this, wxID_ANY);
            for (const std::string& strItem : control.menu) pChoice->Append(wxString::FromUTF8(strItem));
            // Menu values count up from nMin: with nMin 1, value 3 selects entry 2, and choosing
            // entry 2 sends 3 again. A value outside the list leaves nothing selected.
            const int nIndex = nValue - control.nMin;
            if (nIndex >= 0 && nIndex < int(pChoice->GetCount())) pChoice->SetSelection(nIndex);
            pChoice->Bind(wxEVT_CHOICE, [this, pChoice, nId, nMin = control.nMin](wxCommandEvent&) {
                if (pChoice->GetSelection() != wxNOT_FOUND)
                    Set(nId, nMin + pChoice->GetSelection());
            });
            pWnd = pChoice;
            break;
        }
        }
        // Only a lookup for ControlWindow; the dialog, as parent, destroys the windows.
        m_controls[nId] = pWnd;
        pGrid->Add(pLabel, 0, wxALIGN_CENTER_VERTICAL);
        pGrid->Add(pWnd, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    }
    auto* pOk = new CSkinButton(this, wxID_OK, "OK");
    // EndModal is valid only while ShowModal runs; a dialog shown modeless is hidden instead.
    pOk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (IsModal()) EndModal(wxID_OK);
        else Hide();
    });
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    pTop->Add(pGrid, 1, wxEXPAND | wxALL, 10);
    pTop->Add(pOk, 0, wxALIGN_CENTER | wxBOTTOM, 10);
    SetSizerAndFit(pTop);
    // Escape acts as OK, since changes already made are not taken back.
    SetEscapeId(wxID_OK);
}

void CCameraSettingsDlg::Set(uint32_t nId, int32_t nValue) {
    if (platform::CCamera* pCamera = m_fnCamera ? m_fnCamera() : nullptr)
        pCamera->SetControl(nId, nValue);
}

wxWindow* CCameraSettingsDlg::ControlWindow(uint32_t nId) const {
    const auto it = m_controls.find(nId);
    return it == m_controls.end() ? nullptr : it->second;
}

void RunCameraSettingsDlg(wxWindow* pParent, CameraFn fnCamera, const wxPoint& ptScreen) {
    CCameraSettingsDlg dlg(pParent, std::move(fnCamera));
    dlg.Move(ptScreen);
    dlg.ShowModal();
}
