/*
 * Runs the face and posture editors, two modal dialogs sharing their preview, camera and saving
 * through CPoseEditorBase. ShowModal allocates the picture before the base class runs the dialog;
 * OnInitDialog then builds the preview and controls and loads the file in m_strPath, if there is
 * one. Sliders and rotators change the actor directly, and DrawPreview renders it into m_hDIB and
 * refreshes the preview window. Dragging and the wheel alter m_view and redraw, while a right
 * click is passed to the editor concerned.
 */
#include "actors/model/studio/PostureEditors_ui.h"

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <numbers>

#include "actors/model/studio/FaceControlTable.h"
#include "actors/model/studio/PostureEditLogic.h"
#include "actors/model/studio/PostureFiles.h"
#include "base/errors/LogFile.h"
#include "base/image/DibTools_ui.h"
#include "base/image/Dib_ui.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/settings/WndPlacement_ui.h"
#include "base/world/SceneTools.h"
#include "platform/files/ResourcePack.h"
#include "platform/text/Text1252.h"
#include "scene/Scene.h"
#include "ui/toolkit/controls/Rotator_ui.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"

namespace {

// Set by the editors' constructors and cleared by their destructors; these pointers own nothing
// and are null while no such editor exists.
CFaceEdit* g_pFaceEdit = nullptr;
CPostureEdit* g_pPostureEdit = nullptr;

constexpr uint32_t kFaceCaption = 1103;
constexpr uint32_t kPostureCaption = 1102;
constexpr uint32_t kFacePrompt = 1104;
constexpr uint32_t kPosturePrompt = 584;
constexpr const char* kFaceLayout = "FaceEditWindowLayout";
constexpr const char* kPostureLayout = "PostureEditWindowLayout";
// The frame around the picture lies 2 pixels outside it.
constexpr int kFrameGrow = 2;

wxString FromAnsi(const std::string& s) { return wxString::FromUTF8(platform::AnsiToUtf8(s)); }

// The picture in one colour (0x00BBGGRR), for a preview without a scene.
void FillPicture(const DIBHandle& hDIB, uint32_t cr) {
    uint8_t* pBits = DIBBits(hDIB.Lock());
    if (!pBits) return;
    // The low byte is red: 0x00FF8000 gives red 0, green 0x80 and blue 0xFF.
    const uint16_t nPixel = Pack565(uint8_t(cr), uint8_t(cr >> 8), uint8_t(cr >> 16));
    // Bitmap rows are padded to a multiple of four bytes, so rows are stepped by stride and not by
    // twice the width.
    const size_t nStride = DIBRowBytes(kPreviewWidth, 16);
    for (int y = 0; y < kPreviewHeight; ++y)
        for (int x = 0; x < kPreviewWidth; ++x) {
            uint8_t* p = pBits + nStride * size_t(y) + 2 * size_t(x);
            // A 16-bit pixel is stored low byte first.
            p[0] = uint8_t(nPixel);
            p[1] = uint8_t(nPixel >> 8);
        }
}

// A missing resource gives an empty text, so a caption or prompt is blank and the editor still
// opens.
std::string String(uint32_t nId) { return platform::ResourceString(nId).value_or(""); }

uint32_t StyleColour(const char* pszName) {
    uint32_t cr = 0;
    ToolkitPort()->GetStyleColor(pszName, cr);
    return cr;
}

}  // namespace

// The picture with its frame; mouse actions go to the editor.
class CEditorPreviewWnd : public wxWindow {
public:
    // The window is larger than the picture by the frame on each side, so picture pixel (0, 0)
    // lies at (2, 2) of the window.
    CEditorPreviewWnd(wxWindow* pParent, const wxRect& rect, CPoseEditorBase& editor,
                      std::function<void()> fnRedraw, std::function<void(int, int)> fnRightClick)
        : wxWindow(pParent, wxID_ANY, rect.GetPosition() - wxPoint(kFrameGrow, kFrameGrow),
                   rect.GetSize() + wxSize(2 * kFrameGrow, 2 * kFrameGrow)),
          m_editor(editor),
          m_fnRedraw(std::move(fnRedraw)),
          m_fnRightClick(std::move(fnRightClick)) {
        // Leaves the background to OnPaint, which avoids flicker from a separate erase on each
        // redraw.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CEditorPreviewWnd::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, &CEditorPreviewWnd::OnLeftDown, this);
        Bind(wxEVT_LEFT_UP, &CEditorPreviewWnd::OnLeftUp, this);
        Bind(wxEVT_MOTION, &CEditorPreviewWnd::OnMotion, this);
        Bind(wxEVT_MOUSEWHEEL, &CEditorPreviewWnd::OnWheel, this);
        Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
            // Converts to picture coordinates as picking expects them: a click at (12, 7) becomes
            // (10, 5).
            m_fnRightClick(e.GetX() - kFrameGrow, e.GetY() - kFrameGrow);
        });
        // wxWidgets requires a window that captures the mouse to handle this event. The capture is
        // already gone by then, which is why EndDrag tests HasCapture.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndDrag(); });
    }

    // Only the address is kept, so the handle must outlive this window; it is the dialog's own
    // m_hDIB.
    void SetPicture(const DIBHandle* pDIB) { m_pDIB = pDIB; }

private:
    void OnPaint(wxPaintEvent&) {
        // A paint handler has to create its wxPaintDC even when it draws nothing, so this comes
        // before the picture is tested.
        wxPaintDC dc(this);
        const wxSize size = GetClientSize();
        DrawFrameRect(dc, 0, 0, size.x, size.y, StyleColour("DIALOGSHADOW"),
                      StyleColour("DIALOGHIGHLIGHT"));
        if (!m_pDIB || !*m_pDIB) return;
        const wxRect rc(kFrameGrow, kFrameGrow, kPreviewWidth, kPreviewHeight);
        DIBPaint(dc, rc, *m_pDIB, wxRect(0, 0, kPreviewWidth, kPreviewHeight), nullptr);
    }
    void OnLeftDown(wxMouseEvent& e) {
        m_drag.Begin(m_editor.View(), e.GetX(), e.GetY());
        // With the capture, motion and the button's release still arrive when the pointer leaves
        // the preview.
        if (!HasCapture()) CaptureMouse();
        SetCursor(wxCursor(wxCURSOR_SIZING));
    }
    void OnMotion(wxMouseEvent& e) {
        if (!m_drag.Dragging()) return;
        m_drag.Move(m_editor.View(), e.GetX(), e.GetY());
        m_fnRedraw();
    }
    void OnLeftUp(wxMouseEvent&) { EndDrag(); }
    // Reached from the button's release and from a lost capture; the first call ends the drag and
    // a further one returns here.
    void EndDrag() {
        if (!m_drag.Dragging()) return;
        m_drag.End(m_editor.View());
        if (HasCapture()) ReleaseMouse();
        SetCursor(wxNullCursor);
    }
    void OnWheel(wxMouseEvent& e) {
        // Negative rotation means the wheel was turned towards the user.
        CEditorDrag::Wheel(m_editor.View(), e.GetWheelRotation() < 0);
        m_fnRedraw();
    }

public:
    // Public because CreatePreview replaces this initial value with one made for the kind of
    // editor.
    CEditorDrag m_drag{false};

private:
    CPoseEditorBase& m_editor;
    std::function<void()> m_fnRedraw;
    std::function<void(int, int)> m_fnRightClick;
    const DIBHandle* m_pDIB = nullptr;
};

// ---- both editors ----

CPoseEditorBase::CPoseEditorBase(uint32_t nTemplate, wxWindow* pParent, bool bFace)
    : CveltoDialog(nTemplate, pParent), m_pActor(ActorsPort()->OwnerActor()), m_bFace(bFace) {
    Bind(wxEVT_BUTTON, &CPoseEditorBase::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CPoseEditorBase::OnCancel, this, wxID_CANCEL);
}

// Runs after the derived destructor for both editors, whether they were saved, cancelled or never
// shown.
CPoseEditorBase::~CPoseEditorBase() {
    if (CScene* pScene = TheScene()) pScene->Render(0);
}

// Without a picture the dialog is not shown and the caller gets the same answer as after Cancel.
// The 16 bits per pixel must agree with the 565 pixels that FillPicture writes.
int CPoseEditorBase::ShowModal() {
    m_hDIB = DIBCreate(kPreviewWidth, kPreviewHeight, 16);
    if (!m_hDIB) {
        DebugLogText(m_bFace ? "F CFaceEdit no DIBSec\n" : "F CPostureEdit no DIBSec\n");
        return wxID_CANCEL;
    }
    return CveltoDialog::ShowModal();
}

void CPoseEditorBase::CreatePreview(const wxRect& rect) {
    // The lambdas call the editor's virtual functions, so one preview class serves both editors.
    // As a child of the client window it is destroyed along with it.
    m_pPreview = new CEditorPreviewWnd(
        Client(), rect, *this, [this] { DrawPreview(); },
        [this](int x, int y) { OnRightClick(x, y); });
    m_pPreview->m_drag = CEditorDrag(m_bFace);
    m_pPreview->SetPicture(&m_hDIB);
}

void CPoseEditorBase::ShowPicture() {
    if (m_pPreview) m_pPreview->Refresh(false);
}

// Saves under m_strName, asking for a name first if that one is not usable. A cancelled prompt or
// another unusable name returns without EndModal, so the editor stays open with its changes.
void CPoseEditorBase::SaveAndClose(uint32_t nPrompt) {
    // A name that makes no file name is asked for like a missing one.
    if (!EditorNameUsable(m_strName)) {
        CTextEntryDlg entry;
        entry.m_strPrompt = String(nPrompt);
        entry.m_bFileName = 1;
        if (entry.DoModal() != kDlgOK || !EditorNameUsable(entry.m_strText)) return;
        // Has to be stored before FileText runs, since the text is built with the name.
        m_strName = entry.m_strText;
    }
    SaveEditorFile(m_bFace ? EEditorKind::Face : EEditorKind::Posture, m_pActor, m_strName,
                   FileText(), true, m_view);
    EndModal(wxID_OK);
}

void CPoseEditorBase::OnOK(wxCommandEvent&) {
    SaveAndClose(m_bFace ? kFacePrompt : kPosturePrompt);
}

void CPoseEditorBase::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

// ---- the face editor ----

CFaceEdit::CFaceEdit(wxWindow* pParent) : CPoseEditorBase(kFaceEditTemplate, pParent, true) {
    g_pFaceEdit = this;
    m_view.m_nDistance = 10;
    if (m_pActor) {
        // Derives the starting distance from the height of the first part's eight corners, with 10
        // as the minimum. Heights from 150 to 172.6 give 22, the fraction being cut off; a height
        // of 4 gives 10.
        std::span<std::array<CVector, 8>> corners = ActorsPort()->ActorPartCorners(m_pActor);
        if (!corners.empty()) {
            float fMin = FLT_MAX, fMax = -FLT_MAX;
            for (const CVector& v : corners[0]) {
                fMin = std::min(fMin, v.y);
                fMax = std::max(fMax, v.y);
            }
            m_view.m_nDistance = std::max(10, int32_t(fMax - fMin));
        }
    }
    // Bound without an id, so this one handler serves every slider and finds the row from the
    // event's id.
    Bind(wxEVT_SLIDER, &CFaceEdit::OnSlider, this);
    Bind(wxEVT_BUTTON, &CFaceEdit::OnReset, this, kIdEditorReset);
    Bind(wxEVT_MOVE, &CFaceEdit::OnMove, this);
}

CFaceEdit::~CFaceEdit() {
    // The field table is kept outside the dialog, so it is emptied when the editor goes.
    FaceControlsClear();
    g_pFaceEdit = nullptr;
}

bool CFaceEdit::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    SetTitle(FromAnsi(String(kFaceCaption)));
    CreatePreview(wxRect(10, 10, kPreviewWidth, kPreviewHeight));
    // Done while m_bStarted is false, so a move caused by restoring the placement is not saved
    // again.
    LoadWndPlacement(*this, kFaceLayout, false);
    DrawPreview();
    // Without face controls no sliders are made and Reset and OK are disabled, leaving the preview
    // and Cancel.
    if (!FaceControlsPrepare(m_pActor, FaceControlScriptText)) {
        if (wxWindow* p = FindWindow(kIdFaceNoFace)) p->Show();
        if (wxWindow* p = FindWindow(kIdEditorReset)) p->Disable();
        if (wxWindow* p = FindWindow(wxID_OK)) p->Disable();
        m_bStarted = true;
        return true;
    }
    int x = 210, y = 5;
    const auto& fields = FaceControlFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        // A skipped field leaves a null in m_sliders, which the other methods test for. The index
        // i still counts it, so sliders, fields and kFaceControls stay in step.
        if (fields[i].m_nIndex < 0) continue;
        // Rows are 20 apart from 5, so 14 fit (the last at 265); the next would be at 285 and
        // starts the second column.
        if (y > 280) {
            x = 410;
            y = 5;
        }
        new wxStaticText(Client(), wxID_ANY, FromAnsi(fields[i].m_strText), wxPoint(x, y),
                         wxSize(75, 15));
        // The id carries the row, which OnSlider recovers by subtracting kIdFaceSliderFirst.
        m_sliders[i] = new wxSlider(Client(), kIdFaceSliderFirst + int(i), 0, 0, 100,
                                    wxPoint(x + 75, y), wxSize(100, 15));
        y += 20;
    }
    ApplyStyleToControls();
    // A file that does not load leaves the actor as it is, and the sliders show it.
    if (m_strPath.empty() || !LoadEditorFile(EEditorKind::Face, m_pActor, m_strPath, m_strName))
        FaceControlsReadActor(m_pActor);
    if (!m_strName.empty()) SetTitle(FromAnsi(m_strName));
    // Comes after the file or the actor has filled the field values that the positions are
    // computed from.
    PositionSliders();
    DrawPreview();
    m_bStarted = true;
    return true;
}

void CFaceEdit::PositionSliders() {
    const auto& fields = FaceControlFields();
    for (size_t i = 0; i < m_sliders.size(); ++i)
        if (m_sliders[i])
            m_sliders[i]->SetValue(FaceValueToPosition(kFaceControls[i], fields[i].m_fValue));
}

void CFaceEdit::DrawPreview() {
    uint8_t* pHeader = m_hDIB.Lock();
    if (!pHeader) return;
    CScene* pScene = TheScene();
    if (m_pActor && pScene) {
        // The camera outputs are null because this editor picks no parts; its right click ignores
        // the point.
        pScene->RenderActorToDIB(m_pActor, -1, pHeader, DIBBits(pHeader), m_view.m_fOffset,
                                 float(-m_view.m_nAngle * std::numbers::pi / 180.0),
                                 float(m_view.m_nDistance), kActorImageFace, nullptr, nullptr,
                                 nullptr, nullptr);
    } else {
        FillPicture(m_hDIB, StyleColour("PREVIEWBK0"));
    }
    ShowPicture();
}

void CFaceEdit::OnRightClick(int, int) {
    SwapPreviewBackground();
    DrawPreview();
}

std::string CFaceEdit::FileText() { return FaceFileText(m_strName); }

void CFaceEdit::OnSlider(wxCommandEvent& event) {
    const int nRow = event.GetId() - kIdFaceSliderFirst;
    // Also turns away events from sliders outside the table's rows.
    if (nRow < 0 || size_t(nRow) >= m_sliders.size() || !m_sliders[size_t(nRow)]) return;
    const int nPosition = std::clamp(m_sliders[size_t(nRow)]->GetValue(), 0, 100);
    FaceControlApply(m_pActor, size_t(nRow),
                     FacePositionToValue(kFaceControls[size_t(nRow)], nPosition));
    // This editor's DrawPreview does not update the parts itself, so the new value must reach them
    // before rendering.
    if (m_pActor) ActorsPort()->ActorUpdateParts(m_pActor, false, false);
    DrawPreview();
}

void CFaceEdit::OnReset(wxCommandEvent&) {
    FaceControlsReset(m_pActor);
    // The reset changes values behind the sliders, so they are positioned again from the fields.
    PositionSliders();
    if (m_pActor) ActorsPort()->ActorUpdateParts(m_pActor, false, false);
    DrawPreview();
}

void CFaceEdit::OnMove(wxMoveEvent& event) {
    event.Skip();
    // Moves during creation are not the user's and must not replace the stored placement.
    if (m_bStarted) SaveWndPlacement(*this, kFaceLayout);
}

// ---- the posture editor ----

CPostureEdit::CPostureEdit(wxWindow* pParent)
    : CPoseEditorBase(kPostureEditTemplate, pParent, false) {
    g_pPostureEdit = this;
    const void* pPreview = nullptr;
    double dDistance = 0;
    // Only the distance is used; the preview pointer merely receives the other output.
    ActorPreviewSize(m_pActor, 0, 0, &pPreview, &dDistance);
    m_view.m_nDistance = int32_t(dDistance);
    m_view.m_fOffset = 0.0f;
    Bind(wxEVT_CHOICE, &CPostureEdit::OnJointChosen, this, kIdPostureJoints);
    Bind(EVT_ROTN_ANGLECHANGED, &CPostureEdit::OnRotator, this);
    Bind(wxEVT_BUTTON, &CPostureEdit::OnCurrentPosture, this, kIdEditorReset);
    Bind(wxEVT_MOVE, &CPostureEdit::OnMove, this);
}

CPostureEdit::~CPostureEdit() { g_pPostureEdit = nullptr; }

bool CPostureEdit::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    SetTitle(FromAnsi(String(kPostureCaption)));
    CreatePreview(wxRect(10, 5, kPreviewWidth, kPreviewHeight));
    // These controls mark where the rotators go and are hidden once read. If they are missing, the
    // rotators go to (200, 40), (200, 130) and (200, 220).
    constexpr std::array<int, 3> kPlaces = {1094, 1095, 1096};
    // The order is that of the axes 0, 1 and 2, on which SelectJoint relies when it sets the
    // ranges.
    constexpr std::array<int, 3> kIds = {kRotatorFlex, kRotatorTwist, kRotatorPivot};
    for (size_t i = 0; i < kPlaces.size(); ++i) {
        wxWindow* pPlace = FindWindow(kPlaces[i]);
        const wxPoint pt = pPlace ? pPlace->GetPosition() : wxPoint(200, 40 + 90 * int(i));
        if (pPlace) pPlace->Hide();
        m_rotators[i] = CreateRotator(Client(), pt, kIds[i], 0);
    }
    LoadWndPlacement(*this, kPostureLayout, false);
    if (auto* pJoints = dynamic_cast<wxChoice*>(FindWindow(kIdPostureJoints))) {
        pJoints->Clear();
        for (const std::string& strJoint : PostureJointNames(m_pActor))
            pJoints->Append(FromAnsi(strJoint));
        pJoints->SetSelection(wxNOT_FOUND);
    }
    m_nJoint = -1;
    // A failed load keeps the general caption, and the editor goes on with the actor.
    if (!m_strPath.empty() && LoadEditorFile(EEditorKind::Posture, m_pActor, m_strPath, m_strName))
        SetTitle(FromAnsi(m_strName));
    DrawPreview();
    m_bStarted = true;
    return true;
}

// Shared by the joint list and a pick in the preview. wxChoice::SetSelection sends no event, so
// updating the list does not lead back here. The redraw passes the new joint to the renderer.
void CPostureEdit::SelectJoint(int32_t nJoint) {
    m_nJoint = nJoint;
    if (auto* pJoints = dynamic_cast<wxChoice*>(FindWindow(kIdPostureJoints)))
        pJoints->SetSelection(nJoint);
    for (int nAxis = 0; nAxis < 3; ++nAxis)
        if (m_rotators[size_t(nAxis)])
            m_rotators[size_t(nAxis)]->SetRange(JointRotatorRange(m_pActor, nJoint, nAxis),
                                                JointAngle(m_pActor, nJoint, nAxis));
    DrawPreview();
}

void CPostureEdit::DrawPreview() {
    // A call that arrives while a drawing is under way returns here instead of rendering into the
    // same picture again.
    if (!m_pActor || m_bDrawing) return;
    uint8_t* pHeader = m_hDIB.Lock();
    CScene* pScene = TheScene();
    if (!pHeader) return;
    m_bDrawing = true;
    try {
        // Brings the parts in line with changed angles before they are rendered, so this editor's
        // handlers need not do it.
        ActorsPort()->ActorUpdateParts(m_pActor, false, false);
        if (pScene)
            pScene->RenderActorToDIB(
                m_pActor, m_nJoint, pHeader, DIBBits(pHeader), m_view.m_fOffset,
                float(-m_view.m_nAngle * std::numbers::pi / 180.0), float(m_view.m_nDistance), 0,
                &m_vEye, &m_vTarget, &m_vUp, m_afProjection.data());
        else
            FillPicture(m_hDIB, StyleColour("PREVIEWBK0"));
    } catch (...) {
        // The exception is logged and goes no further, so m_bDrawing is cleared below; left set,
        // it would block every later drawing.
        DebugLogText("C PE::RA\n");
    }
    m_bDrawing = false;
    ShowPicture();
}

// A click on the actor selects the joint with the number of the part hit; a click beside it, or
// without a scene, exchanges the background colours. Picking uses the camera stored by the last
// rendering.
void CPostureEdit::OnRightClick(int x, int y) {
    CScene* pScene = TheScene();
    int32_t nPart = -1, nChunk = -1, nFace = -1;
    if (!pScene || !m_pActor ||
        !pScene->PickActorPart(x, y, m_pActor, nPart, nChunk, nFace, m_vEye, m_vTarget, m_vUp,
                               m_afProjection.data(), kPreviewWidth, kPreviewHeight)) {
        SwapPreviewBackground();
        DrawPreview();
        return;
    }
    SelectJoint(nPart);
}

std::string CPostureEdit::FileText() { return PostureFileText(m_pActor, m_strName); }

void CPostureEdit::OnJointChosen(wxCommandEvent& event) { SelectJoint(event.GetSelection()); }

void CPostureEdit::OnRotator(wxCommandEvent& event) {
    if (!m_bStarted || m_nJoint < 0) return;
    // The event packs the rotator's id into the high word and the angle into the low one: 381 <<
    // 16 | 90 is twist at 90.
    const auto wParam = uint32_t(event.GetExtraLong());
    if (!ApplyRotatorAngle(m_pActor, m_nJoint, int32_t(wParam >> 16), int32_t(wParam & 0xFFFF)))
        return;
    DrawPreview();
    // Reached only when the change was accepted, so a rejected one does not mark the posture
    // modified.
    m_bModified = true;
}

void CPostureEdit::OnCurrentPosture(wxCommandEvent&) {
    // If the posture is not in the cache the joints stay as they are, and only the view's angle
    // goes back to 0.
    BackToCurrentPosture(m_pActor);
    m_view.m_nAngle = 0;
    DrawPreview();
}

// The placement is kept the way the face editor keeps its own, so that it is there to restore.
void CPostureEdit::OnMove(wxMoveEvent& event) {
    event.Skip();
    if (m_bStarted) SaveWndPlacement(*this, kPostureLayout);
}

// ---- entry points ----

CFaceEdit* OpenFaceEdit() { return g_pFaceEdit; }
CPostureEdit* OpenPostureEdit() { return g_pPostureEdit; }

void RunFaceEditor(const std::string* pPath) {
    auto pDlg = std::make_unique<CFaceEdit>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    // Set between construction and ShowModal because OnInitDialog reads the path to load the file.
    if (pPath) pDlg->m_strPath = *pPath;
    pDlg->ShowModal();
}

void RunPostureEditor(const std::string* pPath) {
    auto pDlg = std::make_unique<CPostureEdit>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    if (pPath) pDlg->m_strPath = *pPath;
    pDlg->ShowModal();
}

// Kind 2 opens the face editor, 3 the posture editor, and other values do nothing. pPath owns the
// string until this returns, and the editor takes its own copy.
void RunPoseEditor(int32_t nKind, std::unique_ptr<std::string> pPath) {
    if (nKind == 2) RunFaceEditor(pPath.get());
    if (nKind == 3) RunPostureEditor(pPath.get());
}
