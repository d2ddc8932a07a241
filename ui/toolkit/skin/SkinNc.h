#pragma once

// The skinned non-client area shared by skinned dialogs, frames and child windows: the state each
// window keeps, the geometry taken from the style's sub-pictures, the hit-test, the button rules
// and the layouts that the window side paints. Display-free, so all of it is tested headless.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings/WndPlacement.h"

enum : uint32_t {
    kNcMiniCaption = 1,
    kNcNoMinMax = 2,
    kNcOwnerMenu = 4,   // the owner draws and hit-tests a menu bar in the caption
    kNcFixedSize = 8,
    kNcCentre = 16,     // child window: centre the contents when resized
};

class CSkinPainter;

// The window that owns an in-caption menu bar (the skinned frame with its menu bar).
class ISkinCaptionOwner {
public:
    virtual ~ISkinCaptionOwner() = default;
    // Whether a menu title lies under the screen point.
    virtual bool TitleAt(CPointL ptScreen) = 0;
    // Draws the menu bar into the caption bitmap at the rectangle and keeps the rectangle.
    virtual void DrawMenuBar(CSkinPainter& painter, const CRectL& rc) = 0;
    virtual void MenuPress(CPointL ptScreen) = 0;
    virtual void MenuHover(CPointL ptScreen) = 0;
    // Activation rules: the caption looks active while the owner stays active, not while it is
    // disabled (which wins).
    virtual bool StaysActive() const { return false; }
    virtual bool IsDisabled() const { return false; }
};

struct NcSkinState {
    uint32_t m_nFlags = 0;
    std::string m_strCaption;   // shown when not empty, else the window text
    std::string m_strSecond;    // kept, not drawn
    ISkinCaptionOwner* m_pOwner = nullptr;
};

// Sizes of the sub-pictures the geometry reads, and the metrics it needs.
struct CNcPictureSizes {
    int32_t cx45 = 0, cy45 = 0;   // full caption
    int32_t cy46 = 0;             // mini caption
    int32_t cx37 = 0, cy37 = 0;   // border piece
    int32_t cx49 = 0, cy49 = 0;   // mini caption's stretched right piece
    int32_t cx50 = 0, cy50 = 0;   // minimise
    int32_t cx51 = 0, cy51 = 0;   // maximise
    int32_t cx53 = 0, cy53 = 0;   // close
    int32_t cy55 = 0;             // splitter junction
    int32_t nButTop = 0, nMinOff = 69, nMaxOff = 49, nClsOff = 29;
    int32_t nCaptionLeftMargin = 0, nMiniCaptionLeftMargin = 0;
    int32_t nCaptionTopMargin = 4, nMiniCaptionTopMargin = 2;
    int32_t nMenuTopMargin = 4;
};
// The sizes of the loaded style. Without caption pictures (before the first load, or after a
// style that could not be read) the plain look's sizes: a caption, borders and a close button
// drawn in the desktop's colours, so that a window never loses its frame.
CNcPictureSizes NcPictureSizesFromStyle();
// Whether the style gives no caption pictures, so the plain look draws the non-client area.
bool PlainNcLook();
inline constexpr int32_t kPlainCaptionHeight = 24;
inline constexpr int32_t kPlainBorder = 3;
inline constexpr int32_t kPlainButton = 18;

// The geometry of one window's non-client area for its flags.
struct CNcMetrics {
    uint32_t nFlags = 0;
    int32_t nCaptionPicture = 45;   // 45 full, 46 mini
    int32_t C = 0;                  // caption height
    int32_t B = 0;                  // side border width (as the style gives it)
    int32_t S = 0;                  // bottom border and segment height
    int32_t L = 96, nMiddle = 48, Rp = 96;   // caption pieces
    int32_t nHalfCaption45 = 0;
    CNcPictureSizes sizes;
    // Painting uses 4 for a border size that is not positive.
    int32_t PaintB() const { return B > 0 ? B : 4; }
    int32_t PaintS() const { return S > 0 ? S : 4; }
};
CNcMetrics NcMetrics(uint32_t nFlags, const CNcPictureSizes& sizes);

// Window codes of the hit-test.
enum ENcHit : int32_t {
    kHitClient = 1, kHitCaption = 2, kHitMenu = 5, kHitMinButton = 8, kHitMaxButton = 9,
    kHitLeft = 10, kHitRight = 11, kHitTopLeft = 13, kHitTopRight = 14, kHitBottom = 15,
    kHitBottomLeft = 16, kHitBottomRight = 17, kHitClose = 20,
};

struct CNcButtonRects {
    CRectL rcMin, rcMax, rcClose;
};
// In screen coordinates for the window rectangle R.
CNcButtonRects NcButtonRects(const CNcMetrics& m, const CRectL& rcWindow);
bool PtInRectL(const CRectL& rc, CPointL pt);
inline CRectL SkinRect(int32_t x, int32_t y, int32_t cx, int32_t cy) {
    return {x, y, x + cx, y + cy};
}

int32_t SkinNcHitTest(CPointL pt, const CRectL& rcWindow, const NcSkinState& state,
                      bool bMinimised, const CNcMetrics& m);
// The client rectangle inside the window rectangle.
CRectL SkinNcCalcSize(const CRectL& rcWindow, const CNcMetrics& m);

// What the window does for a non-client mouse message.
enum class ENcAction {
    None,           // swallowed
    Default,        // the platform's own handling: a move or resize drag by the hit code
    Restore,        // restore a minimised window now
    PostMinimise,
    PostMaximise,
    PostRestore,
    PostClose,
};
ENcAction SkinNcLButtonDown(CPointL pt, const CRectL& rcWindow, const NcSkinState& state,
                            bool bMinimised, const CNcMetrics& m);
ENcAction SkinNcLButtonUp(CPointL pt, const CRectL& rcWindow, const NcSkinState& state,
                          bool bMaximised, const CNcMetrics& m);
ENcAction SkinNcLButtonDblClk(int32_t nHit);
// After the default handling of a press or a move the owner's menu bar gets the point.
void SkinNcOwnerPress(const NcSkinState& state, CPointL pt);
void SkinNcMouseMove(const NcSkinState& state, CPointL pt);
// Right-button messages go on as a left-button release with the same code, so no system menu
// opens.
ENcAction SkinNcRButton(int32_t nHit);
// The activation state the window paints with.
bool SkinNcActivateState(const NcSkinState& state, bool bActive);
// False (nothing to store or repaint) when the text equals the caption text.
bool SkinSetText(NcSkinState& state, std::string_view strText);

// The window manager drag a press at a hit code starts: none, a move, or a resize by an edge.
enum class ENcDrag { None, Move, Left, Right, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };
ENcDrag NcDragFor(int32_t nHit);

// One piece of a style sub-picture drawn into a rectangle (stretched when the sizes differ).
struct CSkinPiece {
    int32_t nPicture = 0;
    CRectL rcSrc;   // in the sub-picture
    CRectL rcDst;
    bool bTransparent = false;
    bool operator==(const CSkinPiece&) const = default;
};

// The caption composed in a W × C bitmap.
struct CCaptionLayout {
    std::vector<CSkinPiece> pieces;
    CRectL rcText;
    std::optional<CRectL> rcMenuBar;   // under flag 4 with an owner
};
CCaptionLayout CaptionLayout(int32_t W, const CNcMetrics& m, bool bHasOwner);
// Side borders, their top pieces, the bottom corners and, for the main frame with a splitter y,
// the junction pieces.
std::vector<CSkinPiece> BorderLayout(int32_t W, int32_t H, const CNcMetrics& m,
                                     std::optional<int32_t> ySplitter);
std::vector<CSkinPiece> BottomEdgeLayout(int32_t W, int32_t H, const CNcMetrics& m);
// The text DF shows: the caption text, else the window text cut at 1023 characters.
std::string CaptionText(const NcSkinState& state, std::string_view strWindowText);

// The calls the window side implements on a device context; tests record them.
class CSkinPainter {
public:
    virtual ~CSkinPainter() = default;
    virtual void Piece(const CSkinPiece& piece) = 0;
};
