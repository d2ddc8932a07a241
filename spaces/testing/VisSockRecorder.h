#pragma once

// A visit connection that records what the space manager and the space records ask of it: the
// messages sent, the health checks and puppet creations, with a settable local address, puppet
// creation, a settable failing send and a settable response time.
#include <cstdint>
#include <functional>
#include <vector>

#include "spaces/VisSockBase.h"

namespace spacestest {

class CVisSockRecorder : public CVisSockBase {
public:
    CVisSockRecorder(int64_t nSocket, uint32_t dwIPAddr, uint32_t dwLocal = 0) {
        m_nSocket = nSocket;
        m_dwIPAddr = dwIPAddr;
        m_dwLocal = dwLocal;
    }
    // A failing send records nothing.
    bool SendMsg(const uint8_t* pMessage, size_t nLength) override {
        if (m_bSendFails) return false;
        m_sent.emplace_back(pMessage, pMessage + nLength);
        return true;
    }
    bool CheckHealth() override {
        ++m_nHealthChecks;
        return m_bHealthy;
    }
    bool CheckHealthTimed(int32_t nKickOutMs, int32_t& nResponseMs) override {
        m_nKickOutAsked = nKickOutMs;
        nResponseMs = m_nResponseMs;
        return CheckHealth();
    }
    int32_t CreatePuppet() override {
        ++m_nPuppetsMade;
        return m_fnCreatePuppet ? m_fnCreatePuppet() : m_nPuppet;
    }
    uint32_t LocalAddress() const override { return m_dwLocal; }
    int32_t SendTimeout() const override { return m_nSendTimeout; }
    uint64_t LastReceiveTime() const override { return m_nLastReceive; }
    CVisSock* AsVisSock() override { return m_pAsVisSock; }

    std::vector<std::vector<uint8_t>> m_sent;
    int m_nHealthChecks = 0;
    int m_nPuppetsMade = 0;
    bool m_bHealthy = true;
    bool m_bSendFails = false;
    int32_t m_nResponseMs = -1;
    int32_t m_nKickOutAsked = 0;
    uint32_t m_dwLocal = 0;
    int32_t m_nSendTimeout = 0;
    uint64_t m_nLastReceive = 0;
    // What the ports receive as the network library's socket; a token the test chooses.
    CVisSock* m_pAsVisSock = nullptr;
    // When set, the puppet creation's result (a slot or a negative value) instead of m_nPuppet.
    std::function<int32_t()> m_fnCreatePuppet;
};

}  // namespace spacestest
