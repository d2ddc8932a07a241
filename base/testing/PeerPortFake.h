/*
 * Stands in for the peer port in a test: a call arrives through the virtual method, is logged in
 * the shared recorder, then goes to the std::function member paired with that method, whose result
 * is handed back unchanged. With the member empty, many methods fall back to CNullPeerPort, while
 * some answer a fixed 0, false or nullopt and the void ones do nothing more. Logging comes first,
 * so calls that a handler makes back into the fake appear after the call that caused them.
 * Handlers are read without a lock, so set them before another thread can reach the port.
 */
#pragma once

// A recording fake of the peer port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/PeerPort.h"
#include "base/testing/CallRecorder.h"















namespace basetest {

// The handlers are public, copyable data members so that helpers such as CPortFake and
// CJoinedPortFake can save them, replace them and put them back. A port method with no override
// here goes straight to CNullPeerPort and leaves no entry in m_rec.
class CPeerPortFake : public CNullPeerPort {
public:
    // Out of line: the fake's table and members are compiled once, not in each test using it.
    CPeerPortFake();
    // The installed fake is held through a shared_ptr, so it lives until the last holder lets go,
    // which can be later than the test object that created it.
    ~CPeerPortFake() override;
    // One log for all users that join this fake, so it mixes their calls in order of arrival. The
    // joining helpers put back only the members they are told to keep; entries logged here stay
    // after such a user ends.
    CCallRecorder m_rec;
    // Assigning nullptr empties a handler again, which brings back the answer given without one.
    std::function<bool()> m_fnVisiting;
    bool Visiting() override {
        m_rec.Record("Visiting");
        // The qualified call is needed: a plain Visiting() would dispatch virtually to this
        // override again and never return.
        return m_fnVisiting ? m_fnVisiting() : CNullPeerPort::Visiting();
    }

    // Both arguments are also in the log, so a handler is needed only to choose the result or to
    // act during the call.
    std::function<int32_t(int32_t, const std::string&)> m_fnSendPeerMessage;

    int32_t SendPeerMessage(int32_t nKind, const std::string& strText) override {
        m_rec.Record("SendPeerMessage", nKind, strText);
        // Without a handler the answer is a fixed 0, whatever CNullPeerPort would give.
        return m_fnSendPeerMessage ? m_fnSendPeerMessage(nKind, strText) : 0;
    }




    std::function<bool(int32_t, const std::string&, int32_t, void*)> m_fnRequestPeerFile;
    bool RequestPeerFile(int32_t nItemType, const std::string& strFile, int32_t nReceive,
                         void* pResume) override {
        // pResume is left out of the entry; a test that checks it must do so in
        // m_fnRequestPeerFile.
        m_rec.Record("RequestPeerFile", nItemType, strFile, nReceive);
        return m_fnRequestPeerFile
                   ? m_fnRequestPeerFile(nItemType, strFile, nReceive, pResume)
                   : CNullPeerPort::RequestPeerFile(nItemType, strFile, nReceive, pResume);
    }
    std::function<bool(void*, int32_t, const std::string&, int32_t, void*)> m_fnRequestPeerFileOn;
    bool RequestPeerFileOn(void* pConnection, int32_t nItemType, const std::string& strFile,
                           int32_t nReceive, void* pResume) override {
        // Neither pConnection nor pResume is logged, so requests for the same file on two
        // connections leave equal entries.
        m_rec.Record("RequestPeerFileOn", nItemType, strFile, nReceive);
        return m_fnRequestPeerFileOn
                   ? m_fnRequestPeerFileOn(pConnection, nItemType, strFile, nReceive, pResume)
                   : CNullPeerPort::RequestPeerFileOn(pConnection, nItemType, strFile, nReceive,
                                                      pResume);
    }
    // The handler's pointer is returned as it is. The fake neither frees nor remembers the buffer,
    // so the handler must settle where that memory lives.
    std::function<uint8_t*(int32_t)> m_fnCreateMGBuf;
    uint8_t* CreateMGBuf(int32_t nKind) override {
        m_rec.Record("CreateMGBuf", nKind);
        return m_fnCreateMGBuf ? m_fnCreateMGBuf(nKind) : CNullPeerPort::CreateMGBuf(nKind);
    }
    // The second parameter is a reference to the caller's pointer. A handler must take it as
    // uint8_t*& to hand a frame back; one taking a plain uint8_t* compiles too, but its assignment
    // is lost.
    std::function<size_t(const CShotDescription&, uint8_t*&)> m_fnBuildShotDesc;
    size_t BuildShotDesc(const CShotDescription& desc, uint8_t*& pFrame) override {
        // Only the id stands for the description in the log; its other fields reach the handler
        // alone.
        m_rec.Record("BuildShotDesc", desc.nId);
        return m_fnBuildShotDesc ? m_fnBuildShotDesc(desc, pFrame)
                                 : CNullPeerPort::BuildShotDesc(desc, pFrame);
    }
    std::function<size_t(int32_t, uint8_t*, size_t)> m_fnWriteMGHeader;
    size_t WriteMGHeader(int32_t nKind, uint8_t* pBuf, size_t nSize) override {
        // The buffer size is not logged. A handler that writes to pBuf has to keep within nSize
        // itself.
        m_rec.Record("WriteMGHeader", nKind);
        return m_fnWriteMGHeader ? m_fnWriteMGHeader(nKind, pBuf, nSize)
                                 : CNullPeerPort::WriteMGHeader(nKind, pBuf, nSize);
    }


    // This handler and the next are declared ahead of their methods, which follow CommDelay.
    std::function<void(const uint8_t* pMessage, size_t nLength)> m_fnVisSockSendMsg;
    std::function<uint32_t()> m_fnHostRights;
    std::function<int32_t(int32_t nSelector)> m_fnCommDelay;
    int32_t CommDelay(int32_t nSelector) override {
        m_rec.Record("CommDelay", nSelector);
        return m_fnCommDelay ? m_fnCommDelay(nSelector) : CNullPeerPort::CommDelay(nSelector);
    }

    void VisSockSendMsg(const uint8_t* pMessage, size_t nLength) override {
        // Only the length is logged. A test that compares the bytes must copy them in the handler,
        // as the fake keeps none.
        m_rec.Record("VisSockSendMsg", nLength);
        // The test for an empty handler matters: calling an empty std::function throws
        // std::bad_function_call.
        if (m_fnVisSockSendMsg) m_fnVisSockSendMsg(pMessage, nLength);
    }
    uint32_t HostRights() override {
        m_rec.Record("HostRights");
        return m_fnHostRights ? m_fnHostRights() : CNullPeerPort::HostRights();
    }








    // No handler exists for this call, and the actor is not logged: a test can see that it
    // happened, and how often, but not for which actor.
    void AutoAcquireActor(CActorDesc*) override { m_rec.Record("AutoAcquireActor"); }
    std::function<void()> m_fnDAPRcv;
    void DAPRcv() override {
        m_rec.Record("DAPRcv");
        if (m_fnDAPRcv) m_fnDAPRcv();
    }
    std::function<std::shared_ptr<CVisSock>(const std::string&, uint32_t, const platform::GUID&, int32_t, int32_t)> m_fnNewVisSock;
    std::shared_ptr<CVisSock> NewVisSock(const std::string& strName, uint32_t nAddress, const platform::GUID& guid, int32_t nPorterPort, int32_t nTransferPort) override {
        // The guid is missing from the entry, so sockets that differ only by guid look the same in
        // the log.
        m_rec.Record("NewVisSock", strName, nAddress, nPorterPort, nTransferPort);
        // A null pointer from the handler is returned as the answer and does not lead to the
        // CNullPeerPort fallback.
        return m_fnNewVisSock ? m_fnNewVisSock(strName, nAddress, guid, nPorterPort, nTransferPort) : CNullPeerPort::NewVisSock(strName, nAddress, guid, nPorterPort, nTransferPort);
    }
    std::function<bool(CVisSock&, int)> m_fnVisSockConnect;
    bool VisSockConnect(CVisSock& sock, int nMode) override {
        // The socket is not part of the entry, here or in the other methods that take a CVisSock&.
        // A test with several sockets must tell them apart in the handler.
        m_rec.Record("VisSockConnect", nMode);
        return m_fnVisSockConnect ? m_fnVisSockConnect(sock, nMode) : CNullPeerPort::VisSockConnect(sock, nMode);
    }
    std::function<int(CVisSock&, int32_t, int)> m_fnVisSockEnterHouse;
    int VisSockEnterHouse(CVisSock& sock, int32_t nProtocol, int nMode) override {
        m_rec.Record("VisSockEnterHouse", nProtocol, nMode);
        return m_fnVisSockEnterHouse ? m_fnVisSockEnterHouse(sock, nProtocol, nMode) : CNullPeerPort::VisSockEnterHouse(sock, nProtocol, nMode);
    }
    std::function<platform::GUID(CVisSock&)> m_fnVisSockHouseGuid;
    platform::GUID VisSockHouseGuid(CVisSock& sock) override {
        m_rec.Record("VisSockHouseGuid");
        return m_fnVisSockHouseGuid ? m_fnVisSockHouseGuid(sock) : CNullPeerPort::VisSockHouseGuid(sock);
    }
    std::function<bool(CVisSock&)> m_fnVisSockEstablished;
    bool VisSockEstablished(CVisSock& sock) override {
        m_rec.Record("VisSockEstablished");
        return m_fnVisSockEstablished ? m_fnVisSockEstablished(sock) : CNullPeerPort::VisSockEstablished(sock);
    }
    std::function<bool(CVisSock&, bool)> m_fnVisSockSetReturnOnLoss;
    bool VisSockSetReturnOnLoss(CVisSock& sock, bool bOn) override {
        m_rec.Record("VisSockSetReturnOnLoss", bOn);
        return m_fnVisSockSetReturnOnLoss ? m_fnVisSockSetReturnOnLoss(sock, bOn) : CNullPeerPort::VisSockSetReturnOnLoss(sock, bOn);
    }
    std::function<void()> m_fnMarkVisitEnded;
    void MarkVisitEnded() override {
        m_rec.Record("MarkVisitEnded");
        // Only the handler can change anything here: Visiting() does not look at this call, so a
        // test that wants its answer to change must arrange that in its handlers.
        if (m_fnMarkVisitEnded) m_fnMarkVisitEnded();
    }
    std::function<bool(const std::string&, const std::string&, const std::string&, uint32_t)>
        m_fnStartHttpJob;
    bool StartHttpJob(const std::string& strHost, const std::string& strPath,
                      const std::string& strTarget, uint32_t nRoutine) override {
        // nRoutine is not logged; it reaches m_fnStartHttpJob only.
        m_rec.Record("StartHttpJob", strHost, strPath, strTarget);
        return m_fnStartHttpJob ? m_fnStartHttpJob(strHost, strPath, strTarget, nRoutine) : false;
    }
    std::function<uint32_t()> m_fnOwnIPAddr;
    uint32_t OwnIPAddr() override {
        m_rec.Record("OwnIPAddr");
        return m_fnOwnIPAddr ? m_fnOwnIPAddr() : CNullPeerPort::OwnIPAddr();
    }
    std::function<std::optional<CVisitedHouse>()> m_fnVisitedHouse;
    std::optional<CVisitedHouse> VisitedHouse() override {
        m_rec.Record("VisitedHouse");
        // An empty optional from a handler is a real answer and is passed on. The fallback is
        // taken only when no handler is set.
        return m_fnVisitedHouse ? m_fnVisitedHouse() : CNullPeerPort::VisitedHouse();
    }
    std::function<std::optional<std::string>()> m_fnHostNickName;
    std::optional<std::string> HostNickName() override {
        m_rec.Record("HostNickName");
        return m_fnHostNickName ? m_fnHostNickName() : CNullPeerPort::HostNickName();
    }
    std::function<bool(const std::string&, const std::string&, int32_t)> m_fnStartRemoteGetFile;
    bool StartRemoteGetFile(const std::string& strName, const std::string& strPath,
                            int32_t nFlags) override {
        m_rec.Record("StartRemoteGetFile", strName, strPath, nFlags);
        return m_fnStartRemoteGetFile ? m_fnStartRemoteGetFile(strName, strPath, nFlags)
                                      : CNullPeerPort::StartRemoteGetFile(strName, strPath, nFlags);
    }
    // Creation-information pieces: m_ci keeps what CrCI and AddCI gave, by sender.
    std::function<bool(uint32_t, uint32_t, uint32_t)> m_fnCrCI;
    // The fake stores no pieces itself. Without handlers CrCI and AddCI answer false and GetCI
    // answers nullopt, so a test of a full transfer has to supply three handlers that share their
    // own storage.
    bool CrCI(uint32_t dwSender, uint32_t nTotal, uint32_t nPieces) override {
        m_rec.Record("CrCI", dwSender, nTotal, nPieces);
        return m_fnCrCI ? m_fnCrCI(dwSender, nTotal, nPieces) : false;
    }
    // The span only views the caller's bytes; a handler that keeps a piece for a later GetCI must
    // copy it.
    std::function<bool(uint32_t, uint32_t, std::span<const uint8_t>)> m_fnAddCI;
    bool AddCI(uint32_t dwSender, uint32_t nSequence, std::span<const uint8_t> piece) override {
        // The piece appears by its size, not its content: a 3-byte piece with sequence 1 is logged
        // as sender, 1, 3.
        m_rec.Record("AddCI", dwSender, nSequence, piece.size());
        return m_fnAddCI ? m_fnAddCI(dwSender, nSequence, piece) : false;
    }
    std::function<std::optional<std::vector<uint8_t>>(uint32_t)> m_fnGetCI;
    std::optional<std::vector<uint8_t>> GetCI(uint32_t dwSender) override {
        m_rec.Record("GetCI", dwSender);
        return m_fnGetCI ? m_fnGetCI(dwSender) : std::nullopt;
    }
    // The message's length and kind are recorded; the bytes go to m_fnCallMsgHook.
    std::function<void(CVisSock*, CActor*, std::span<const uint8_t>)> m_fnCallMsgHook;
    void CallMsgHook(CVisSock* pSock, CActor* pActor, std::span<const uint8_t> message) override {
        // The pointers are logged as 1 for present and 0 for null, because real addresses differ
        // from run to run and could not be compared with an expected text.
        m_rec.Record("CallMsgHook", pSock ? 1 : 0, pActor ? 1 : 0, message.size());
        if (m_fnCallMsgHook) m_fnCallMsgHook(pSock, pActor, message);
    }
    std::function<void()> m_fnOpenLocalDB;
    void OpenLocalDB() override {
        m_rec.Record("OpenLocalDB");
        if (m_fnOpenLocalDB) m_fnOpenLocalDB();
    }
    // The kind is recorded; without m_fnHostTransferMessage no transfer takes the message.
    std::function<bool(CVisSock*, std::span<const uint8_t>)> m_fnHostTransferMessage;
    bool HostTransferMessage(CVisSock* pSock, std::span<const uint8_t> message) override {
        // The kind is read from bytes 8 and 9, low byte first: 0x34 then 0x12 gives 0x1234, logged
        // as 4660. Reading byte 9 needs at least 10 bytes, so a shorter message is logged as -1
        // instead of being read past its end.
        m_rec.Record("HostTransferMessage", pSock ? 1 : 0,
                     message.size() >= 10 ? int(message[8] | message[9] << 8) : -1);
        return m_fnHostTransferMessage ? m_fnHostTransferMessage(pSock, message) : false;
    }
    std::function<uint32_t()> m_fnHostAddress;
    uint32_t HostAddress() override {
        m_rec.Record("HostAddress");
        return m_fnHostAddress ? m_fnHostAddress() : CNullPeerPort::HostAddress();
    }
    std::function<bool(void*, const uint8_t*, size_t)> m_fnVisitorSendMsg;
    bool VisitorSendMsg(void* pConnection, const uint8_t* pMessage, size_t nLength) override {
        // The connection is not logged, so messages of equal length to different visitors leave
        // equal entries; the handler receives the connection and the bytes.
        m_rec.Record("VisitorSendMsg", nLength);
        return m_fnVisitorSendMsg ? m_fnVisitorSendMsg(pConnection, pMessage, nLength)
                                  : CNullPeerPort::VisitorSendMsg(pConnection, pMessage, nLength);
    }
    std::function<uint32_t(void*)> m_fnVisitorAddress;
    uint32_t VisitorAddress(void* pConnection) override {
        // As with the nickname query below, the entry does not say which connection was asked
        // about.
        m_rec.Record("VisitorAddress");
        return m_fnVisitorAddress ? m_fnVisitorAddress(pConnection)
                                  : CNullPeerPort::VisitorAddress(pConnection);
    }
    std::function<std::string(void*)> m_fnVisitorNickName;
    std::string VisitorNickName(void* pConnection) override {
        m_rec.Record("VisitorNickName");
        return m_fnVisitorNickName ? m_fnVisitorNickName(pConnection)
                                   : CNullPeerPort::VisitorNickName(pConnection);
    }
    std::function<uint32_t(CVisSock&)> m_fnVisSockAddress;
    uint32_t VisSockAddress(CVisSock& sock) override {
        m_rec.Record("VisSockAddress");
        return m_fnVisSockAddress ? m_fnVisSockAddress(sock) : CNullPeerPort::VisSockAddress(sock);
    }
    std::function<uint32_t(CVisSock&)> m_fnVisSockHandle;
    uint32_t VisSockHandle(CVisSock& sock) override {
        m_rec.Record("VisSockHandle");
        return m_fnVisSockHandle ? m_fnVisSockHandle(sock) : CNullPeerPort::VisSockHandle(sock);
    }
    std::function<void(const std::string&, CVisSock*)> m_fnNotifyCoopVisitorLeft;
    void NotifyCoopVisitorLeft(const std::string& strName, CVisSock* pSock) override {
        // Only the name is logged; whether a socket came with it is visible to the handler alone.
        m_rec.Record("NotifyCoopVisitorLeft", strName);
        if (m_fnNotifyCoopVisitorLeft) m_fnNotifyCoopVisitorLeft(strName, pSock);
    }
    // Log only: the handle is noted and nothing is released, so a test can check which handles
    // were given up and in what order.
    void DeleteFileThingHandle(int32_t nHandle) override {
        m_rec.Record("DeleteFileThingHandle", nHandle);
    }
};

}  // namespace basetest
