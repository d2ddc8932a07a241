#pragma once

// The peer link on the recording fake of the peer port, recorded: "RequestPeerFile type file kind",
// "CreateMGBuf kind". The user visits while m_bVisiting; the record to resume of the last request
// is kept.
#include <array>

#include "base/testing/CallRecorder.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"

namespace geometrytest {

class CPeerFake {
public:
    using PortFake = basetest::CPeerPortFake;

    CPeerFake() : m_port() {
        m_port.Own(&PortFake::m_fnVisiting) = [this] { return m_bVisiting; };
        m_port.Own(&PortFake::m_fnRequestPeerFile) =
            [this](int32_t nItemType, const std::string& strFile, int32_t nReceive, void* pResume) {
                m_rec.Record("RequestPeerFile", nItemType, strFile, nReceive);
                m_pResume = pResume;
                return m_bRequestSent;
            };
        m_port.Own(&PortFake::m_fnCreateMGBuf) = [this](int32_t nKind) {
            m_rec.Record("CreateMGBuf", nKind);
            m_buffer.fill(0xEE);
            for (size_t i = 0; i < 4; ++i) m_buffer[i] = uint8_t(uint32_t(nKind) >> (8 * i));
            return m_buffer.data();
        };
    }
    CPeerFake(const CPeerFake&) = delete;
    CPeerFake& operator=(const CPeerFake&) = delete;

    std::vector<std::string> Calls() const { return m_rec.Calls(); }
    std::vector<std::string> TakeCalls() { return m_rec.TakeCalls(); }

    bool m_bVisiting = false;
    bool m_bRequestSent = true;
    void* m_pResume = nullptr;
    // The send buffer: CreateMGBuf fills it with 0xEE and puts the kind into bytes 0 to 3.
    std::array<uint8_t, kPeerSendBuffer> m_buffer{};

private:
    basetest::CCallRecorder m_rec;
    basetest::CPortFake<PortFake> m_port;
};

}  // namespace geometrytest
