#pragma once

// The studio's save dialog (template 539): the owner as worn, turned and moved closer with the
// mouse to choose the thumbnail's view, and the name of the actor file to write.
#include <wx/cursor.h>

#include <string>

#include "actors/model/studio/ActorStudio.h"
#include "actors/model/studio/StudioPreviewWnd_ui.h"
#include "base/image/Dib.h"
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"

class CActor;
struct AsmPart;

inline constexpr uint32_t kActorSaveTemplate = 539;
inline constexpr int kIdActorSaveName = 101;
inline constexpr int kIdActorSaveNote = 1336;

class CActorSaveDlg : public CveltoDialog, public IStudioPreviewHost {
public:
    // The part list is the caller's and must outlive the dialog.
    CActorSaveDlg(wxWindow* pParent, CActor* pActor, AsmPart* pList, const std::string& strSoul);
    ~CActorSaveDlg() override;

    bool OnInitDialog() override;
    using CveltoDialog::OnInitDialog;

    // The preview's rectangle in the client area, right and bottom exclusive.
    static CStudioRect PreviewRect() { return {30 + 2, 20 + 2, 230 - 2, 220 - 2}; }
    const CStudioCamera& Camera() const { return m_camera; }
    CStudioCamera& Camera() override { return m_camera; }
    std::string Name() const;
    void SetName(const std::string& strName);
    const DIBHandle& Image() const override { return m_hDIB; }
    // The actor rendered into the image (the background colour when that fails) and shown.
    void DrawPreview() override;
    // The name as typed: OK follows whether it makes a file name.
    void CheckName();
    // Writes the actor file and closes with OK whatever the writer answered.
    void Save();

private:
    void OnOK(wxCommandEvent&);
    void OnNameChanged(wxCommandEvent&);

    CActor* m_pActor;
    AsmPart* m_pList;
    std::string m_strSoul;
    DIBHandle m_hDIB;
    CStudioCamera m_camera;
    wxWindow* m_pPreview = nullptr;
    bool m_bStarted = false;
};
