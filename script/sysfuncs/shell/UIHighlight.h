#pragma once

// The highlight window of guided tours (UIHighlightSet, UIHighlightMove, UIHighlightShow): a shaped
// picture with an optional text whose hot spot points at a place on the screen. The decisions and
// the glide are pure functions; the windows themselves come from the toolkit's windowed port.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "script/sysfuncs/shell/UIFuncOnMain.h"
#include "script/sysfuncs/shell/UIFuncOnMain.h"

struct CHighlightRect {
    int32_t l = 0;
    int32_t t = 0;
    int32_t r = 0;
    int32_t b = 0;
    friend bool operator==(const CHighlightRect&, const CHighlightRect&) = default;
};

// One picture's hot spot and text area.
struct CHighlightGeometry {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nHotX = 0;
    int32_t nHotY = 0;
    CHighlightRect textArea;
    bool bAsymmetric = false;
};

// With an offset, the hot spot is the offset and the picture asymmetric when |w/2 - x| > 5;
// without one it is the centre.
CHighlightGeometry HighlightGeometry(int32_t nWidth, int32_t nHeight,
                                     std::optional<CUIPoint> offset, CHighlightRect textArea);
// The same picture mirrored left to right: hot-spot x and the text area measured from the other
// edge.
CHighlightGeometry MirrorHighlight(const CHighlightGeometry& geo);
bool HotSpotInRightHalf(const CHighlightGeometry& geo);
// An asymmetric picture extends towards the screen's centre: the window whose hot spot lies in
// the right half serves points in the right half of the screen.
bool UseRightHalfWindow(int32_t x, int32_t nScreenWidth);
// sText split at line ends.
std::vector<std::string> HighlightLines(const std::string& strText);
// Where the text lines go: each centred in the area, the first 10 pixels below its top, each
// next one a text height plus 3 lower. Answers the top of line i.
int32_t HighlightLineTop(const CHighlightRect& area, int32_t nTextHeight, int32_t i);

inline constexpr float kGlideDuration = 5000.0f;
inline constexpr int32_t kHighlightHideMs = 10000;
inline constexpr int32_t kEmphasisSwing = 50;

// A glide from one point to another: each axis accelerates with a = (target - start) * 4 / T^2
// while at least T/2 remains, then decelerates. Each step is given the time since the glide
// began (not since the last step), so the remaining time runs out well before T has passed:
// kept as the tours were timed with it; the caller places the window exactly afterwards.
class CHighlightGlide {
public:
    CHighlightGlide(CUIPoint from, CUIPoint to);
    // One step; false once neither axis has time left (nothing moves then).
    bool Step(float tSinceStart);
    CUIPoint Position() const;

private:
    struct CAxis {
        float pos = 0;
        float vel = 0;
        float acc = 0;
        float remaining = kGlideDuration;
        bool Step(float t);
    };
    CAxis m_x;
    CAxis m_y;
};

// What a highlight window is to the module; made by the user-interface target.
class IHighlightWnd {
public:
    virtual ~IHighlightWnd() = default;
    // Moves the window's top-left corner; size and z-order stay.
    virtual void Place(int32_t x, int32_t y) = 0;
    virtual void Show(bool bShow) = 0;
    virtual bool IsShown() const = 0;
};

// The main frame's timer kind of the one-shot timer that hides a shown highlight.
inline constexpr uint32_t kHighlightTimerKind = 2;

struct CHighlightWndSpec {
    const DIBHandle* pPicture = nullptr;  // as read; the window mirrors it itself
    bool bMirrored = false;
    CHighlightGeometry geometry;  // of the picture as this window shows it
    std::vector<std::string> lines;
};

// The module's highlight windows (main thread only). The glide reads the program's clock.
// Destroys the windows; with a picture name reads it from the content store and makes them.
bool HighlightSet(const std::optional<std::string>& picture, std::optional<CUIPoint> offset,
                  CHighlightRect textArea, const std::string& strText);
bool HighlightShow(bool bShow);
// nMode 0 jumps, 1 glides, 2 glides and swings twice towards the screen's centre.
bool HighlightMove(int32_t x, int32_t y, int32_t nMode);
void HighlightDestroy();
// For tests: the windows made (current first), null entries for none.
IHighlightWnd* HighlightCurrentWnd();
size_t HighlightWndCount();
