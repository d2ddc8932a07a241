#pragma once

// A video view that records what the video module asks of it, and names itself the program's
// video view while it lives.
#include "base/testing/CallRecorder.h"
#include "media/video/VideoPicture.h"
#include "media/video/VideoView.h"
#include "platform/net/Socket.h"

namespace mediatest {

class CVideoViewFake : public CVideoViewBase, public basetest::CCallRecorder {
public:
    CVideoViewFake() { SetVideoView(this); }
    ~CVideoViewFake() override { ClearVideoView(this); }

    void Layout() override { Record("Layout"); }
    void Redraw() override { Record("Redraw"); }
    void DrawCaption(const VideoPicture& picture, bool bHighlight, int32_t nPercent) override {
        Record("DrawCaption", platform::AddressToDotted(picture.m_dwIPAddr), bHighlight ? 1 : 0,
               nPercent);
    }
    void SetNoCamera(bool bNoCamera) override {
        m_bNoCamera = bNoCamera;
        Record("SetNoCamera", bNoCamera ? 1 : 0);
    }
    bool NoCamera() const override { return m_bNoCamera; }
    void DeleteDroppedPicture() override { Record("DeleteDroppedPicture"); }
    void StopGraph() override {
        Record("StopGraph");
        CVideoViewBase::StopGraph();
    }

private:
    bool m_bNoCamera = false;
};

}  // namespace mediatest
