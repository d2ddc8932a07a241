/*
 * Joins the part adjustment dialog's controls to a CPartAdjust and draws the owner actor beside
 * them. Scroll and edit events become calls on m_state, which changes the actor; RefreshControls
 * then copies the state's values back to the controls and DrawPreview renders the actor into
 * m_hDIB. That rendering also leaves the camera vectors and projection with which a right click
 * picks a part. m_bStarted holds the scroll and edit handlers back until OnInitDialog has set up
 * the controls, and m_bRefreshing keeps the dialog's own writes from being taken for typing.
 */
#include "actors/model/studio/PartAdjustDlg_ui.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <numbers>

#include "actors/model/Template.h"
#include "actors/model/studio/StudioDressing.h"
#include "actors/model/studio/StudioPlugin.h"
#include "actors/model/studio/StudioPreviewWnd_ui.h"
#include "base/image/DibTools_ui.h"
#include "base/ports/ActorsPort.h"
#include "platform/text/Text1252.h"
#include "scene/Scene.h"
#include "ui/toolkit/dialogs/ModalDlg.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// Part names are ANSI bytes, so they pass through UTF-8 on the way to wx; FindString needs the
// same conversion to match an item.
wxString FromAnsi(const std::string& s) { return wxString::FromUTF8(platform::AnsiToUtf8(s)); }
std::string ToAnsi(const wxString& s) { return platform::Utf8ToAnsi(s.utf8_string()); }

// Ties a checkbox id to the switch it controls, so one table serves binding, showing and reading
// the boxes.
struct CCheck {
    int nId;
    bool CPartAdjust::*pSwitch;
};
constexpr CCheck kChecks[] = {
    {kIdAdjustOriginFollows, &CPartAdjust::m_bOriginFollows},
    {kIdAdjustKeepProportions, &CPartAdjust::m_bKeepProportions},
    {kIdAdjustHeadGroup, &CPartAdjust::m_bHeadGroup},
    {kIdAdjustDescendants, &CPartAdjust::m_bDescendants},
};

// The slider's scroll events as the requests CalcScrollPos knows; -1 for the final change
// event, which repeats a request already handled.
int ScrollCode(wxEventType type) {
    if (type == wxEVT_SCROLL_TOP) return kScrollTop;
    if (type == wxEVT_SCROLL_BOTTOM) return kScrollBottom;
    if (type == wxEVT_SCROLL_LINEUP) return kScrollLineUp;
    if (type == wxEVT_SCROLL_LINEDOWN) return kScrollLineDown;
    if (type == wxEVT_SCROLL_PAGEUP) return kScrollPageUp;
    if (type == wxEVT_SCROLL_PAGEDOWN) return kScrollPageDown;
    if (type == wxEVT_SCROLL_THUMBTRACK) return kScrollThumbTrack;
    // The release ends a drag that kScrollThumbTrack has followed, so it counts as the request for
    // the final position.
    if (type == wxEVT_SCROLL_THUMBRELEASE) return kScrollThumbPosition;
    return -1;
}

// %g keeps six significant digits and drops trailing zeros: 50.0 shows as "50" and 12.5 as "12.5".
wxString NumberText(float f) { return wxString::Format("%g", double(f)); }

}  // namespace

CASAdjust::CASAdjust(wxWindow* pParent, CActor* pActor)
    : CveltoDialog(kPartAdjustTemplate, pParent), m_pActor(pActor), m_state(pActor) {
    // Handlers are bound on the dialog by control id. Command and scroll events travel up from
    // child to parent, so the controls need not exist yet.
    Bind(wxEVT_BUTTON, &CASAdjust::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CASAdjust::OnCancel, this, wxID_CANCEL);
    Bind(
        wxEVT_COMBOBOX, [this](wxCommandEvent&) { SelectFromBox(); }, kIdAdjustPartBox);
    for (const CCheck& check : kChecks) Bind(wxEVT_CHECKBOX, &CASAdjust::OnCheck, this, check.nId);
    for (const CAdjustControl& control : kAdjustControls) {
        for (const wxEventTypeTag<wxScrollEvent>& type :
             {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
              wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
              wxEVT_SCROLL_THUMBRELEASE})
            Bind(type, &CASAdjust::OnScroll, this, control.nSlider);
        Bind(wxEVT_TEXT, &CASAdjust::OnEdit, this, control.nEdit);
    }
}

CASAdjust::~CASAdjust() = default;

// Null while there is no client window, or when the control with that id is no combo box; callers
// test for it.
wxComboBox* CASAdjust::PartBox() const {
    return dynamic_cast<wxComboBox*>(Client() ? Client()->FindWindow(kIdAdjustPartBox) : nullptr);
}

bool CASAdjust::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    StudioRevertToOwner();

    const CStudioRect rc = PreviewRect();
    m_hDIB = StartActorPreview(m_pActor, m_camera, rc);
    // Leaving here keeps m_bStarted false, so scroll and edit events stay without effect.
    if (!m_hDIB) return false;
    // The preview is a child of the client window, which destroys it; m_pPreview only refers to
    // it. The test avoids a second window if initialisation runs again.
    if (!m_pPreview) m_pPreview = new CStudioPreviewWnd(Client(), rc, *this);

    if (wxComboBox* pBox = PartBox()) {
        pBox->Clear();
        // Each item carries its part number as client data, so the selection gives the right part
        // even if an item's position differs from its part's.
        const std::vector<std::string> names = m_state.PartNames();
        for (size_t i = 0; i < names.size(); ++i)
            pBox->Append(FromAnsi(names[i]), reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    }
    for (const CAdjustControl& control : kAdjustControls)
        if (auto* pSlider = dynamic_cast<wxSlider*>(Client()->FindWindow(control.nSlider))) {
            const CAdjustRange range = AdjustSliderRange(control.value);
            pSlider->SetRange(range.nMin, range.nMax);
            pSlider->SetLineSize(1);
            pSlider->SetPageSize(10);
        }
    for (const CCheck& check : kChecks)
        if (auto* pBox = dynamic_cast<wxCheckBox*>(Client()->FindWindow(check.nId)))
            pBox->SetValue(m_state.*check.pSwitch);
    // The RefreshControls inside does nothing yet because m_bStarted is still false; SelectFromBox
    // below brings the first values.
    EnableOriginControls(m_state.UpdateOriginControls());
    if (wxComboBox* pBox = PartBox()) {
        const int nHead = pBox->FindString("HEAD", true);
        if (nHead != wxNOT_FOUND) pBox->SetSelection(nHead);
    }
    // Must come before SelectFromBox, whose RefreshControls returns at once while the flag is
    // false.
    m_bStarted = true;
    SelectFromBox();
    DrawPreview();
    return true;
}

// Used for the user's choice, the initial HEAD selection and a pick in the preview. Without a
// selected item the state gets part -1, and the controls go on showing their last values.
void CASAdjust::SelectFromBox() {
    wxComboBox* pBox = PartBox();
    const int nItem = pBox ? pBox->GetSelection() : wxNOT_FOUND;
    if (nItem == wxNOT_FOUND) {
        m_state.Select(-1);
        return;
    }
    // Reverses the cast made in OnInitDialog: the pointer is a part number, not an address.
    m_state.Select(int32_t(reinterpret_cast<intptr_t>(pBox->GetClientData(unsigned(nItem)))));
    RefreshControls();
}

// Writes the sliders without exception but leaves out the edit being typed into. ChangeValue,
// unlike SetValue, sends no text event, and m_bRefreshing makes OnEdit ignore one that arrives
// meanwhile.
void CASAdjust::RefreshControls(int nKeepEdit) {
    if (!m_bStarted) return;
    m_bRefreshing = true;
    for (const CAdjustControl& control : kAdjustControls) {
        if (auto* pSlider = dynamic_cast<wxSlider*>(Client()->FindWindow(control.nSlider)))
            pSlider->SetValue(m_state.Slider(control.value, control.nAxis));
        // No edit has id 0, so the default nKeepEdit and an idle EditInProgress hold nothing back.
        if (control.nEdit == nKeepEdit || control.nEdit == m_state.EditInProgress()) continue;
        if (auto* pEdit = dynamic_cast<wxTextCtrl*>(Client()->FindWindow(control.nEdit)))
            pEdit->ChangeValue(NumberText(m_state.Exact(control.value, control.nAxis)));
    }
    m_bRefreshing = false;
}

// Switches the slider and edit of all three origin axes together, then shows the values, since
// UpdateOriginControls may just have derived the origin from the size.
void CASAdjust::EnableOriginControls(bool bEnable) {
    for (const CAdjustControl& control : kAdjustControls) {
        if (control.value != EAdjustValue::Origin) continue;
        for (int nId : {control.nSlider, control.nEdit})
            if (wxWindow* pWnd = Client()->FindWindow(nId)) pWnd->Enable(bEnable);
    }
    RefreshControls();
}

// A checkbox that is not found leaves its switch as it was.
void CASAdjust::ReadChecks() {
    for (const CCheck& check : kChecks)
        if (auto* pBox = dynamic_cast<wxCheckBox*>(Client()->FindWindow(check.nId)))
            m_state.*check.pSwitch = pBox->GetValue();
}

void CASAdjust::OnCheck(wxCommandEvent& e) {
    ReadChecks();
    // Only this switch has an immediate effect; the other three are consulted when the next change
    // is made.
    if (e.GetId() == kIdAdjustOriginFollows) EnableOriginControls(m_state.UpdateOriginControls());
}

void CASAdjust::OnScroll(wxScrollEvent& e) {
    const CAdjustControl* pControl = AdjustSlider(e.GetId());
    const int nCode = ScrollCode(e.GetEventType());
    if (!pControl || nCode < 0 || !m_bStarted) return;
    // False means another scroll request is still being handled, and that one does the refresh and
    // redraw.
    if (!m_state.Scroll(*pControl, nCode, e.GetPosition())) return;
    RefreshControls();
    DrawPreview();
}

// Runs for each change of the text, so typing 12 key by key applies 1 and then 12 to the actor.
void CASAdjust::OnEdit(wxCommandEvent& e) {
    const CAdjustControl* pControl = AdjustEdit(e.GetId());
    if (!pControl || !m_bStarted || m_bRefreshing) return;
    auto* pEdit = dynamic_cast<wxTextCtrl*>(e.GetEventObject());
    if (!pEdit) return;
    // The edit keeps what is typed.
    const std::string strText = ToAnsi(pEdit->GetValue());
    m_state.EditChanged(*pControl, strText);
    // The edit's id is passed because the state's in-progress mark lasts only during EditChanged.
    // Rewriting the edit here would turn a typed "12." into "12", and no decimals could be
    // entered.
    RefreshControls(pControl->nEdit);
    DrawPreview();
}

// Remembers in m_bRendered whether the actor was drawn, because the camera outputs are usable for
// picking only then.
void CASAdjust::DrawPreview() {
    uint8_t* pHeader = m_hDIB.Lock();
    if (!pHeader) return;
    CScene* pScene = TheScene();
    m_bRendered = pScene && m_pActor &&
                  pScene->RenderActorToDIB(
                      m_pActor, -1, pHeader, DIBBits(pHeader), m_camera.fTargetOffset,
                      float(-m_camera.nAngle * std::numbers::pi / 180.0), float(m_camera.nDistance),
                      0, &m_vEye, &m_vTarget, &m_vUp, m_afProjection.data()) != 0;
    // Covers the previous picture, which would otherwise stay in the bitmap.
    if (!m_bRendered) {
        FillPreviewBackground(pHeader);
    }
    if (m_pPreview) m_pPreview->Refresh(false);
}

void CASAdjust::PreviewLeftDown() {
    if (wxWindow* pOK = Client()->FindWindow(wxID_OK)) pOK->SetFocus();
}

// Turns the point into a part number, the number into a name and the name into a box item, then
// follows the same path as a choice in the box. The match is case-sensitive, and of equal names
// the first item is taken.
void CASAdjust::PreviewRightClick(int32_t x, int32_t y) {
    CScene* pScene = TheScene();
    if (!pScene || !m_pActor || !m_bRendered) return;
    const CStudioRect rc = PreviewRect();
    int32_t nPart = -1, nChunk = -1, nFace = -1;
    if (!pScene->PickActorPart(x, y, m_pActor, nPart, nChunk, nFace, m_vEye, m_vTarget, m_vUp,
                               m_afProjection.data(), rc.Width(), rc.Height()))
        return;
    CActorTemplates* pTemplates = ActorsPort()->ActorTemplates(m_pActor);
    const char* pszName =
        pTemplates && pTemplates->m_pCurrent ? pTemplates->m_pCurrent->GetPartName(nPart) : nullptr;
    wxComboBox* pBox = PartBox();
    if (!pszName || !pBox) return;
    const int nItem = pBox->FindString(FromAnsi(pszName), true);
    if (nItem == wxNOT_FOUND) return;
    pBox->SetSelection(nItem);
    // SetSelection sends no event, so the state must be told directly.
    SelectFromBox();
}

void CASAdjust::OnOK(wxCommandEvent&) {
    // Written before StudioRevertToOwner, so the file holds the template as the dialog left it.
    WriteActorTemplateFile(m_pActor, StudioFolders().strOwnerTpl);
    StudioRevertToOwner();
    EndModal(wxID_OK);
}

void CASAdjust::OnCancel(wxCommandEvent&) {
    // The changes stay on the actor; "owner.tpl" keeps the shape of the last OK.
    ResendSubPartData(m_pActor);
    EndModal(wxID_CANCEL);
}

void RunPartAdjustDialog() {
    // The state and picture end with this call, while the changes applied to the actor remain.
    CASAdjust dlg(nullptr, ActorsPort()->OwnerActor());
    dlg.ShowModal();
}
