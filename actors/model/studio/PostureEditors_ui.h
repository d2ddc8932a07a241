#pragma once

// The face editor (template 524) and the posture editor (template 523): modal skinned dialogs
// that pose the user's own actor, with a preview drawn off-screen that the mouse turns and
// zooms, and that save the pose as a file of the showcase folders.
#include <array>
#include <memory>
#include <string>

#include "actors/model/FaceControls.h"
#include "actors/model/studio/EditorView.h"
#include "base/image/Dib.h"
#include "base/math/Vector.h"
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"

class CActor;
class CRotatorWnd;
class wxChoice;
class wxSlider;
class wxStaticText;

inline constexpr uint32_t kFaceEditTemplate = 524;
inline constexpr uint32_t kPostureEditTemplate = 523;
inline constexpr int kIdEditorReset = 1208;
inline constexpr int kIdFaceNoFace = 1316;
inline constexpr int kIdPostureJoints = 1033;
inline constexpr int kIdFaceSliderFirst = 1234;
inline constexpr int kPreviewWidth = 180;
inline constexpr int kPreviewHeight = 235;

class CEditorPreviewWnd;

// What both editors share: the actor, its name and file, the preview picture and its view.
class CPoseEditorBase : public CveltoDialog {
public:
    CPoseEditorBase(uint32_t nTemplate, wxWindow* pParent, bool bFace);
    ~CPoseEditorBase() override;

    std::string m_strName;
    std::string m_strPath;
    CActor* Actor() const { return m_pActor; }
    CEditorView& View() { return m_view; }
    CEditorPreviewWnd* Preview() const { return m_pPreview; }

    // Fails without opening ("F … no DIBSec") when the preview picture cannot be made.
    int ShowModal() override;

protected:
    // Draws the actor into the picture and shows it.
    virtual void DrawPreview() = 0;
    virtual void OnRightClick(int x, int y) = 0;
    // Asks for a missing name (prompt string), saves with a thumbnail and ends the dialog;
    // a cancelled name leaves it open.
    void SaveAndClose(uint32_t nPrompt);
    virtual std::string FileText() = 0;
    void ShowPicture();
    // The preview window at the template's preview rectangle.
    void CreatePreview(const wxRect& rect);

    CActor* m_pActor;
    bool m_bFace;
    DIBHandle m_hDIB;
    CEditorView m_view;

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    CEditorPreviewWnd* m_pPreview = nullptr;
};

class CFaceEdit : public CPoseEditorBase {
public:
    explicit CFaceEdit(wxWindow* pParent);
    ~CFaceEdit() override;

    bool OnInitDialog() override;
    using CveltoDialog::OnInitDialog;
    wxSlider* Slider(size_t nRow) const { return m_sliders[nRow]; }

protected:
    void DrawPreview() override;
    void OnRightClick(int x, int y) override;
    std::string FileText() override;

private:
    void OnSlider(wxCommandEvent& event);
    void OnReset(wxCommandEvent& event);
    void OnMove(wxMoveEvent& event);
    void PositionSliders();

    std::array<wxSlider*, kFaceControls.size()> m_sliders{};
    bool m_bStarted = false;
};

class CPostureEdit : public CPoseEditorBase {
public:
    explicit CPostureEdit(wxWindow* pParent);
    ~CPostureEdit() override;

    bool OnInitDialog() override;
    using CveltoDialog::OnInitDialog;
    int32_t SelectedJoint() const { return m_nJoint; }
    void SelectJoint(int32_t nJoint);
    CRotatorWnd* Rotator(int nAxis) const { return m_rotators[size_t(nAxis)]; }
    bool Modified() const { return m_bModified; }

protected:
    void DrawPreview() override;
    void OnRightClick(int x, int y) override;
    std::string FileText() override;

private:
    void OnJointChosen(wxCommandEvent& event);
    void OnRotator(wxCommandEvent& event);
    void OnCurrentPosture(wxCommandEvent& event);
    void OnMove(wxMoveEvent& event);

    std::array<CRotatorWnd*, 3> m_rotators{};
    int32_t m_nJoint = -1;
    bool m_bStarted = false;
    bool m_bModified = false;
    bool m_bDrawing = false;
    // The camera of the last preview, for picking joints in it.
    CVector m_vEye, m_vTarget, m_vUp;
    std::array<float, 16> m_afProjection{};
};

// The editor open now, or null (main thread).
CFaceEdit* OpenFaceEdit();
CPostureEdit* OpenPostureEdit();

// The main frame's editor message: constructs the editor with the path (or none), runs it
// modally and deletes it.
void RunFaceEditor(const std::string* pPath);
void RunPostureEditor(const std::string* pPath);
// kind 2 face, 3 posture, as the editor message carries it; other kinds open nothing.
void RunPoseEditor(int32_t nKind, std::unique_ptr<std::string> pPath);
