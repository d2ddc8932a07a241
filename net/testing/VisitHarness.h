#pragma once

// The least of the main frame's visit handlers, for tests that run a visit over real sockets:
// the arrival of a visitor (a host-side socket on the accepted connection, entered in the space
// with its reservation given back, read notices as 1185), the read notices of both sides run
// through the socket's receiver (a host-side socket whose routing asks for it is deleted), the
// loss of a peer (1209: the visitor removed and its space closed) and the close of a space a
// porter thread opened (1327), the arrival of a visitor the entry handshake admitted (1181), the
// transfer server's questions whether a visitor may read or write in its space (0x533,
// 0x534), and the in-visit transfer's answers and go-aheads (1274, 1374, 1276, 1376). The
// posted ones run from the main queue. Installed into the shell's recording fake for the
// harness's life.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "base/ports/PeerRecords.h"
#include "base/ports/SpacesPort.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "net/InVisitXfer.h"
#include "net/VisSock.h"
#include "platform/net/Socket.h"
#include "platform/threads/TaskQueue.h"
#include "scene/SceneEnter.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"

namespace nettest {

class CVisitHarness {
public:
    CVisitHarness() {
        m_shell.Set(&basetest::CShellPortFake::m_fnVisSockNotice,
                    [this](uint32_t nMessage, int64_t nSocket) { Notice(nMessage, nSocket); });
        m_shell.Set(&basetest::CShellPortFake::m_fnPostUserMessage,
                    [this](uint32_t nMessage, double a, double, double) {
                        if (nMessage == kMsgPeerLost) PeerLost(uint32_t(a));
                    });
        m_shell.Set(&basetest::CShellPortFake::m_fnPostCloseSpace, [this](CSpaceRecord* pSpace) {
            platform::MainQueue().Post([this, pSpace] {
                ++m_nClosed;
                if (CSpaceMan* pMan = TheSpaceMan()) pMan->CloseSpace(pSpace, false);
            });
        });
        m_shell.Set(&basetest::CShellPortFake::m_fnPostVisitorArrival, [this](CVisitorArrival a) {
            auto pArrival = std::make_shared<CVisitorArrival>(std::move(a));
            platform::MainQueue().Post([this, pArrival] { Arrival(std::move(*pArrival)); });
        });
        m_shell.Set(&basetest::CShellPortFake::m_fnXferMayAccess, XferMayAccess);
        // 1274, 1374, 1276, 1376: the in-visit transfer's answers and go-aheads, sent from the
        // main queue.
        m_shell.Set(&basetest::CShellPortFake::m_fnPostInVisitXfer,
                    [](std::shared_ptr<CVisSockBase> pSock, const CInVisitXferPost& post) {
                        platform::MainQueue().Post(
                            [pSock, post] { SendInVisitXferPost(*pSock, post); });
                    });
    }

    // The arrival of a visitor in the space: its host-side socket, registered and reading. Null
    // when the space would not take it.
    std::shared_ptr<CVisSock> Arrive(CSpaceRecord* pSpace, platform::CSocket sock, uint32_t dwPeer,
                                     const std::string& strNickName, CActorDescRef pDesc = {}) {
        CSpaceMan* pMan = TheSpaceMan();
        if (!pMan) return nullptr;
        std::shared_ptr<CVisSock> pVisSock = CVisSock::NewHostSide(pSpace, -1);
        pVisSock->Attach(std::move(sock), dwPeer, strNickName, std::move(pDesc));
        if (pMan->AddVisitor(pSpace, pVisSock) < 0) return nullptr;
        pMan->SpUnRes(pSpace);
        if (!pVisSock->SelectReadNotices(kMsgHostReadNotice)) return nullptr;
        return pVisSock;
    }

    // The visitors the entry handshake admitted, in order, with their sockets here.
    struct CArrived {
        CVisitorArrival record;
        std::shared_ptr<CVisSock> pSock;
    };
    std::vector<CArrived> m_arrived;
    // Spaces closed for porter threads.
    int m_nClosed = 0;
    // Every nonzero routing result of a host-side notice, and the addresses lost.
    std::vector<int> m_deleted;
    std::vector<uint32_t> m_lost;
    // Read notices handled, of both sides.
    int m_nNotices = 0;
    basetest::CPortFake<basetest::CShellPortFake> m_shell;

private:
    void Arrival(CVisitorArrival arrival) {
        CActorDescRef pDesc;
        if (arrival.pDesc) {
            arrival.pDesc->AddRef();
            pDesc = CActorDescRef::Adopt(arrival.pDesc.get());
        }
        std::shared_ptr<CVisSock> pSock = Arrive(arrival.pSpace, std::move(arrival.sock),
                                                 arrival.dwPeer, arrival.strNickName, pDesc);
        m_arrived.push_back({std::move(arrival), pSock});
    }
    void Notice(uint32_t nMessage, int64_t nSocket) {
        ++m_nNotices;
        if (nMessage == kMsgVisitorReadNotice) {
            if (std::shared_ptr<CVisSock> pSock = SceneLocation().pVisSock)
                HandleVisSockNotice(*pSock);
            return;
        }
        CSpaceMan* pMan = TheSpaceMan();
        std::shared_ptr<CVisSockBase> pBase = pMan ? pMan->FindVisitorBySocket(nSocket) : nullptr;
        CVisSock* pSock = pBase ? pBase->AsVisSock() : nullptr;
        if (!pSock) return;
        if (const int nResult = HandleVisSockNotice(*pSock)) {
            m_deleted.push_back(nResult);
            pMan->RemoveVisitor(pBase->m_pSpace, pBase->m_dwIPAddr, -1);
        }
    }
    // 0x533 and 0x534: the visitor of that entry nickname at that address, when its space grants
    // reading (0x20) or writing (0x100); the space's folder.
    static std::optional<std::string> XferMayAccess(bool bWrite, const std::string& strUser,
                                                    uint32_t dwPeer) {
        CSpaceMan* pMan = TheSpaceMan();
        std::shared_ptr<CVisSockBase> pSock = pMan ? pMan->FindVisitorByName(strUser) : nullptr;
        if (!pSock || pSock->m_dwIPAddr != dwPeer || !pSock->m_pSpace) return std::nullopt;
        if (!(pSock->m_pSpace->m_nRights & (bWrite ? kXferWriteRight : kXferReadRight)))
            return std::nullopt;
        return SpacesPort()->GetSpacePathByGuid(pSock->m_pSpace->m_guid);
    }
    static constexpr uint32_t kXferReadRight = 0x20;
    static constexpr uint32_t kXferWriteRight = 0x100;
    void PeerLost(uint32_t dwAddr) {
        m_lost.push_back(dwAddr);
        CSpaceMan* pMan = TheSpaceMan();
        std::shared_ptr<CVisSockBase> pSock = pMan ? pMan->FindVisitor(dwAddr) : nullptr;
        if (!pSock) return;
        CSpaceRecord* pSpace = pSock->m_pSpace;
        pMan->RemoveVisitor(pSpace, dwAddr, -1);
        pMan->CloseSpace(pSpace, false);
    }
};

}  // namespace nettest
