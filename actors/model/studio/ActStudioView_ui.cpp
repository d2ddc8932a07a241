/*
 * Runs the studio panel: a folder box that fills an outfit list, colour wells, three command
 * buttons and an actor preview turned and zoomed with the mouse. Create must succeed first, as it
 * makes the preview image and the controls and then registers the panel; Enter and Leave bracket
 * each visit. A list choice loads through a delay timer, and a well posts its colour to the panel;
 * both end in callbacks held by StudioDressing, while StudioState holds the preview actor and
 * folder names. DrawPreview renders into a memory image that OnPaint copies to the window, except
 * during a wipe, when ProgressWipe supplies the picture.
 */
#include "actors/model/studio/ActStudioView_ui.h"

#include <wx/colordlg.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>

#include <algorithm>
#include <climits>
#include <numbers>

#include "actors/model/PartTexture.h"
#include "actors/model/StudioTextures.h"
#include "actors/model/studio/ActorSaveDlg_ui.h"
#include "base/errors/LogFile.h"
#include "base/image/DibTools.h"
#include "base/image/DibTools_ui.h"
#include "base/image/Dib_ui.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/world/SceneTools.h"
#include "platform/files/ResourcePack.h"
#include "platform/text/Text1252.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "scene/Scene.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/tips/HoverTipWnd_ui.h"

wxDEFINE_EVENT(EVT_STUDIO_WELL_CHANGED, wxCommandEvent);

namespace {

// Captions and tips of Wear, Save and Leave; the labels.
constexpr std::array<uint32_t, kStudioButtons> kButtonCaptions{123, 124, 125};
// The three button tables and m_buttons share one index: 0 is Wear, 1 is Save, 2 is Leave.
// EnableWear and Enter use the numbers 0 and 2 directly, so the order must stay the same
// everywhere.
constexpr std::array<uint32_t, kStudioButtons> kButtonTips{139, 140, 141};
constexpr std::array<int, kStudioButtons> kButtonIds{kIdStudioWear, kIdStudioSave, kIdStudioLeave};
constexpr uint32_t kStrTitle = 135;
constexpr uint32_t kStrListLabel = 136;
constexpr uint32_t kStrFolderLabel = 137;
constexpr uint32_t kStrHint = 138;
constexpr uint32_t kStrTip = 142;
constexpr uint32_t kMsgStudioInfo = 1225;

// The frame around the preview lies 2 pixels outside it.
constexpr int kFrameGrow = 2;

// A missing resource gives an empty text instead of an error. Resource texts and outfit names are
// in the ANSI code page, so they pass through UTF-8 on the way to wx.
std::string String(uint32_t nId) { return platform::ResourceString(nId).value_or(""); }
wxString WxString(uint32_t nId) { return wxString::FromUTF8(platform::AnsiToUtf8(String(nId))); }
wxString FromAnsi(const std::string& s) { return wxString::FromUTF8(platform::AnsiToUtf8(s)); }
// This is the way back for texts read from the controls. It has to reproduce the stored name
// exactly, because OnFolderSelection looks folders up by comparing strings.
std::string ToAnsi(const wxString& s) { return platform::Utf8ToAnsi(s.ToStdString(wxConvUTF8)); }

wxRect WxRect(const CStudioRect& r) { return {r.l, r.t, r.Width(), r.Height()}; }

// Red goes in the low byte, so the colour (255, 128, 0) becomes 0x0080FF. FromColourRef takes it
// apart the same way and ignores everything above bit 23.
uint32_t ToColourRef(const wxColour& c) {
    return uint32_t(c.Red()) | uint32_t(c.Green()) << 8 | uint32_t(c.Blue()) << 16;
}
wxColour FromColourRef(uint32_t cr) { return wxColour(uint8_t(cr), uint8_t(cr >> 8), uint8_t(cr >> 16)); }

}  // namespace

// ---- a colour well ----

CStudioWell::CStudioWell(wxWindow* pParent, int nId, const wxRect& rect)
    : wxWindow(pParent, nId, rect.GetPosition(), rect.GetSize()) {
    // OnPaint covers the whole client area itself, so wx is told not to erase the background
    // first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CStudioWell::OnPaint, this);
    Bind(wxEVT_LEFT_UP, &CStudioWell::OnClick, this);
}

// The event is posted, not processed, so the panel's handler runs later from the event loop, after
// the click handler has returned. It goes to the parent with the well's id and the 24-bit colour
// as its integer value.
void CStudioWell::ChangeColour(uint32_t cr) {
    m_crColour = cr & 0xFFFFFF;
    Refresh();
    wxCommandEvent event(EVT_STUDIO_WELL_CHANGED, GetId());
    event.SetEventObject(this);
    event.SetInt(int(m_crColour));
    wxPostEvent(GetParent(), event);
}

void CStudioWell::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    PaintDialogBackground(dc, this, wxRect(size));
    DrawFrameRect(dc, 0, 0, size.x, size.y, StyleColor(SC_DIALOGSHADOW),
                  StyleColor(SC_DIALOGHIGHLIGHT));
    // A disabled well shows no colour: the outfit has no slot for it.
    if (!IsEnabled()) return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(FromColourRef(m_crColour)));
    // The colour lies 3 pixels inside the well on every side, which keeps it off the frame: a well
    // of 60 by 20 shows a field of 54 by 14.
    dc.DrawRectangle(3, 3, size.x - 6, size.y - 6);
}

void CStudioWell::OnClick(wxMouseEvent&) {
    if (!IsEnabled()) return;
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(FromColourRef(m_crColour));
    // The dialog opens on the current colour. Cancelling returns before ChangeColour, so the panel
    // hears nothing.
    wxColourDialog dlg(this, &data);
    if (dlg.ShowModal() != wxID_OK) return;
    ChangeColour(ToColourRef(dlg.GetColourData().GetColour()));
}

// ---- the panel ----

CActStudioView::CActStudioView(int32_t nScreenHeight)
    : m_metrics(StudioMetricsForScreen(nScreenHeight)), m_timer(this, kIdStudioOutfitTimer) {}

CActStudioView::~CActStudioView() {
    m_timer.Stop();
    // The registrations are cleared only while they still point to this panel, so destroying an
    // old panel does not unregister a newer one. The save callback captures this panel and has to
    // go with it.
    if (StudioPanel() == this) SetStudioPanel(nullptr);
    if (StudioDressPanel() == this) {
        SetStudioDressPanel(nullptr);
        StudioDressing().fnSaveDialog = nullptr;
    }
}

// Returns false when the window or the preview image cannot be made. Both are tried before
// anything is bound or registered, so a failed panel never becomes the current one.
bool CActStudioView::Create(wxWindow* pParent, wxWindowID nId) {
    if (!wxPanel::Create(pParent, nId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The image is 4 pixels smaller than the preview metrics in each direction, 2 for each side.
    // Its 16 bits per pixel are what FillImage relies on when it writes 5-6-5 colours.
    m_hDIB = DIBCreate(m_metrics.nPreviewWidth - 2 * kFrameGrow,
                       m_metrics.nPreviewHeight - 2 * kFrameGrow, 16);
    if (!m_hDIB) {
        DebugLogText("F CDressDlg no DIBSec\n");
        return false;
    }
    m_pList = new wxListBox(this, kIdStudioList, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                            wxLB_SINGLE | wxLB_SORT | wxLB_ALWAYS_SB | wxBORDER_SUNKEN);
    m_pFolders = new wxChoice(this, kIdStudioFolders, wxDefaultPosition, wxDefaultSize, 0,
                              nullptr, wxCB_SORT);
    // The rectangle is a placeholder that PlaceControls replaces. The ids run on from
    // kIdStudioFirstWell, one for each well.
    for (int i = 0; i < kStudioWells; ++i)
        m_wells[size_t(i)] = new CStudioWell(this, kIdStudioFirstWell + i, wxRect(0, 0, 60, 20));
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i] = new CHoverTipWnd(this, kButtonIds[i], WxString(kButtonCaptions[i]));
        m_buttons[i]->SetTipText(String(kButtonTips[i]));
    }
    const wxFont& font = StyleWxFont(SF_DIALOG);
    if (font.IsOk()) {
        m_pList->SetFont(font);
        m_pFolders->SetFont(font);
    }
    for (const std::string& strName : StudioState().outfitNames) m_pFolders->Append(FromAnsi(strName));
    // All controls must exist by now: the layout asks the buttons for their best size, and
    // PlaceControls uses the wells, list and folder box without checking them.
    PlaceControls(true);

    Bind(wxEVT_PAINT, &CActStudioView::OnPaint, this);
    Bind(wxEVT_SIZE, &CActStudioView::OnSize, this);
    Bind(wxEVT_BUTTON, &CActStudioView::OnWear, this, kIdStudioWear);
    Bind(wxEVT_BUTTON, &CActStudioView::OnSave, this, kIdStudioSave);
    Bind(wxEVT_BUTTON, &CActStudioView::OnLeave, this, kIdStudioLeave);
    Bind(wxEVT_LISTBOX, &CActStudioView::OnListSelection, this, kIdStudioList);
    Bind(wxEVT_CHOICE, &CActStudioView::OnFolderSelection, this, kIdStudioFolders);
    Bind(wxEVT_TIMER, &CActStudioView::OnOutfitTimer, this, kIdStudioOutfitTimer);
    // Bound without an id, so one handler serves all the wells.
    Bind(EVT_STUDIO_WELL_CHANGED, &CActStudioView::OnWellChanged, this);
    Bind(wxEVT_LEFT_DOWN, &CActStudioView::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CActStudioView::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CActStudioView::OnLeftUp, this);
    Bind(wxEVT_MOUSEWHEEL, &CActStudioView::OnWheel, this);
    // wx expects a window that captures the mouse to handle losing it. The drag ends here as on a
    // button release, and EndDrag releases the capture only if the panel still has it.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndDrag(); });
    // Destroy events of child windows travel up to the panel too, so the timer is stopped only
    // when the panel itself is the one going away.
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == this) m_timer.Stop();
        e.Skip();
    });
    SetStudioPanel(this);
    SetStudioDressPanel(this);
    StudioDressing().fnSaveDialog = [this] { OpenSaveDialog(); };
    return true;
}

std::array<std::array<int32_t, 2>, kStudioButtons> CActStudioView::ButtonSizes() const {
    std::array<std::array<int32_t, 2>, kStudioButtons> sizes{};
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        // A button that has not been made yet counts as 75 by 23, so the layout can be computed
        // without it.
        const wxSize size = m_buttons[i] ? m_buttons[i]->GetBestSize() : wxSize(75, 23);
        sizes[i] = {size.x, size.y};
    }
    return sizes;
}

int32_t CActStudioView::TextHeight() const {
    wxClientDC dc(const_cast<CActStudioView*>(this));
    const wxFont& font = StyleWxFont(SF_DIALOG);
    dc.SetFont(font.IsOk() ? font : GetFont());
    return dc.GetCharHeight();
}

// Recomputes the layout for the present width and moves the controls to it. The wells, list and
// folder box follow every resize; the buttons are placed only with bCreate set.
void CActStudioView::PlaceControls(bool bCreate) {
    m_layout = StudioLayout(m_metrics, GetClientSize().x, bCreate, TextHeight(), ButtonSizes());
    for (size_t i = 0; i < m_wells.size(); ++i) m_wells[i]->SetSize(WxRect(m_layout.wells[i]));
    m_pList->SetSize(WxRect(m_layout.list));
    // A drop-down list's height is its own; only its place and width follow the layout.
    const CStudioRect& box = m_layout.folderBox;
    m_pFolders->SetSize(box.l, box.t, box.Width(), -1);
    if (!bCreate) return;
    for (size_t i = 0; i < m_buttons.size(); ++i) m_buttons[i]->SetSize(WxRect(m_layout.buttons[i]));
}

void CActStudioView::EnableWear(bool bEnable) { m_buttons[0]->Enable(bEnable); }

// Remembers the folder and replaces the list's contents. The list box sorts its entries, so their
// positions need not match the order FolderOutfits gives.
void CActStudioView::ListFolderOutfits(const std::string& strFolder) {
    m_strFolder = strFolder;
    m_pList->Clear();
    for (const std::string& strName : FolderOutfits(strFolder)) m_pList->Append(FromAnsi(strName));
}

bool CActStudioView::WriteOwnerTemplate(const std::string& strPath) {
    return WriteActorTemplateFile(ActorsPort()->OwnerActor(), strPath);
}

void CActStudioView::StopOutfitTimer() { m_timer.Stop(); }

void CActStudioView::OpenSaveDialog() {
    // The revert comes before the dialog is built, because the dialog is given the worn part list
    // as it stands at that moment.
    StudioPanelRevert(*this);
    Refresh(false);
    CActStudioState& state = StudioState();
    CActorSaveDlg dlg(this, ActorsPort()->OwnerActor(), state.worn.m_pHead.get(), state.strSoul);
    dlg.ShowModal();
}

// Describes the dialog style font for code that does not use wx. Without a valid style font the
// request keeps its defaults. The weight is reduced to two values, so a semi-bold 600 is asked for
// as 400.
platform::CFontRequest CActStudioView::DialogFont() {
    platform::CFontRequest request;
    const wxFont& font = StyleWxFont(SF_DIALOG);
    if (!font.IsOk()) return request;
    request.strFace = font.GetFaceName().utf8_string();
    request.nHeight = font.GetPixelSize().GetHeight();
    request.nWeight = font.GetWeight() >= wxFONTWEIGHT_BOLD ? 700 : 400;
    request.bItalic = font.GetStyle() == wxFONTSTYLE_ITALIC;
    return request;
}

std::optional<std::string> CActStudioView::SelectedOutfit() {
    const int nSel = m_pList->GetSelection();
    if (nSel == wxNOT_FOUND) return std::nullopt;
    return ToAnsi(m_pList->GetString(unsigned(nSel)));
}

// Brings the panel to a clean start for a visit: no assembly, no pending load, no wipe, Wear and
// the wells disabled. The wipe has to end here because DrawPreview returns at once while one is
// active.
void CActStudioView::Enter() {
    m_assembly = CAsmRef();
    m_timer.Stop();
    m_wipe.End();
    m_pList->Clear();
    // The second entry of the sorted box: the first sub-folder when "Outfits" sorts first.
    if (m_pFolders->GetCount() > 1) {
        m_pFolders->SetSelection(1);
        // SetSelection sends no event in wx, so the handler is called directly to fill the outfit
        // list.
        wxCommandEvent none;
        OnFolderSelection(none);
    }
    EnableWear(false);
    for (CStudioWell* pWell : m_wells) pWell->Enable(false);

    ClearStudioTextures();
    StudioMakePreview(true);

    // 250 is the starting value that remains if ActorPreviewSize does not set a distance. The call
    // needs the preview actor, so it follows StudioMakePreview.
    double dDistance = 250.0;
    const void* pPreviewObject = nullptr;
    ActorPreviewSize(StudioState().pPreview.get(), 0, 0, &pPreviewObject, &dDistance);
    m_camera.fTargetOffset = 0.0f;
    m_camera.Reset(dDistance);

    // The Leave button must be reachable: the main window grows to show it.
    const CStudioRect& leave = m_layout.buttons[2];
    std::shared_ptr<IShellPort> pShell = ShellPort();
    if (leave.b > GetClientSize().y) {
        if (std::optional<std::array<int32_t, 4>> rc = pShell->MainRect()) {
            const wxPoint bottom = ClientToScreen(wxPoint(0, leave.b));
            // The new bottom edge works out as the button's bottom plus the bar height plus 20.
            // With the button ending at 1000 on screen, the window at 960 and a bar of 30, the
            // growth is 1000 - 960 + 30 + 20 = 90 and the new edge is 1050.
            const int32_t nGrow = bottom.y - (*rc)[3] + pShell->FrameBarHeight() + 20;
            pShell->SetMainRect((*rc)[0], (*rc)[1], (*rc)[2], (*rc)[3] + nGrow);
        }
    }
    DrawPreview();
    // Posted, as the main frame's message 1225: the dialog opens once the entry has finished.
    if (StudioState().bTip)
        platform::MainQueue().Post(
            [] { ToolkitPort()->InfoDlg(int32_t(kStrTip), nullptr, nullptr, "NoWarnStudioTip", nullptr); },
            kMsgStudioInfo);
}

void CActStudioView::Leave() {
    // The timer stops before the preview is dropped, so a delayed outfit load cannot arrive after
    // the visit has ended.
    m_timer.Stop();
    EndCompositionRecording();
    StudioDropPreview();
}

void CActStudioView::RebuildPreview() {
    StudioMakePreview(false);
    EnableWear(false);
    DrawPreview();
}

void CActStudioView::Restyle() {
    const wxFont& font = StyleWxFont(SF_DIALOG);
    if (font.IsOk()) {
        m_pList->SetFont(font);
        m_pFolders->SetFont(font);
    }
    for (CStudioWell* pWell : m_wells) {
        // A disabled well reads the colours only while enabled.
        const bool bEnabled = pWell->IsEnabled();
        // The well is enabled just for the Restyle call and then gets its former state back, so
        // restyling does not open a well that has no slot.
        pWell->Enable(true);
        pWell->Restyle();
        pWell->Enable(bEnabled);
    }
    Refresh();
}

void CActStudioView::FillImage(uint32_t cr) {
    uint8_t* pHeader = m_hDIB.Lock();
    if (!pHeader) return;
    FillDib16(pHeader, Pack565(uint8_t(cr), uint8_t(cr >> 8), uint8_t(cr >> 16)));
}

// Renders the preview actor into the memory image and asks for a repaint; nothing reaches the
// window here. Without a scene or actor, or when rendering fails, the image is filled with the
// dialog colour so that no old picture remains. The camera angle is in degrees and is negated and
// turned into radians, so 90 becomes about -1.571.
void CActStudioView::DrawPreview() {
    if (m_wipe.Active()) return;
    uint8_t* pHeader = m_hDIB.Lock();
    if (!pHeader) return;
    CScene* pScene = TheScene();
    CActor* pPreview = StudioState().pPreview.get();
    const bool bDrawn =
        pScene && pPreview &&
        pScene->RenderActorToDIB(pPreview, -1, pHeader, DIBBits(pHeader), m_camera.fTargetOffset,
                                 float(-m_camera.nAngle * std::numbers::pi / 180.0),
                                 float(m_camera.nDistance), 0, nullptr, nullptr, nullptr,
                                 nullptr) != 0;
    if (!bDrawn) FillImage(StyleColor(SC_DIALOGBK));
    wxRect rc = WxRect(m_layout.preview);
    // Grown by 3 pixels on each side, the area takes in the frame that PaintPreview draws around
    // the picture.
    RefreshRect(rc.Inflate(kFrameGrow + 1), false);
}

// Step 0 starts the wipe, INT_MAX ends it, and any other value advances it. The edge then comes
// from the clock and not from nStep, so uneven calls do not change its speed.
void CActStudioView::ProgressWipe(int32_t nStep) {
    const CStudioRect& rc = m_layout.preview;
    if (nStep == 0) {
        m_wipe.Start(platform::TickCount64());
        // A bitmap needs at least one pixel in each direction, so an empty preview rectangle is
        // raised to 1 by 1.
        m_wipePicture = wxBitmap(std::max(1, rc.Width()), std::max(1, rc.Height()));
        wxMemoryDC dc(m_wipePicture);
        FillGradientLines(dc, rc.Width(), rc.Height(), StyleColor(SC_PREVIEWBK0),
                          StyleColor(SC_PREVIEWBK1));
        // With -1 there is no edge yet, and PaintPreview goes on showing the actor image until the
        // first step gives one.
        m_nWipeEdge = -1;
        return;
    }
    if (nStep == INT_MAX) {
        // The wipe ends before DrawPreview is called, which would otherwise return without
        // drawing.
        m_wipe.End();
        m_wipePicture = wxBitmap();
        m_nWipeEdge = -1;
        DrawPreview();
        return;
    }
    std::optional<int32_t> edge = m_wipe.Step(platform::TickCount64(), rc.t, rc.Height());
    if (!edge) return;
    m_nWipeEdge = *edge;
    // The edge is a y position in the panel, so with the preview's top at 40 and the edge at 100,
    // the 60 rows between them are repainted. Update paints them right away instead of waiting for
    // the event loop.
    RefreshRect(wxRect(rc.l, rc.t, rc.Width(), std::max(0, *edge - rc.t)), false);
    Update();
}

// ---- drawing ----

void CActStudioView::OnPaint(wxPaintEvent&) {
    // This buffered DC requires the wxBG_STYLE_PAINT style that Create sets.
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    PaintDialogBackground(dc, this, wxRect(size));

    const wxFont& font = StyleWxFont(SF_DIALOG);
    dc.SetFont(font.IsOk() ? font : GetFont());
    dc.SetTextForeground(StyleWxColour(StyleColor(SC_DIALOGTEXT)));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    auto label = [&](uint32_t nId, const CStudioRect& r, int nAlign) {
        dc.DrawLabel(WxString(nId), WxRect(r), nAlign);
    };
    label(kStrTitle, m_layout.title, wxALIGN_CENTER);
    label(kStrListLabel, m_layout.listLabel, wxALIGN_LEFT | wxALIGN_BOTTOM);
    label(kStrFolderLabel, m_layout.folderLabel, wxALIGN_LEFT | wxALIGN_BOTTOM);
    // The hint wraps inside its rectangle.
    {
        const CStudioRect& r = m_layout.hint;
        wxString text = WxString(kStrHint), line, wrapped;
        for (const wxString& word : wxSplit(text, ' ')) {
            const wxString next = line.empty() ? word : line + " " + word;
            // A line is broken before the word that would make it too wide. The test for an empty
            // line lets a single word wider than the rectangle stand on its own line instead of
            // producing a blank one.
            if (!line.empty() && dc.GetTextExtent(next).x > r.Width()) {
                wrapped += line + "\n";
                line = word;
            } else {
                line = next;
            }
        }
        // The loop stores a line only when the next word starts a new one, so the last line is
        // still waiting here.
        wrapped += line;
        dc.DrawLabel(wrapped, WxRect(r), wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);
    }

    PaintPreview(dc);
}

void CActStudioView::PaintPreview(wxDC& dc) {
    const CStudioRect& rc = m_layout.preview;
    if (m_wipe.Active() && m_wipePicture.IsOk() && m_nWipeEdge > rc.t) {
        // The picture starts at the preview's top, so the labels above it stay.
        wxMemoryDC src(m_wipePicture);
        // An edge past the bottom is cut to the preview: with top 40, bottom 240 and edge 300, 200
        // rows are copied.
        const int nRows = std::min(m_nWipeEdge, rc.b) - rc.t;
        dc.Blit(rc.l, rc.t, rc.Width(), nRows, &src, 0, 0);
        auto line = [&](int y, const wxColour& c) {
            dc.SetPen(wxPen(c));
            dc.DrawLine(rc.l, y, rc.r, y);
        };
        // The edge is a bright line between two darker ones. For an edge at 100, row 98 is bright
        // and rows 97 and 99 are dark.
        line(m_nWipeEdge - 2, wxColour(120, 240, 160));
        line(m_nWipeEdge - 1, wxColour(60, 120, 80));
        line(m_nWipeEdge - 3, wxColour(60, 120, 80));
    } else if (m_hDIB) {
        DIBPaint(dc, WxRect(rc), m_hDIB, wxRect(0, 0, rc.Width(), rc.Height()), nullptr);
    }
    DrawFrameRect(dc, rc.l - kFrameGrow - 1, rc.t - kFrameGrow - 1,
                  rc.Width() + 2 * (kFrameGrow + 1), rc.Height() + 2 * (kFrameGrow + 1),
                  StyleColor(SC_DIALOGHIGHLIGHT), StyleColor(SC_DIALOGSHADOW));
}

void CActStudioView::OnSize(wxSizeEvent& event) {
    if (m_pList) PlaceControls(false);
    // The labels and the preview frame are painted at layout positions, so a new size needs the
    // whole panel repainted and not just the controls moved.
    Refresh();
    event.Skip();
}

// ---- commands ----

void CActStudioView::OnWear(wxCommandEvent&) {
    CActStudioState& state = StudioState();
    state.bWorn = true;
    state.bModified = true;
    if (StudioDressing().fnWear) StudioDressing().fnWear();
}

void CActStudioView::OnSave(wxCommandEvent&) {
    // Create points this callback at OpenSaveDialog.
    if (StudioDressing().fnSaveDialog) StudioDressing().fnSaveDialog();
}

void CActStudioView::OnLeave(wxCommandEvent&) {
    if (CScene* pScene = TheScene()) StudioLeaveCommand(*pScene);
}

// Each selection restarts the one-shot delay, so moving quickly through the list with the arrow
// keys loads just the entry where the user stops.
void CActStudioView::OnListSelection(wxCommandEvent&) {
    m_timer.Stop();
    m_timer.StartOnce(kStudioOutfitDelayMs);
}

void CActStudioView::OnOutfitTimer(wxTimerEvent&) {
    m_timer.Stop();
    if (StudioDressing().fnLoadSelectedOutfit) StudioDressing().fnLoadSelectedOutfit();
}

void CActStudioView::OnFolderSelection(wxCommandEvent&) {
    const int nSel = m_pFolders->GetSelection();
    if (nSel == wxNOT_FOUND) return;
    const std::string strName = ToAnsi(m_pFolders->GetString(unsigned(nSel)));
    const CActStudioState& state = StudioState();
    // The box is sorted, so its index says nothing about outfitNames; the name is searched for
    // instead, and its position there picks the path. If the names are Z, B, the box shows B
    // first, yet choosing it finds index 1 and takes outfitPaths[1].
    auto it = std::find(state.outfitNames.begin(), state.outfitNames.end(), strName);
    if (it == state.outfitNames.end()) return;
    m_pList->SetSelection(wxNOT_FOUND);
    ListFolderOutfits(state.outfitPaths[size_t(it - state.outfitNames.begin())]);
}

void CActStudioView::OnWellChanged(wxCommandEvent&) {
    // Enter clears m_assembly, so a colour event that is still queued then has no effect until an
    // outfit has been loaded.
    if (m_assembly && StudioDressing().fnApplyWellColours) StudioDressing().fnApplyWellColours();
}

// ---- the preview camera ----

void CActStudioView::OnLeftDown(wxMouseEvent& e) {
    if (!m_layout.preview.Contains(e.GetX(), e.GetY())) return;
    m_camera.BeginDrag(e.GetX(), e.GetY());
    // Capture keeps the drag going when the pointer leaves the panel. The check is needed because
    // wx does not allow a window to capture twice.
    if (!HasCapture()) CaptureMouse();
    SetCursor(wxCursor(wxCURSOR_SIZING));
    SetFocus();
}

void CActStudioView::OnMotion(wxMouseEvent& e) {
    if (m_camera.DragTo(e.GetX(), e.GetY())) DrawPreview();
}

void CActStudioView::OnLeftUp(wxMouseEvent&) { EndDrag(); }

// Reached from the button release and from a lost capture. The first check makes a second call
// harmless, and the drag state is cleared before the mouse is released, so a call arising from the
// release returns at once.
void CActStudioView::EndDrag() {
    if (!m_camera.bDragging) return;
    m_camera.EndDrag();
    if (HasCapture()) ReleaseMouse();
    SetCursor(wxNullCursor);
}

void CActStudioView::OnWheel(wxMouseEvent& e) {
    m_camera.Wheel(e.GetWheelRotation());
    DrawPreview();
}
