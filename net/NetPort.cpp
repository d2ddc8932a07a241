/*
 * Passes the calls of the peer port on to the net modules, guarded by shares that the modules join
 * and leave. The first NetPortJoin installs one CNetPeerPort and remembers the port it replaced;
 * the last NetPortLeave puts that one back. In between, a guarded method looks up its share's bit
 * under g_mutex, releases the lock and then runs the module's function. The visit methods work on
 * the socket in SceneLocation(), on a socket passed in, or on an untyped connection pointer that
 * is cast to CVisSockBase.
 */
#include "net/NetPort.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "actors/world/ShotHooks.h"
#include "base/ports/PeerPort.h"
#include "net/CIStore.h"
#include "net/HttpJob.h"
#include "net/LocalDB.h"
#include "net/InVisitXfer.h"
#include "net/MGBuild.h"
#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "net/VisSock.h"
#include "net/VisitState.h"
#include "net/coop/CoopSession.h"
#include "net/download/ActCheck.h"
#include "net/wire/PeerWire.h"
#include "net/xfer/FileThing.h"
#include "net/xfer/XferMan.h"
#include "platform/threads/Thread.h"
#include "scene/SceneEnter.h"
#include "spaces/Agency.h"
#include "spaces/SpaceMan.h"

namespace {

// Also held while the port is installed or removed, so the mask and the two pointers change
// together. It is not recursive: code that runs under it must not call Joined.
std::mutex g_mutex;
unsigned g_nShares = 0;  // one bit per share; guarded by g_mutex
// Set from the first join to the last leave, where it is compared with the current port.
std::shared_ptr<IPeerPort> g_pInstalled;
std::shared_ptr<IPeerPort> g_pReplaced;

// VisSock is 3 and gives 8, Downloader is 0 and gives 1; with both joined the mask is 9.
unsigned Bit(ENetPortShare share) { return 1u << unsigned(share); }

// The lock is gone once this returns, so the answer tells only that the module was in at that
// moment.
bool Joined(ENetPortShare share) {
    std::lock_guard lock(g_mutex);
    return (g_nShares & Bit(share)) != 0;
}

class CNetPeerPort : public CNullPeerPort {
public:
    void AutoAcquireActor(CActorDesc* pDesc) override {
        // The leading :: picks the free function. Without it the name would find this method again
        // and recurse without end; the same holds for the other methods that share a name with
        // their function.
        if (Joined(ENetPortShare::Downloader)) ::AutoAcquireActor(pDesc);
    }
    void OpenLocalDB() override {
        if (Joined(ENetPortShare::LocalDB)) ::OpenLocalDB();
    }
    // The main thread's shared buffer with the header's magic, kind and own address; other
    // threads build in buffers of their own.
    uint8_t* CreateMGBuf(int32_t nKind) override {
        if (!Joined(ENetPortShare::PeerLink)) return nullptr;
        uint8_t* pBuf = SharedMGBuffer();
        // The range is tested before the cast, since 0x10001 would otherwise be cut down to kind
        // 1. OwnAddressForBuild stands last because it may look the address up again, which a
        // refused kind should not cause.
        if (!pBuf || nKind < 0 || nKind > 0xFFFF || !wire::FindKind(uint16_t(nKind)) ||
            nKind == wire::MG_PUT || nKind == wire::MG_RECVFILE || !OwnAddressForBuild())
            return nullptr;
        // OwnAddress is read only now, after the check above may have renewed it.
        wire::WriteHeaderStart({pBuf, kSharedMGCapacity}, uint16_t(nKind), OwnAddress());
        return pBuf;
    }
    size_t BuildShotDesc(const CShotDescription& desc, uint8_t*& pFrame) override {
        // This is the method above, run for its checks and to get the shared buffer. On failure
        // pFrame is null.
        pFrame = CreateMGBuf(wire::MG_SHOTDESC);
        if (!pFrame) return 0;
        const int nLength = CreateMG_SHOTDESC({pFrame, kSharedMGCapacity}, &desc);
        // The -1 of a failed build must be caught before the conversion, or it would become a huge
        // size. pFrame still points at the buffer then, so a caller has to go by the length.
        return nLength > 0 ? size_t(nLength) : 0;
    }
    // The same header in a caller's buffer, on any thread; only the main thread looks a loopback
    // own address up again.
    size_t WriteMGHeader(int32_t nKind, uint8_t* pBuf, size_t nSize) override {
        if (!Joined(ENetPortShare::PeerLink) || !pBuf || nKind < 0 || nKind > 0xFFFF ||
            !wire::FindKind(uint16_t(nKind)) || nKind == wire::MG_PUT || nKind == wire::MG_RECVFILE)
            return 0;
        if (platform::IsMainThread() ? !OwnAddressForBuild() : OwnAddress() == LoopbackAddress())
            return 0;
        return wire::WriteHeaderStart({pBuf, nSize}, uint16_t(nKind), OwnAddress())
                   ? wire::kHeaderLength
                   : 0;
    }
    uint32_t OwnIPAddr() override {
        return Joined(ENetPortShare::PeerLink) ? OwnAddress() : CNullPeerPort::OwnIPAddr();
    }
    int32_t CommDelay(int32_t nSelector) override {
        return Joined(ENetPortShare::PeerLink) ? GetSocketDelay(nSelector) : -1;
    }
    bool CrCI(uint32_t dwSender, uint32_t nTotal, uint32_t nPieces) override {
        // The port counts unsigned and the store signed. A count of 3000000000 is capped at
        // 2147483647 instead of turning negative.
        return Joined(ENetPortShare::PeerLink) &&
               ::CrCI(dwSender, int32_t(std::min<uint32_t>(nTotal, INT32_MAX)),
                      int32_t(std::min<uint32_t>(nPieces, INT32_MAX))) == 1;
    }
    bool AddCI(uint32_t dwSender, uint32_t nSequence, std::span<const uint8_t> piece) override {
        // A sequence number too large for the store becomes -1 and is not capped, because a capped
        // one would pass for the real piece 2147483647.
        return Joined(ENetPortShare::PeerLink) &&
               ::AddCI(dwSender, nSequence > uint32_t(INT32_MAX) ? -1 : int32_t(nSequence),
                       piece) == 1;
    }
    std::optional<std::vector<uint8_t>> GetCI(uint32_t dwSender) override {
        if (!Joined(ENetPortShare::PeerLink)) return std::nullopt;
        return ::GetCI(dwSender);
    }
    void CallMsgHook(CVisSock* pSock, CActor* pActor, std::span<const uint8_t> message) override {
        if (Joined(ENetPortShare::PeerLink)) ::CallMsgHook(pSock, pActor, message);
    }

    // ---- the visit connections ----
    std::shared_ptr<CVisSock> NewVisSock(const std::string& strName, uint32_t nAddress,
                                         const platform::GUID& guid, int32_t nPorterPort,
                                         int32_t nTransferPort) override {
        if (!Joined(ENetPortShare::VisSock)) return nullptr;
        return CVisSock::NewVisitorSide(strName, nAddress, guid, nPorterPort, nTransferPort);
    }
    bool VisSockConnect(CVisSock& sock, int nMode) override {
        return Joined(ENetPortShare::VisSock) && sock.Connect(nMode != 0) == 1;
    }
    // On the current visitor socket.
    void VisSockSendMsg(const uint8_t* pMessage, size_t nLength) override {
        if (!Joined(ENetPortShare::VisSock)) return;
        // The local shared pointer keeps the socket alive during the send, even if the scene's
        // location drops it meanwhile.
        if (std::shared_ptr<CVisSock> pSock = SceneLocation().pVisSock)
            pSock->SendMsg(pMessage, nLength);
    }
    // A text kind framed and sent on the current visitor socket.
    int32_t SendPeerMessage(int32_t nKind, const std::string& strText) override {
        // The result is 0 without the share or a socket, for a kind out of range and for a failed
        // send. It is -1 when the frame cannot be built, and the frame's length once it is sent.
        if (!Joined(ENetPortShare::VisSock) || nKind < 0 || nKind > 0xFFFF) return 0;
        std::shared_ptr<CVisSock> pSock = SceneLocation().pVisSock;
        if (!pSock) return 0;
        // The frame gets a buffer of its own, so a message being built in the main thread's shared
        // buffer is not overwritten.
        std::vector<uint8_t> frame(kSharedMGCapacity);
        const int nLength = ::CreateMGBuf(frame, uint16_t(nKind), CMgText{strText});
        if (nLength <= 0) return nLength;
        return pSock->SendMsg(frame.data(), size_t(nLength)) ? nLength : 0;
    }
    // The visit is over: the visited house's name and key are forgotten, its address kept for
    // the feedback to the community server.
    void MarkVisitEnded() override {
        // A copy is changed and stored back whole, so the fields not cleared here keep their
        // values.
        CVisitHouse house = VisitHouse();
        house.strHouse.clear();
        house.strKey.clear();
        SetVisitHouse(std::move(house));
    }
    int VisSockEnterHouse(CVisSock& sock, int32_t nProtocol, int) override {
        return Joined(ENetPortShare::VisSock) ? sock.EnterHouse(nProtocol) : 0;
    }
    platform::GUID VisSockHouseGuid(CVisSock& sock) override { return sock.m_guid; }
    // The entry admitted the user over this socket and the connection stands.
    bool VisSockEstablished(CVisSock& sock) override {
        // The pointers are compared because a visit may stand over another socket; this one is
        // then not the established one.
        return Joined(ENetPortShare::VisSock) && VisitConnected() &&
               SceneLocation().pVisSock.get() == &sock;
    }
    bool Visiting() override { return Joined(ENetPortShare::VisSock) && SceneLocation().bVisiting; }
    // The visited house's name as the entry learnt it.
    std::optional<std::string> HostNickName() override {
        // No value means that there is no visit socket; an empty string means that there is one
        // but no name is stored.
        if (!Joined(ENetPortShare::VisSock) || !SceneLocation().pVisSock) return std::nullopt;
        return VisitHouse().strHouse;
    }
    uint32_t HostAddress() override {
        // The stored address outlives the visit, so Visiting decides whether it is given out.
        return Visiting() ? VisitHouse().dwHost : CNullPeerPort::HostAddress();
    }
    bool VisSockSetReturnOnLoss(CVisSock& sock, bool bOn) override {
        // The former value is handed back, so a caller can restore it later.
        return sock.m_bReturnHome.exchange(bOn);
    }
    uint32_t VisSockAddress(CVisSock& sock) override { return sock.m_dwIPAddr; }
    uint32_t VisSockHandle(CVisSock& sock) override { return sock.Handle(); }
    bool VisitorSendMsg(void* pConnection, const uint8_t* pMessage, size_t nLength) override {
        // A cast from void* checks and adjusts nothing: the pointer must have been a CVisSockBase*
        // when it was turned into void*. The other methods that take pConnection rely on this too.
        return pConnection && Joined(ENetPortShare::VisSock) &&
               static_cast<CVisSockBase*>(pConnection)->SendMsg(pMessage, nLength);
    }
    uint32_t VisitorAddress(void* pConnection) override {
        return pConnection ? static_cast<CVisSockBase*>(pConnection)->m_dwIPAddr
                           : CNullPeerPort::VisitorAddress(pConnection);
    }
    std::string VisitorNickName(void* pConnection) override {
        if (!pConnection) return {};
        return static_cast<CVisSockBase*>(pConnection)
            ->m_desc.GetText(ActorDescRecord::kNickname, kActorDescText - 1);
    }
    std::optional<CVisitedHouse> VisitedHouse() override {
        if (!Joined(ENetPortShare::VisSock)) return std::nullopt;
        std::shared_ptr<CVisSock> pSock = SceneLocation().pVisSock;
        if (!pSock) return std::nullopt;
        return CVisitedHouse{pSock->m_strHouseName, pSock->m_nPorterPort, pSock->m_nTransferPort};
    }
    bool StartRemoteGetFile(const std::string& strName, const std::string& strPath,
                            int32_t nFlags) override {
        return Joined(ENetPortShare::Xfer) &&
               ::StartRemoteGetFile(strName, strPath, uint32_t(nFlags)) != 0;
    }
    bool StartHttpJob(const std::string& strHost, const std::string& strPath,
                      const std::string& strTarget, uint32_t nRoutine) override {
        return Joined(ENetPortShare::Xfer) &&
               ::StartHttpJob(strHost.c_str(), strPath.c_str(), strTarget.c_str(), nRoutine,
                              nullptr, nullptr) == 1;
    }
    void DeleteFileThingHandle(int32_t nHandle) override {
        if (Joined(ENetPortShare::Xfer)) ::DeleteFileThingHandle(nHandle);
    }
    uint32_t HostRights() override { return Joined(ENetPortShare::VisSock) ? VisitedRights() : 0; }

    // ---- the in-visit transfer ----
    bool RequestPeerFile(int32_t nItemType, const std::string& strFile, int32_t nReceive,
                         void* pResume) override {
        if (!Joined(ENetPortShare::InVisitXfer)) return false;
        return RequestOn(SceneLocation().pVisSock, nItemType, strFile, nReceive, pResume);
    }
    bool RequestPeerFileOn(void* pConnection, int32_t nItemType, const std::string& strFile,
                           int32_t nReceive, void* pResume) override {
        if (!pConnection || !Joined(ENetPortShare::InVisitXfer)) return false;
        auto* pBase = static_cast<CVisSockBase*>(pConnection);
        // The request needs shared ownership, but the caller has only a bare pointer. The owner is
        // therefore looked up, first as the current visit's socket, then among the space manager's
        // visitors. With no space manager it stays empty and RequestOn answers false.
        std::shared_ptr<CVisSockBase> pSock;
        if (SceneLocation().pVisSock.get() == pBase) {
            pSock = SceneLocation().pVisSock;
        } else if (CSpaceMan* pMan = TheSpaceMan()) {
            pSock = pMan->FindVisitorBySocket(pBase->m_nSocket);
            // The search goes by socket number, so the object found must also be the very one that
            // was passed in.
            if (pSock.get() != pBase) return false;
        }
        return RequestOn(pSock, nItemType, strFile, nReceive, pResume);
    }
    void DAPRcv() override {
        if (Joined(ENetPortShare::InVisitXfer)) ::DAPRcv();
    }
    bool HostTransferMessage(CVisSock* pSock, std::span<const uint8_t> message) override {
        if (!pSock || !Joined(ENetPortShare::InVisitXfer)) return false;
        // For a socket that no shared pointer owns, lock() gives an empty pointer, where
        // shared_from_this() would throw.
        std::shared_ptr<CVisSock> pShared = pSock->weak_from_this().lock();
        return pShared && HandleInVisitXfer(pShared, message);
    }

    void NotifyCoopVisitorLeft(const std::string&, CVisSock* pSock) override {
        if (Joined(ENetPortShare::Coop)) CoopVisitorLeft(pSock);
    }

private:
    // A paint waits for its texture, stored as the picture type its name suggests; an actor's
    // description for a resource; anything else for a file of the item type.
    static bool RequestOn(const std::shared_ptr<CVisSockBase>& pSock, int32_t nItemType,
                          const std::string& strFile, int32_t nReceive, void* pResume) {
        // Covers a request made while there is no current visit socket.
        if (!pSock) return false;
        uint32_t nMode = kXferModeFile;
        if (nReceive == kXferWaitPaint) {
            // A paint's own nItemType is ignored. The bitmap type is the starting value and stays
            // when there is no agency to ask.
            int32_t nType = kAgencyBMP;
            if (CAgency* pAgency = TheAgency()) pAgency->GetTextureType(strFile, nType);
            nItemType = nType;
        } else if (nReceive == kXferWaitActor) {
            nMode = kXferModeResource;
        }
        return ::RequestPeerFile(pSock, nItemType, strFile, nReceive, pResume, nMode) == 1;
    }
};

}  // namespace

void NetPortJoin(ENetPortShare share) {
    std::lock_guard lock(g_mutex);
    // Read before the bit is set, as the mask is never 0 afterwards.
    const bool bFirst = g_nShares == 0;
    // The mask does not count: a share joined twice is out again after one leave.
    g_nShares |= Bit(share);
    if (!bFirst) return;
    g_pInstalled = std::make_shared<CNetPeerPort>();
    g_pReplaced = InstallPeerPort(g_pInstalled);
}

void NetPortLeave(ENetPortShare share) {
    std::lock_guard lock(g_mutex);
    // Without this test, a leave with nothing joined would find the mask at 0 and run the removal
    // below.
    if (!(g_nShares & Bit(share))) return;
    g_nShares &= ~Bit(share);
    // With mask 9, Downloader's leave gives 8 and the port stays; VisSock's leave then gives 0 and
    // goes on.
    if (g_nShares != 0) return;
    // Only our own port goes; one installed over it since stays.
    if (PeerPort() == g_pInstalled) InstallPeerPort(g_pReplaced);
    // Both are dropped even when another port stays installed, so the next first join starts with
    // a new pair. The port object itself lives on while someone still holds it.
    g_pInstalled.reset();
    g_pReplaced.reset();
}
