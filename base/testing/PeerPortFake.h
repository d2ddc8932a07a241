#pragma once

// A recording fake of the peer port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/PeerPort.h"
#include "base/testing/CallRecorder.h"















namespace basetest {

class CPeerPortFake : public CNullPeerPort {
public:
    CCallRecorder m_rec;
    std::function<bool()> m_fnVisiting;
    bool Visiting() override {
        m_rec.Record("Visiting");
        return m_fnVisiting ? m_fnVisiting() : CNullPeerPort::Visiting();
    }

    std::function<int32_t(int32_t, const std::string&)> m_fnSendPeerMessage;

    int32_t SendPeerMessage(int32_t nKind, const std::string& strText) override {
        m_rec.Record("SendPeerMessage", nKind, strText);
        return m_fnSendPeerMessage ? m_fnSendPeerMessage(nKind, strText) : 0;
    }




    std::function<bool(int32_t, const std::string&, int32_t, void*)> m_fnRequestPeerFile;
    bool RequestPeerFile(int32_t nItemType, const std::string& strFile, int32_t nReceive,
                         void* pResume) override {
        m_rec.Record("RequestPeerFile", nItemType, strFile, nReceive);
        return m_fnRequestPeerFile
                   ? m_fnRequestPeerFile(nItemType, strFile, nReceive, pResume)
                   : CNullPeerPort::RequestPeerFile(nItemType, strFile, nReceive, pResume);
    }
    std::function<bool(void*, int32_t, const std::string&, int32_t, void*)> m_fnRequestPeerFileOn;
    bool RequestPeerFileOn(void* pConnection, int32_t nItemType, const std::string& strFile,
                           int32_t nReceive, void* pResume) override {
        m_rec.Record("RequestPeerFileOn", nItemType, strFile, nReceive);
        return m_fnRequestPeerFileOn
                   ? m_fnRequestPeerFileOn(pConnection, nItemType, strFile, nReceive, pResume)
                   : CNullPeerPort::RequestPeerFileOn(pConnection, nItemType, strFile, nReceive,
                                                      pResume);
    }
    std::function<uint8_t*(int32_t)> m_fnCreateMGBuf;
    uint8_t* CreateMGBuf(int32_t nKind) override {
        m_rec.Record("CreateMGBuf", nKind);
        return m_fnCreateMGBuf ? m_fnCreateMGBuf(nKind) : CNullPeerPort::CreateMGBuf(nKind);
    }


    std::function<void(const uint8_t* pMessage, size_t nLength)> m_fnVisSockSendMsg;
    std::function<uint32_t()> m_fnHostRights;
    std::function<int32_t(int32_t nSelector)> m_fnCommDelay;
    int32_t CommDelay(int32_t nSelector) override {
        m_rec.Record("CommDelay", nSelector);
        return m_fnCommDelay ? m_fnCommDelay(nSelector) : CNullPeerPort::CommDelay(nSelector);
    }

    void VisSockSendMsg(const uint8_t* pMessage, size_t nLength) override {
        m_rec.Record("VisSockSendMsg", nLength);
        if (m_fnVisSockSendMsg) m_fnVisSockSendMsg(pMessage, nLength);
    }
    uint32_t HostRights() override {
        m_rec.Record("HostRights");
        return m_fnHostRights ? m_fnHostRights() : CNullPeerPort::HostRights();
    }








    void AutoAcquireActor(CActorDesc*) override { m_rec.Record("AutoAcquireActor"); }
};

}  // namespace basetest
