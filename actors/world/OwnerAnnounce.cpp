/*
 * Builds one message in the peer port's shared buffer and hands it to the host or the visitors.
 * OwnerAnnounce brings the call to the main thread, and AnnounceHere looks for listeners before it
 * runs the writer. OwnerSendWalkTo and OwnerNotifyPos take the same path, the latter with mode 0.
 */
#include "actors/world/OwnerAnnounce.h"

#include "actors/world/Actor.h"
#include "base/ports/PeerPort.h"
#include "base/ports/SpacesPort.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"

namespace {

bool AnnounceHere(int32_t nKind, const MgWriter& write) {
    std::shared_ptr<IPeerPort> pPeer = PeerPort();
    const bool bVisiting = pPeer->Visiting();
    if (!bVisiting && SpacesPort()->GetNrVisitor(nullptr) <= 0) return false;
    uint8_t* pBuf = pPeer->CreateMGBuf(nKind);
    if (!pBuf) return false;
    const size_t nLength = write(std::span<uint8_t>(pBuf, kPeerSendBuffer));
    // A writer's 0 is below the 14 header bytes and ends here; 14 is a message without payload,
    // and 1023 still goes out.
    if (nLength < kMgPayloadAt || nLength > kMgMaxLength) return false;
    if (bVisiting)
        pPeer->VisSockSendMsg(pBuf, nLength);
    else
        SpacesPort()->SendToSpaceVisitors(pBuf, nLength);
    return true;
}

}  // namespace

bool OwnerPeersPresent() {
    return PeerPort()->Visiting() || SpacesPort()->GetNrVisitor(nullptr) > 0;
}

bool OwnerAnnounce(int32_t nKind, const MgWriter& write) {
    if (platform::IsMainThread()) return AnnounceHere(nKind, write);
    try {
        // The captured references stay valid because Send returns the lambda's result, so this
        // frame outlives the run.
        return platform::MainQueue().Send([&] { return AnnounceHere(nKind, write); });
    } catch (const platform::CQueueClosed&) {
        return false;
    }
}

uint32_t OwnerMgSender() { return PeerPort()->OwnIPAddr(); }

bool OwnerSendWalkTo(const CVector& target, float fDirection, int32_t nMode) {
    return OwnerAnnounceRecord(wire::CWalkTo{target, fDirection, nMode});
}

void OwnerNotifyPos() {
    CActor* pOwner = OwnerActor();
    if (!pOwner) return;
    CVector pos;
    float fRotY = 0.0f;
    {
        // The lock covers only the copy, so position and heading belong together and it is not
        // held while sending.
        CReadGuard guard(pOwner->m_lock);
        pos = pOwner->m_vPos;
        fRotY = pOwner->m_fRotY;
    }
    OwnerSendWalkTo(pos, fRotY, 0);
}
