/*
 * Turns an AVI clip into bitmaps and paints one of them centred, a repeating main-thread timer
 * moving the index on. Open must have loaded frames before Play starts anything; after that the
 * ticks and the paint handler work on the same frame list. Open begins with Close, which stops the
 * timer and drops the old frames. The control created last is the one Get returns.
 */
#include "app/frame/BusyAnimation_ui.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>

#include <cstring>

#include "app/frame/SpritePanel.h"
#include "base/errors/LogFile.h"
#include "platform/threads/TimerService.h"
#include "ui/toolkit/style/StyleObjects_ui.h"

namespace {

// The main timers' kind of the busy animations; each control has its own id.
constexpr uint32_t kBusyAnimTimerKind = 20;
// Counts up and is not reused, so two controls alive together cannot stop each other's timer.
int64_t g_nNextTimerId = 1;
CBusyAnimation* g_pCurrent = nullptr;

}  // namespace

CBusyAnimation::CBusyAnimation(wxWindow* pParent, wxWindowID id, const wxRect& rc,
                               EStyleColor nBackground)
    : wxWindow(pParent, id, rc.GetPosition(), rc.GetSize(), wxBORDER_NONE),
      m_nTimerId(g_nNextTimerId++),
      m_nBackground(nBackground) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CBusyAnimation::OnPaint, this);
    g_pCurrent = this;
}

CBusyAnimation::~CBusyAnimation() {
    // The timer's callback holds this pointer, so it must be gone before the object is.
    platform::MainTimers().KillTimer(kBusyAnimTimerKind, m_nTimerId);
    // A newer control may have taken the place, and then it keeps it.
    if (g_pCurrent == this) g_pCurrent = nullptr;
}

CBusyAnimation* CBusyAnimation::Get() { return g_pCurrent; }

bool CBusyAnimation::Open(const std::string& strPath) {
    Close();
    m_strPath = strPath;
    CAviClip clip;
    std::string strError;
    if (strPath.empty() || !LoadAviClip(strPath, clip, strError)) {
        // The earlier clip has already been closed, so after a failure just the background is
        // painted.
        DebugLogF("F Anim %s\n", strPath.c_str());
        SetBusyAnimationFailed(true);
        Refresh();
        return false;
    }
    for (std::vector<uint8_t>& rgb : clip.m_frames) {
        wxImage image(clip.m_nWidth, clip.m_nHeight, false);
        // The image has width * height * 3 bytes, 120 for 10 by 4, and a frame must not be longer
        // than that.
        std::memcpy(image.GetData(), rgb.data(), rgb.size());
        m_frames.emplace_back(image);
    }
    m_nFrameMs = clip.m_nFrameMs;
    Refresh();
    return true;
}

bool CBusyAnimation::Play() {
    if (m_frames.empty()) return false;
    m_nFrame = 0;
    m_bPlaying = true;
    platform::MainTimers().SetTimer(kBusyAnimTimerKind, m_nTimerId, m_nFrameMs,
                                    [this](uint32_t, int64_t) { Step(); });
    Refresh();
    return true;
}

void CBusyAnimation::Stop() {
    platform::MainTimers().KillTimer(kBusyAnimTimerKind, m_nTimerId);
    m_bPlaying = false;
    m_nFrame = 0;
    Refresh();
}

void CBusyAnimation::Close() {
    Stop();
    m_frames.clear();
}

void CBusyAnimation::Step() {
    if (m_frames.empty()) return;
    // Wraps to the start: three frames run 0, 1, 2, 0.
    m_nFrame = (m_nFrame + 1) % m_frames.size();
    Refresh();
}

void CBusyAnimation::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(StyleWxColour(StyleColor(m_nBackground))));
    dc.Clear();
    if (m_frames.empty()) return;
    const wxBitmap& frame = m_frames[m_nFrame < m_frames.size() ? m_nFrame : 0];
    dc.DrawBitmap(frame, (size.x - frame.GetWidth()) / 2, (size.y - frame.GetHeight()) / 2);
}
