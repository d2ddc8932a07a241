#pragma once

// A recording fake of the peer port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/PeerPort.h"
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

class CPeerPortFake : public CNullPeerPort {
public:
    CCallRecorder m_rec;
    std::function<bool()> m_fnVisiting;
    bool Visiting() override {
        m_rec.Record("Visiting");
        return m_fnVisiting ? m_fnVisiting() : CNullPeerPort::Visiting();
    }
    // [h2]
    std::function<int32_t(int32_t, const std::string&)> m_fnSendPeerMessage;

    int32_t SendPeerMessage(int32_t nKind, const std::string& strText) override {
        m_rec.Record("SendPeerMessage", nKind, strText);
        return m_fnSendPeerMessage ? m_fnSendPeerMessage(nKind, strText) : 0;
    }
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    std::function<bool(int32_t, const std::string&, int32_t, void*)> m_fnRequestPeerFile;
    bool RequestPeerFile(int32_t nItemType, const std::string& strFile, int32_t nReceive,
                         void* pResume) override {
        m_rec.Record("RequestPeerFile", nItemType, strFile, nReceive);
        return m_fnRequestPeerFile
                   ? m_fnRequestPeerFile(nItemType, strFile, nReceive, pResume)
                   : CNullPeerPort::RequestPeerFile(nItemType, strFile, nReceive, pResume);
    }
    std::function<uint8_t*(int32_t)> m_fnCreateMGBuf;
    uint8_t* CreateMGBuf(int32_t nKind) override {
        m_rec.Record("CreateMGBuf", nKind);
        return m_fnCreateMGBuf ? m_fnCreateMGBuf(nKind) : CNullPeerPort::CreateMGBuf(nKind);
    }
    // [h4 end]
    // [h5]
    std::function<void(const uint8_t* pMessage, size_t nLength)> m_fnVisSockSendMsg;
    std::function<uint32_t()> m_fnHostRights;

    void VisSockSendMsg(const uint8_t* pMessage, size_t nLength) override {
        m_rec.Record("VisSockSendMsg", nLength);
        if (m_fnVisSockSendMsg) m_fnVisSockSendMsg(pMessage, nLength);
    }
    uint32_t HostRights() override {
        m_rec.Record("HostRights");
        return m_fnHostRights ? m_fnHostRights() : CNullPeerPort::HostRights();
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
