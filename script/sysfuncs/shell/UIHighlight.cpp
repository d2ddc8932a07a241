/*
 * Shows a picture with text whose hot spot points at a place on the screen, and moves it there at
 * once or in a glide. HighlightSet reads the picture and fills g_state with one window, or with a
 * mirrored pair when the hot spot lies off the centre; HighlightShow and HighlightMove then work
 * on the current window. A glide lets events through while it runs, so the windows can vanish in
 * the middle of it, and the code after a glide tests m_pCurrent again.
 */
#include "script/sysfuncs/shell/UIHighlight.h"

#include <cstdlib>
#include <utility>

#include "base/ports/ToolkitPort.h"
#include "base/image/Jpeg.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TimerService.h"

namespace {


// The module's windows; the left-half one is the first.
struct CHighlightState {
    DIBHandle m_picture;
    std::unique_ptr<IHighlightWnd> m_pLeft;   // hot spot in the left half (or the only one)
    std::unique_ptr<IHighlightWnd> m_pRight;  // hot spot in the right half
    CHighlightGeometry m_left;
    CHighlightGeometry m_right;
    // Points at the window in m_pLeft or m_pRight and owns nothing; null means there is no
    // highlight.
    IHighlightWnd* m_pCurrent = nullptr;
    // The hot spot's last place on the screen, not the window's corner, so a glide goes on from
    // the same point when the other window takes over.
    CUIPoint m_last;
};
CHighlightState g_state;

int64_t NowMs() { return int64_t(platform::TickCount64()); }

// Compares the last four characters without regard to case: tour.jpg and TOUR.JPG count as JPEG,
// tour.jpeg does not.
bool EndsWithJpg(const std::string& s) {
    if (s.size() < 4) return false;
    std::string ext = s.substr(s.size() - 4);
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".JPG";
}

DIBHandle ReadPicture(const std::string& strName) {
    const bool bJpeg = EndsWithJpg(strName);
    const bool bSystem = strName.rfind("__", 0) == 0;
    std::filesystem::path path = SpacesPort()->PicturePath(strName, bJpeg, bSystem);
    if (path.empty()) return nullptr;
    std::string strPath = path.string();
    return bJpeg ? JpegToDIB24(strPath.c_str()) : DIBLoad(strPath.c_str(), false);
}

CUIPoint ScreenSize() { return ShellPort()->ScreenSize(); }

// The extra test of m_pRight matters when there are no windows: a null current window would
// otherwise equal the null right one.
const CHighlightGeometry& CurrentGeometry() {
    return g_state.m_pCurrent == g_state.m_pRight.get() && g_state.m_pRight ? g_state.m_right
                                                                           : g_state.m_left;
}

// Places the hot spot at the point, handing the visibility over when the other window serves it.
void PlaceAt(int32_t x, int32_t y) {
    if (!g_state.m_pCurrent) return;
    if (g_state.m_pRight) {
        IHighlightWnd* pWanted = UseRightHalfWindow(x, ScreenSize().x) ? g_state.m_pRight.get()
                                                                       : g_state.m_pLeft.get();
        if (pWanted != g_state.m_pCurrent) {
            const bool bShown = g_state.m_pCurrent->IsShown();
            g_state.m_pCurrent->Show(false);
            g_state.m_pCurrent = pWanted;
            if (bShown) pWanted->Show(true);
        }
    }
    // Looked up after the switch above, because the two windows have different hot spots. With a
    // hot spot at 80, 30 and the point 500, 400 the corner goes to 420, 370.
    const CHighlightGeometry& geo = CurrentGeometry();
    g_state.m_pCurrent->Place(x - geo.nHotX, y - geo.nHotY);
    g_state.m_last = {x, y};
}

void Glide(CUIPoint to) {
    CHighlightGlide glide(g_state.m_last, to);
    std::shared_ptr<IToolkitPort> pToolkit = ToolkitPort();
    const int64_t nStart = NowMs();
    while (glide.Step(float(NowMs() - nStart))) {
        CUIPoint p = glide.Position();
        PlaceAt(p.x, p.y);
        pToolkit->DispatchHighlightEvents();
        // A click during the glide may have destroyed the windows through a script.
        if (!g_state.m_pCurrent) return;
    }
}

}  // namespace

CHighlightGeometry HighlightGeometry(int32_t nWidth, int32_t nHeight,
                                     std::optional<CUIPoint> offset, CHighlightRect textArea) {
    CHighlightGeometry geo;
    geo.nWidth = nWidth;
    geo.nHeight = nHeight;
    geo.textArea = textArea;
    if (offset) {
        geo.nHotX = offset->x;
        geo.nHotY = offset->y;
        // For a width of 100 an offset of 55 still counts as symmetric and gets one window; 56 is
        // 6 off the centre and gets two.
        geo.bAsymmetric = std::abs(nWidth / 2 - offset->x) > 5;
    } else {
        geo.nHotX = nWidth / 2;
        geo.nHotY = nHeight / 2;
    }
    return geo;
}

// In a picture 100 wide a hot spot at 80 moves to 20, and a text area from 10 to 40 becomes 60 to
// 90; l and r swap their sources so that l stays the left edge.
CHighlightGeometry MirrorHighlight(const CHighlightGeometry& geo) {
    CHighlightGeometry m = geo;
    m.nHotX = geo.nWidth - geo.nHotX;
    m.textArea.l = geo.nWidth - geo.textArea.r;
    m.textArea.r = geo.nWidth - geo.textArea.l;
    return m;
}

bool HotSpotInRightHalf(const CHighlightGeometry& geo) { return geo.nHotX > geo.nWidth / 2; }

bool UseRightHalfWindow(int32_t x, int32_t nScreenWidth) { return x >= nScreenWidth / 2; }

// Carriage returns are dropped, and a final line end adds no empty line, while empty lines in
// between are kept: "a\r\n\r\nb\n" gives a, an empty line and b.
std::vector<std::string> HighlightLines(const std::string& strText) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : strText) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(std::exchange(line, {}));
            continue;
        }
        line += c;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

int32_t HighlightLineTop(const CHighlightRect& area, int32_t nTextHeight, int32_t i) {
    return area.t + 10 + i * (nTextHeight + 3);
}

CHighlightGlide::CHighlightGlide(CUIPoint from, CUIPoint to) {
    constexpr float kT2 = kGlideDuration * kGlideDuration;
    m_x.pos = float(from.x);
    m_y.pos = float(from.y);
    m_x.acc = float(to.x - from.x) * 4.0f / kT2;
    m_y.acc = float(to.y - from.y) * 4.0f / kT2;
}

// With calls at 16, 32, 48 ms and so on, the 5000 are used up by the 25th call, as 16 * (1 + 2 +
// ... + 25) = 5200, so the glide takes about 0.4 seconds.
bool CHighlightGlide::CAxis::Step(float t) {
    if (remaining <= 0) return false;
    remaining -= t;
    vel += remaining >= kGlideDuration / 2 ? acc * t : -acc * t;
    pos += t * vel;
    return true;
}

bool CHighlightGlide::Step(float tSinceStart) {
    const bool bX = m_x.Step(tSinceStart);
    const bool bY = m_y.Step(tSinceStart);
    return bX || bY;
}

CUIPoint CHighlightGlide::Position() const { return {int32_t(m_x.pos), int32_t(m_y.pos)}; }

void HighlightDestroy() {
    // The timer goes first and m_pCurrent is cleared before the windows are freed, so that the
    // timer routine and a running glide find null instead of a dead window.
    platform::MainTimers().KillTimer(kHighlightTimerKind, 0);
    g_state.m_pCurrent = nullptr;
    g_state.m_pLeft.reset();
    g_state.m_pRight.reset();
    g_state.m_picture = nullptr;
}

bool HighlightSet(const std::optional<std::string>& picture, std::optional<CUIPoint> offset,
                  CHighlightRect textArea, const std::string& strText) {
    HighlightDestroy();
    if (!picture) return true;
    DIBHandle hDIB = ReadPicture(*picture);
    if (!hDIB || !DIBHolds(hDIB)) return false;
    const int32_t w = DIBWidth(hDIB.Lock());
    // A DIB stored top-down has a negative height.
    const int32_t h = std::abs(DIBHeight(hDIB.Lock()));
    std::shared_ptr<IToolkitPort> pToolkit = ToolkitPort();

    CHighlightGeometry geo = HighlightGeometry(w, h, offset, textArea);
    // The spec points at the local hDIB, so a window must take what it needs from the picture
    // while it is being made.
    CHighlightWndSpec spec{&hDIB, false, geo, HighlightLines(strText)};
    std::unique_ptr<IHighlightWnd> pWnd;
    pToolkit->CreateHighlightWnd(spec, pWnd);
    if (!pWnd) return false;
    if (!geo.bAsymmetric) {
        g_state.m_left = geo;
        g_state.m_pLeft = std::move(pWnd);
    } else {
        CHighlightWndSpec mirrored{&hDIB, true, MirrorHighlight(geo), spec.lines};
        std::unique_ptr<IHighlightWnd> pTwin;
        pToolkit->CreateHighlightWnd(mirrored, pTwin);
        // g_state is filled after both windows exist; on this return the first window is freed
        // with pWnd and no highlight is left.
        if (!pTwin) return false;
        const bool bRight = HotSpotInRightHalf(geo);
        g_state.m_right = bRight ? geo : mirrored.geometry;
        g_state.m_left = bRight ? mirrored.geometry : geo;
        g_state.m_pRight = std::move(bRight ? pWnd : pTwin);
        g_state.m_pLeft = std::move(bRight ? pTwin : pWnd);
    }
    g_state.m_picture = std::move(hDIB);
    g_state.m_pCurrent = g_state.m_pLeft.get();
    return true;
}

bool HighlightShow(bool bShow) {
    if (!g_state.m_pCurrent) return false;
    g_state.m_pCurrent->Show(bShow);
    if (!bShow) return true;
    platform::MainTimers().SetTimer(kHighlightTimerKind, 0, kHighlightHideMs, [](uint32_t, int64_t) {
        // Killing the timer in its own routine makes it a one-shot.
        platform::MainTimers().KillTimer(kHighlightTimerKind, 0);
        if (g_state.m_pCurrent) g_state.m_pCurrent->Show(false);
    });
    return true;
}

bool HighlightMove(int32_t x, int32_t y, int32_t nMode) {
    if (!g_state.m_pCurrent) return false;
    if (nMode == 1 || nMode == 2) Glide({x, y});
    if (nMode == 2 && g_state.m_pCurrent) {
        // The swings go towards the screen's centre, so the picture stays on the screen.
        const int32_t nSwing = x < ScreenSize().x / 2 ? kEmphasisSwing : -kEmphasisSwing;
        // On a screen 1920 wide, x = 300 swings to 350 and back, twice; x = 960 swings to 910.
        for (int i = 0; i < 2 && g_state.m_pCurrent; ++i) {
            Glide({x + nSwing, y});
            if (g_state.m_pCurrent) Glide({x, y});
        }
    }
    if (g_state.m_pCurrent) PlaceAt(x, y);
    return true;
}

IHighlightWnd* HighlightCurrentWnd() { return g_state.m_pCurrent; }

size_t HighlightWndCount() { return size_t(bool(g_state.m_pLeft)) + size_t(bool(g_state.m_pRight)); }
