/*
 * Keeps the pointer to the program's one video view and ties a camera session to it: BuildGraph
 * makes the session on first use and starts it, StopGraph stops it but keeps the object, and
 * OnCaptureMessage hands a requested frame to SendSnap.
 */
#include "media/video/VideoView.h"

#include <vector>

#include "media/video/Capture.h"
#include "media/video/Video.h"

namespace {

CVideoViewBase* g_pView = nullptr;

}  // namespace

CVideoViewBase* VideoView() { return g_pView; }

void SetVideoView(CVideoViewBase* pView) { g_pView = pView; }

void ClearVideoView(const CVideoViewBase* pView) {
    if (g_pView == pView) g_pView = nullptr;
}

CVideoViewBase::CVideoViewBase() = default;

CVideoViewBase::~CVideoViewBase() {
    // The capture thread reports to this view: it ends before the view goes.
    if (m_pSession) m_pSession->Stop();
}

int CVideoViewBase::BuildGraph() {
    if (!m_pSession) m_pSession = std::make_unique<CCameraSession>();
    const int nResult = m_pSession->Build(*this);
    if (nResult >= 0) SetNoCamera(false);
    return nResult;
}

void CVideoViewBase::StopGraph() {
    if (m_pSession) m_pSession->Stop();
}

const CCameraSession* CVideoViewBase::CameraSession() const {
    // StopGraph leaves the session object in place, so Running has to be asked besides the
    // pointer.
    return m_pSession && m_pSession->Running() ? m_pSession.get() : nullptr;
}

CCameraSession* CVideoViewBase::CameraSession() {
    return m_pSession && m_pSession->Running() ? m_pSession.get() : nullptr;
}

void CVideoViewBase::OnCaptureMessage(uint32_t nMsg) {
    if (nMsg == kMsgSnapFrame) {
        // Frames that came after the one taken post again; only the first is sent.
        if (!ClearSnapshotRequest()) return;
        Redraw();
        std::vector<uint8_t> bits;
        {
            // The frame is copied under its lock and encoded after the release, so SendSnap's JPEG
            // work does not hold the lock.
            CCapturedFrame& frame = CapturedFrame();
            std::lock_guard lock(frame.mutex);
            bits.assign(frame.bits.begin(), frame.bits.begin() + std::ptrdiff_t(frame.nLength));
        }
        SendSnap(bits.data(), bits.size(), CaptureWidth(), CaptureHeight());
    } else if (nMsg == kMsgNoFrame) {
        ClearSnapshotRequest();
        // The camera ends, but the running flag is not changed here, so VideoStop still applies.
        StopGraph();
        SetNoCamera(true);
        Redraw();
    }
}
