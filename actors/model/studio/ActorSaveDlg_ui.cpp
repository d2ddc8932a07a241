/*
 * Runs the dialog that names and writes an actor file. Initialisation starts the preview, which
 * yields the image and sets up the camera, and then proposes a name. After that the preview
 * window, which is given this object as its host, and the name field drive redraws and the state
 * of OK. Rendering and saving read the same camera, so the file gets the view last chosen on
 * screen.
 */
#include "actors/model/studio/ActorSaveDlg_ui.h"

#include <wx/textctrl.h>

#include <numbers>

#include "actors/model/studio/StudioDressing.h"
#include "actors/model/studio/StudioPreviewWnd_ui.h"
#include "base/files/FileTools.h"
#include "base/image/DibTools_ui.h"
#include "base/image/Dib_ui.h"
#include "base/ports/SpacesPort.h"
#include "platform/text/Text1252.h"
#include "scene/Scene.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

wxString FromAnsi(const std::string& s) { return wxString::FromUTF8(platform::AnsiToUtf8(s)); }
std::string ToAnsi(const wxString& s) { return platform::Utf8ToAnsi(s.utf8_string()); }

// Null when there is no client window or no text control with that id, so callers test the result.
wxTextCtrl* NameEdit(const CActorSaveDlg& dlg) {
    return dynamic_cast<wxTextCtrl*>(dlg.Client() ? dlg.Client()->FindWindow(kIdActorSaveName)
                                                  : nullptr);
}

}  // namespace

CActorSaveDlg::CActorSaveDlg(wxWindow* pParent, CActor* pActor, AsmPart* pList,
                             const std::string& strSoul)
    : CveltoDialog(kActorSaveTemplate, pParent),
      m_pActor(pActor),
      m_pList(pList),
      m_strSoul(strSoul) {
    Bind(wxEVT_BUTTON, &CActorSaveDlg::OnOK, this, wxID_OK);
    Bind(wxEVT_TEXT, &CActorSaveDlg::OnNameChanged, this, kIdActorSaveName);
}

CActorSaveDlg::~CActorSaveDlg() = default;

bool CActorSaveDlg::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    const CStudioRect rc = PreviewRect();
    m_hDIB = StartActorPreview(m_pActor, m_camera, rc);
    if (!m_hDIB) return false;
    // Made once even if initialisation runs again. The client window is its parent and destroys
    // it.
    if (!m_pPreview) m_pPreview = new CStudioPreviewWnd(Client(), rc, *this);
    if (wxWindow* pNote = Client()->FindWindow(kIdActorSaveNote)) {
        const wxSize size = pNote->GetSize();
        // Below the preview area (the image and its 2-pixel margin), centred on it.
        pNote->Move(rc.l + (rc.Width() - size.x) / 2, rc.b + 2 + 4);
    }
    DrawPreview();

    const std::string strName = ProposeActorName(SpacesPort()->UserName());
    if (strName.empty()) {
        if (wxWindow* pOK = Client()->FindWindow(wxID_OK)) pOK->Disable();
    } else {
        SetName(strName);
    }
    // CheckName does nothing until this is set, so text events raised during setup leave OK alone.
    m_bStarted = true;
    CheckName();
    return true;
}

std::string CActorSaveDlg::Name() const {
    wxTextCtrl* pEdit = NameEdit(*this);
    return pEdit ? ToAnsi(pEdit->GetValue()) : std::string();
}

void CActorSaveDlg::SetName(const std::string& strName) {
    // ChangeValue sends no text event, so OK is not judged again unless the caller runs CheckName.
    if (wxTextCtrl* pEdit = NameEdit(*this)) pEdit->ChangeValue(FromAnsi(strName));
}

void CActorSaveDlg::DrawPreview() {
    uint8_t* pHeader = m_hDIB.Lock();
    if (!pHeader) return;
    CScene* pScene = TheScene();
    // The camera keeps whole degrees and the renderer gets negated radians: 90 becomes about
    // -1.571. A missing scene or actor, or a zero answer, leads to the plain background.
    const bool bDrawn = pScene && m_pActor &&
                        pScene->RenderActorToDIB(
                            m_pActor, -1, pHeader, DIBBits(pHeader), m_camera.fTargetOffset,
                            float(-m_camera.nAngle * std::numbers::pi / 180.0),
                            float(m_camera.nDistance), 0, nullptr, nullptr, nullptr, nullptr) != 0;
    if (!bDrawn) {
        FillPreviewBackground(pHeader);
    }
    if (m_pPreview) m_pPreview->Refresh(false);
}

void CActorSaveDlg::CheckName() {
    if (!m_bStarted) return;
    if (wxWindow* pOK = Client()->FindWindow(wxID_OK))
        pOK->Enable(IsValidFileName(Name().c_str()) != 0);
}

void CActorSaveDlg::Save() {
    // The angle goes to the writer in degrees, unlike in DrawPreview.
    const CStudioShot shot{m_camera.fTargetOffset, m_camera.nAngle, m_camera.nDistance};
    // The writer reports its own failures; the dialog closes either way.
    SaveStudioActorFile(Name(), m_pActor, m_pList, m_strSoul, shot);
    EndModal(wxID_OK);
}

void CActorSaveDlg::OnOK(wxCommandEvent&) { Save(); }

void CActorSaveDlg::OnNameChanged(wxCommandEvent&) { CheckName(); }
