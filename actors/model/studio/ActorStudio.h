#pragma once

// The actor studio: its module state, its folders and work files, entering and leaving the
// studio room, the preview actor behind the studio panel, the panel's layout and preview camera,
// the progress wipe's timing and the studio's script function. The panel itself is a window of
// actors_model_ui, reached through IStudioPanel; the dressing operations (wearing, saving,
// outfits, colours, the "Last" actor file) through CStudioDressing. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "actors/model/assembly/Assembly.h"
#include "base/ports/UIFuncTypes.h"

class CActor;
class CScene;

// ---- layout ----

// The panel's measures for a screen height.
struct CStudioMetrics {
    int32_t nPreviewWidth = 0;
    int32_t nPreviewHeight = 0;
    int32_t nWellPitch = 0;
    int32_t nPreviewTop = 0;
    int32_t nWellsTop = 0;
    int32_t nGapBelowPreview = 0;
    int32_t nGapAboveButtons = 0;
};
CStudioMetrics StudioMetricsForScreen(int32_t nScreenHeight);

// Right and bottom exclusive.
struct CStudioRect {
    int32_t l = 0;
    int32_t t = 0;
    int32_t r = 0;
    int32_t b = 0;
    int32_t Width() const { return r - l; }
    int32_t Height() const { return b - t; }
    bool Contains(int32_t x, int32_t y) const { return x >= l && x < r && y >= t && y < b; }
    bool operator==(const CStudioRect&) const = default;
};

inline constexpr int32_t kStudioWells = 8;
inline constexpr int32_t kStudioButtons = 3;  // Wear, Save, Leave

// Where the panel's controls and labels go for a client width. The folder box is 100 pixels
// high when created (its drop-down included) and 75 after a resize; the buttons, each as large
// as its caption makes it, stand in one row 25 pixels apart.
struct CStudioLayout {
    std::array<CStudioRect, kStudioWells> wells;
    CStudioRect list;
    CStudioRect folderBox;
    CStudioRect preview;  // the image, 2 pixels inside the preview area
    std::array<CStudioRect, kStudioButtons> buttons;
    CStudioRect title;        // label 135 above the preview
    CStudioRect listLabel;    // label 136, ending 2 pixels above the list
    CStudioRect folderLabel;  // label 137, ending 2 pixels above the folder box
    CStudioRect hint;         // label 138 right of the preview, below the wells
};
CStudioLayout StudioLayout(const CStudioMetrics& m, int32_t nClientWidth, bool bCreate,
                           int32_t nTextHeight,
                           const std::array<std::array<int32_t, 2>, kStudioButtons>& buttonSizes);

// ---- the preview camera ----

// Dragging turns the actor (one degree a pixel) and moves the camera (a third of the vertical
// pixels); the wheel moves the point aimed at, 5 units a notch.
struct CStudioCamera {
    int32_t nAngle = 0;
    int32_t nAngleStart = 0;
    int32_t nDistance = 250;
    int32_t nDistanceStart = 250;
    int32_t nStartX = 0;
    int32_t nStartY = 0;
    bool bDragging = false;
    float fTargetOffset = 0.0f;

    void Reset(double dDistance);
    void BeginDrag(int32_t x, int32_t y);
    // False when not dragging (nothing changed).
    bool DragTo(int32_t x, int32_t y);
    void EndDrag() { bDragging = false; }
    void Wheel(int32_t nDelta);
};

// ---- the progress wipe ----

// The wipe's timing: a step closer than 10 ms to the last one, or beyond the sixteenth, is
// ignored. The band edge of a step lies (step + 1) sixteenths of the preview down.
class CStudioWipe {
public:
    static constexpr int32_t kBands = 16;
    static constexpr uint64_t kMinStepMs = 10;

    bool Active() const { return m_bActive; }
    int32_t Steps() const { return m_nSteps; }
    void Start(uint64_t nNowMs);
    // The edge (panel y) to wipe down to, nothing when the step is ignored.
    std::optional<int32_t> Step(uint64_t nNowMs, int32_t nTop, int32_t nHeight);
    void End() { m_bActive = false; }
    static int32_t Edge(int32_t nStep, int32_t nTop, int32_t nHeight) {
        return nTop + (nStep + 1) * (nHeight / kBands);
    }

private:
    bool m_bActive = false;
    int32_t m_nSteps = 0;
    uint64_t m_nLastMs = 0;
};

// ---- the panel and the dressing operations ----

// The studio panel as the module drives it (CActStudioView).
class IStudioPanel {
public:
    virtual ~IStudioPanel() = default;
    // Prepares the panel after the studio room was entered.
    virtual void Enter() = 0;
    virtual void Leave() = 0;
    virtual void RebuildPreview() = 0;
    // 0 starts, INT_MAX ends, anything else steps the wipe.
    virtual void ProgressWipe(int32_t nStep) = 0;
    // Kills the outfit-load timer.
    virtual void StopOutfitTimer() = 0;
};
// The panel the main frame made; null before and after.
void SetStudioPanel(IStudioPanel* pPanel);
IStudioPanel* StudioPanel();

// What the studio's dressing module does: wearing the preview, the save dialog, loading the
// selected outfit onto the preview, recolouring it from the wells, taking an actor file's
// textures into the texture set and writing the "Last" actor file. Each is empty until that
// module installs it; an empty one does nothing.
struct CStudioDressing {
    std::function<int()> fnWear;
    std::function<void()> fnSaveDialog;
    std::function<void()> fnLoadSelectedOutfit;
    std::function<void()> fnApplyWellColours;
    std::function<void(CActor*)> fnRegisterActorTextures;
    std::function<void()> fnWriteLastActor;
};
CStudioDressing& StudioDressing();

// ---- module state ----

struct CActStudioState {
    bool bInStudio = false;
    bool bModified = false;
    bool bWorn = false;
    bool bConverted = false;
    bool bTip = false;  // never cleared while the program runs
    std::string strConvTemplate;
    std::string strConvOutfit;
    std::string strConvSoul;
    AsmPartList worn;
    AsmPartList preview;
    std::string strSoul;
    // The outfit folders: display names and paths (with a trailing backslash), in step.
    std::vector<std::string> outfitNames;
    std::vector<std::string> outfitPaths;
    std::shared_ptr<CActor> pPreview;
    bool bChatPaneWasShown = false;
};
CActStudioState& StudioState();

// The folders and work files, set by ActorFoldersInit. The work files lie in the program's own
// temporary folder, where no other user can plant or read them.
struct CStudioFolders {
    std::string strActors;
    std::string strLast;
    std::string strOutfits;
    std::string strTextures;
    std::string strCurrentActor;  // "current.actor"
    std::string strPreviewTpl;    // "preview.tpl"
    std::string strOwnerTpl;      // "owner.tpl"
    std::string strThumb;         // "thumb.bmp", the saved actor's thumbnail on its way
};
const CStudioFolders& StudioFolders();

// Builds and creates the folders, lists the outfit folders ("Outfits" first, then every
// sub-folder depth first) and deletes the three work files. 1; 0 when the program's temporary
// folder cannot be made private.
int ActorFoldersInit();
// Frees the worn part list. 1.
int StudioModuleExit();
// The outfit names (file names without ".outfit") of the folder, in file-system order.
std::vector<std::string> FolderOutfits(const std::string& strFolder);

// ---- entering and leaving ----

// Opens the studio: 1, also when it is open; 0 when it failed on the way (logged, guards back).
int CreateStudio(CScene& scene);
// Closes it; called by the scene's LeaveSpace while the studio is open. 1.
int LeaveStudio(CScene& scene);
// The Leave command: the outfit timer stopped, then the last location entered.
void StudioLeaveCommand(CScene& scene);
// The owner was re-created while the studio is open: the panel rebuilds its preview.
void RefreshStudioPreview();
// The assembly code's progress: 0 starts the wipe, INT_MAX ends it, else a step.
void StudioProgress(int32_t nStep);
// The 3D view's context menu while the studio is open: the item "next camera" at the point.
int StudioContextMenu(CScene& scene, int32_t x, int32_t y);

// The preview actor made anew from the owner's description (the old one destroyed first), the
// owner given its own template written to "owner.tpl" (and copied to "preview.tpl" with
// bCopyTemplate), the part lists and soul name taken from it, every part record stamped. The
// preview, or null when there is no owner or none could be made.
CActor* StudioMakePreview(bool bCopyTemplate);
// Destroys the preview and withdraws its publication.
void StudioDropPreview();
// The actor's template text from its first newline into the file, at most 40000 bytes, without
// the parts listed in except; false when the actor has no template or the file cannot be written.
bool WriteActorTemplateFile(CActor* pActor, const std::string& strPath,
                            std::span<const int32_t> except = {});

// The studio's dialogs (part adjustment, sub-part deletion), run modally by the windowed
// start-up's function; without one nothing opens. Answers the previous one.
using StudioDialogFn = std::function<void(EStudioDlg)>;
StudioDialogFn SetStudioDialogs(StudioDialogFn fnDialogs);
void RunStudioDialog(EStudioDlg dlg);

// Opens the studio (CreateStudio's result), or with bEnter false leaves an open one through its
// leave command (1; 0 when it was not open). 0 without a scene. Main thread.
int EnterOrLeaveStudio(bool bEnter);

// Installs the studio's members of the actors' port; called by ActorModelInit.
void StudioModuleInit();
