#pragma once

// The peer link, recorded: "RequestPeerFile type file kind". The user visits while m_bVisiting;
// the record to resume of the last request is kept.
#include "base/testing/CallRecorder.h"
#include "geometry/PeerHooks.h"

namespace geometrytest {

class CPeerHooksFake : public basetest::CHooksFake<CPeerHooks, &SetPeerHooks> {
public:
    CPeerHooksFake() {
        CPeerHooks hooks;
        hooks.m_fnVisiting = [this] { return m_bVisiting; };
        hooks.m_fnRequestPeerFile = [this](int32_t nItemType, const std::string& strFile,
                                           int32_t nReceive, void* pResume) {
            m_rec.Record("RequestPeerFile", nItemType, strFile, nReceive);
            m_pResume = pResume;
            return m_bRequestSent;
        };
        Install(std::move(hooks));
    }

    bool m_bVisiting = false;
    bool m_bRequestSent = true;
    void* m_pResume = nullptr;
};

}  // namespace geometrytest
