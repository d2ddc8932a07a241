#include "media/video/VideoView.h"

namespace {

CVideoViewBase* g_pView = nullptr;

}  // namespace

CVideoViewBase* VideoView() { return g_pView; }

void SetVideoView(CVideoViewBase* pView) { g_pView = pView; }

void ClearVideoView(const CVideoViewBase* pView) {
    if (g_pView == pView) g_pView = nullptr;
}
