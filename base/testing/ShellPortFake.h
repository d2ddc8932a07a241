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
    // [h7 end]
    // [h8]
    // [h8 end]
};

}  // namespace basetest
