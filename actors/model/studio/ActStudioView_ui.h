#pragma once

// The actor studio's panel: the outfit list and folder box, eight colour wells, the Wear, Save
// and Leave buttons, and the preview actor drawn off-screen, turned and moved closer with the
// mouse. The main frame makes it once in its right pane; the studio module drives it through
// IStudioPanel.
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "actors/model/studio/ActorStudio.h"
#include "actors/model/studio/StudioDressing.h"
#include "base/image/Dib.h"

class CHoverTipWnd;

// Control ids of the panel.
inline constexpr int kIdStudioList = 1079;
inline constexpr int kIdStudioWear = 1080;
inline constexpr int kIdStudioLeave = 1081;
inline constexpr int kIdStudioSave = 1082;
inline constexpr int kIdStudioFolders = 1335;
inline constexpr int kIdStudioFirstWell = 1327;
inline constexpr int kIdStudioOutfitTimer = 1453;
inline constexpr int kStudioOutfitDelayMs = 250;

// A well's colour changed (the panel's user message 1125); the event's id is the well's.
wxDECLARE_EVENT(EVT_STUDIO_WELL_CHANGED, wxCommandEvent);

// A colour well: a swatch that offers the colour dialog on a click and reports a change to its
// parent. Colours are red | green << 8 | blue << 16.
class CStudioWell : public wxWindow {
public:
    CStudioWell(wxWindow* pParent, int nId, const wxRect& rect);
    uint32_t Colour() const { return m_crColour; }
    // Sets the colour and reports it as the user's change does.
    void ChangeColour(uint32_t cr);
    // Reads the style's colours again for the frame.
    void Restyle() { Refresh(); }

private:
    void OnPaint(wxPaintEvent&);
    void OnClick(wxMouseEvent&);
    uint32_t m_crColour = 0x808080;
};

class CActStudioView : public wxPanel, public IStudioPanel, public IStudioDressPanel {
public:
    // Layout values from the screen height; nothing else is made before Create.
    explicit CActStudioView(int32_t nScreenHeight);
    ~CActStudioView() override;
    // The child controls and the preview image; false (logged) when the image cannot be made.
    bool Create(wxWindow* pParent, wxWindowID nId = wxID_ANY);

    // IStudioPanel.
    void Enter() override;
    void Leave() override;
    void RebuildPreview() override;
    void ProgressWipe(int32_t nStep) override;
    void StopOutfitTimer() override;

    // The style was loaded: dialog font on list and folder box, wells and panel redrawn.
    void Restyle();
    // The Save command: the preview reverted, then the save dialog run over the worn owner.
    void OpenSaveDialog();
    // Lists the outfits of the folder.
    void ListFolderOutfits(const std::string& strFolder);
    // The preview rendered into the image and shown.
    void DrawPreview() override;
    // The preview area as the panel paints it: the image, or the wipe down to its edge, in
    // its frame. Nothing above the preview's frame is touched.
    void PaintPreview(wxDC& dc);
    // The owner's template text into the file.
    bool WriteOwnerTemplate(const std::string& strPath);

    // What the dressing module reads and sets.
    const CAsmRef& LoadedAssembly() const { return m_assembly; }
    CAsmRef& LoadedAssembly() override { return m_assembly; }
    void SetLoadedAssembly(CAsmRef assembly) { m_assembly = std::move(assembly); }
    wxListBox* OutfitList() const { return m_pList; }
    wxChoice* FolderBox() const { return m_pFolders; }
    CStudioWell* Well(int i) const { return m_wells[size_t(i)]; }
    CHoverTipWnd* Button(int i) const { return m_buttons[size_t(i)]; }
    const std::string& OutfitFolder() const override { return m_strFolder; }
    const CStudioMetrics& Metrics() const { return m_metrics; }
    const CStudioLayout& Layout() const { return m_layout; }
    CStudioCamera& Camera() { return m_camera; }
    const CStudioWipe& Wipe() const { return m_wipe; }
    const wxTimer& OutfitTimer() const { return m_timer; }
    const DIBHandle& PreviewImage() const { return m_hDIB; }
    void EnableWear(bool bEnable) override;

    // IStudioDressPanel.
    std::optional<std::string> SelectedOutfit() override;
    uint32_t WellColour(int nWell) override { return m_wells[size_t(nWell)]->Colour(); }
    void EnableWell(int nWell, bool bEnable) override { m_wells[size_t(nWell)]->Enable(bEnable); }
    void Wipe(int32_t nStep) override { ProgressWipe(nStep); }
    void Redraw() override { Refresh(false); }
    platform::CFontRequest DialogFont() override;

private:
    std::array<std::array<int32_t, 2>, kStudioButtons> ButtonSizes() const;
    int32_t TextHeight() const;
    void PlaceControls(bool bCreate);
    void FillImage(uint32_t cr);

    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);
    void OnWear(wxCommandEvent&);
    void OnSave(wxCommandEvent&);
    void OnLeave(wxCommandEvent&);
    void OnListSelection(wxCommandEvent&);
    void OnFolderSelection(wxCommandEvent&);
    void OnOutfitTimer(wxTimerEvent&);
    void OnWellChanged(wxCommandEvent&);
    void OnLeftDown(wxMouseEvent&);
    void OnMotion(wxMouseEvent&);
    void OnLeftUp(wxMouseEvent&);
    void OnWheel(wxMouseEvent&);
    void EndDrag();

    CStudioMetrics m_metrics;
    CStudioLayout m_layout;
    std::string m_strFolder;
    wxListBox* m_pList = nullptr;
    wxChoice* m_pFolders = nullptr;
    std::array<CStudioWell*, kStudioWells> m_wells{};
    std::array<CHoverTipWnd*, kStudioButtons> m_buttons{};  // Wear, Save, Leave
    wxTimer m_timer;
    DIBHandle m_hDIB;
    CStudioCamera m_camera;
    CAsmRef m_assembly;  // the outfit last chosen
    CStudioWipe m_wipe;
    wxBitmap m_wipePicture;
    int32_t m_nWipeEdge = -1;
};
