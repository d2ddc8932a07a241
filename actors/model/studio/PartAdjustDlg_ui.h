#pragma once

// The studio's part adjustment dialog (template 540): the owner actor reshaped part by part with
// sliders, edits and switches over CPartAdjust, beside a picture of the owner in which a right
// click chooses the part.
#include <array>
#include <cstdint>

#include "actors/model/studio/ActorStudio.h"
#include "actors/model/studio/PartAdjust.h"
#include "actors/model/studio/StudioPreviewWnd_ui.h"
#include "base/image/Dib.h"
#include "base/math/Vector.h"
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"

class CActor;
class wxComboBox;
class wxScrollEvent;

class CASAdjust : public CveltoDialog, public IStudioPreviewHost {
public:
    CASAdjust(wxWindow* pParent, CActor* pActor);
    ~CASAdjust() override;

    bool OnInitDialog() override;
    using CveltoDialog::OnInitDialog;

    // The picture's rectangle in the client area, right and bottom exclusive.
    static CStudioRect PreviewRect() { return {16 + 2, 50 + 2, 216 - 2, 250 - 2}; }
    CPartAdjust& State() { return m_state; }
    CStudioCamera& Camera() override { return m_camera; }
    const DIBHandle& Image() const override { return m_hDIB; }
    void DrawPreview() override;
    void PreviewLeftDown() override;
    // The part under the point chosen in the part box; nothing beside the actor.
    void PreviewRightClick(int32_t x, int32_t y) override;
    // The part box's selection read into the state and shown.
    void SelectFromBox();
    // The state's values into the controls, except the edit being typed into and nKeepEdit.
    void RefreshControls(int nKeepEdit = 0);

private:
    void OnOK(wxCommandEvent&);
    void OnCancel(wxCommandEvent&);
    void OnScroll(wxScrollEvent& e);
    void OnEdit(wxCommandEvent& e);
    void OnCheck(wxCommandEvent& e);
    void ReadChecks();
    void EnableOriginControls(bool bEnable);
    wxComboBox* PartBox() const;

    CActor* m_pActor;
    CPartAdjust m_state;
    DIBHandle m_hDIB;
    CStudioCamera m_camera;
    wxWindow* m_pPreview = nullptr;
    bool m_bStarted = false;
    bool m_bRefreshing = false;
    // The camera of the last rendering, for picking.
    CVector m_vEye{}, m_vTarget{}, m_vUp{};
    std::array<float, 16> m_afProjection{};
    bool m_bRendered = false;
};

// Runs the dialog on the owner actor.
void RunPartAdjustDialog();
