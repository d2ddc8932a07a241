#pragma once

// A recording fake of the toolkit port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/ToolkitPort.h"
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

class CToolkitPortFake : public CNullToolkitPort {
public:
    CCallRecorder m_rec;
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    std::function<bool(int32_t nString)> m_fnQuestion;

    bool Question(int32_t nString) override {
        m_rec.Record("Question", nString);
        return m_fnQuestion ? m_fnQuestion(nString) : CNullToolkitPort::Question(nString);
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
