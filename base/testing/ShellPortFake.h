#pragma once

// A recording fake of the shell port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/ShellPort.h"
#include "base/testing/CallRecorder.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

namespace basetest {

class CShellPortFake : public CNullShellPort {
public:
    CCallRecorder m_rec;
    // [h2]
    // [h2 end]
    // [h3]
    std::function<int(int)> m_fnSetMainTick;
    int SetMainTick(int nOn) override {
        m_rec.Record("SetMainTick", nOn);
        return m_fnSetMainTick ? m_fnSetMainTick(nOn) : CNullShellPort::SetMainTick(nOn);
    }
    std::function<bool()> m_fnMainTickRunning;
    bool MainTickRunning() override {
        m_rec.Record("MainTickRunning");
        return m_fnMainTickRunning ? m_fnMainTickRunning() : CNullShellPort::MainTickRunning();
    }
    std::function<void(const std::string&, bool)> m_fnMainFrameNavigate;
    void MainFrameNavigate(const std::string& strUrl, bool bBrowserMode) override {
        m_rec.Record("MainFrameNavigate", strUrl, int(bBrowserMode));
        if (m_fnMainFrameNavigate) m_fnMainFrameNavigate(strUrl, bBrowserMode);
    }
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    std::function<void(uint32_t nMessage, double a, double b, double c)> m_fnPostUserMessage;
    std::function<CVector()> m_fnDragReference;
    std::function<void()> m_fnStartMessageTimer;

    void PostUserMessage(uint32_t nMessage, double a, double b, double c) override {
        m_rec.Record("PostUserMessage", nMessage, a, b, c);
        if (m_fnPostUserMessage) m_fnPostUserMessage(nMessage, a, b, c);
    }
    CVector DragReference() override {
        m_rec.Record("DragReference");
        return m_fnDragReference ? m_fnDragReference() : CNullShellPort::DragReference();
    }
    void StartMessageTimer() override {
        m_rec.Record("StartMessageTimer");
        if (m_fnStartMessageTimer) m_fnStartMessageTimer();
    }
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    std::function<bool()> m_fnGermanUI;
    std::function<bool()> m_fnCDMode;
    bool GermanUI() override {
        m_rec.Record("GermanUI");
        return m_fnGermanUI ? m_fnGermanUI() : CNullShellPort::GermanUI();
    }
    bool CDMode() override {
        m_rec.Record("CDMode");
        return m_fnCDMode ? m_fnCDMode() : CNullShellPort::CDMode();
    }
    // [h7 end]
    // [h8]
    // [h8 end]
};

}  // namespace basetest
