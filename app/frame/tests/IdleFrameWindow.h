#pragma once

// A main frame window that does nothing, for tests of the frame's logic: each member answers as an
// idle window would; a test derives from it to record what it looks at.
#include <cstdint>
#include <string>

#include "app/frame/MainFrame.h"

class CIdleFrameWindow : public IMainFrameWindow {
public:
    CRectL WindowRect() override { return {}; }
    void MoveWindow(const CRectL&) override {}
    int32_t ClientHeight() override { return 600; }
    bool RaiseFrame() override { return true; }
    void EnableInput(bool) override {}
    bool MenuShown() override { return false; }
    void ShowMenu(bool) override {}
    void MaximizeFrame() override {}
    void MinimizeFrame() override {}
    bool LoadPlacement(const std::string&) override { return false; }
    void LayoutChatPane(bool) override {}
    void ShowViewMode(int32_t) override {}
    void FocusView() override {}
    void RequestClose() override {}
    void PumpMessages() override {}
    void CaptionTick() override {}
    int32_t ClientWidth() override { return 800; }
    void ApplyRightPane(const CRightPanePlan&) override {}
    bool EnableMenuItems(bool) override { return false; }
    bool BusyAnimation(bool) override { return false; }
    void RestyleWindows() override {}
    void RedrawFrameBar() override {}
    void HideRoomView() override {}
};
