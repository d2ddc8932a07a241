#pragma once

// A recording fake of the actors port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/ActorsPort.h"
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

class CActorsPortFake : public CNullActorsPort {
public:
    CCallRecorder m_rec;
    // [h2]
    std::function<std::vector<CSelfAction>()> m_fnSelfActions;
    std::function<int32_t(uint32_t)> m_fnSoulQuery;

    std::vector<CSelfAction> SelfActions() override {
        m_rec.Record("SelfActions");
        return m_fnSelfActions ? m_fnSelfActions() : std::vector<CSelfAction>{};
    }
    int32_t SoulQuery(uint32_t nAtom) override {
        m_rec.Record("SoulQuery", nAtom);
        return m_fnSoulQuery ? m_fnSoulQuery(nAtom) : 0;
    }
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

}  // namespace basetest
