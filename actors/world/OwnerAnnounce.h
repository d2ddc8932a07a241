#pragma once

// What the owner's actor tells the peers: one rule for every announcement. Nothing is built at
// home without visitors; otherwise the payload goes after the message header into the peer
// link's buffer and to the host (visiting) or to every visitor. An announcement asked for on
// another thread runs whole on the main thread, since the buffer is shared.
#include <cstdint>
#include <functional>
#include <span>

#include "base/math/Vector.h"
#include "net/wire/ActorPayloads.h"

inline constexpr size_t kMgPayloadAt = 14;
inline constexpr size_t kMgMaxLength = 1023;

// Fills the message after its header; answers the total length, 0 to send nothing.
using MgWriter = std::function<size_t(std::span<uint8_t> message)>;
// Whether announcements go out at all: visiting, or visitors in the current space.
bool OwnerPeersPresent();
// Sends a message of the kind through the rule above; false when nothing went out.
bool OwnerAnnounce(int32_t nKind, const MgWriter& write);
// The own address every announcement carries as its sender.
uint32_t OwnerMgSender();
// What wire::Write answered, as a writer's answer: 0 for a frame it refused.
inline size_t MgWritten(int nLength) { return nLength < 0 ? 0 : size_t(nLength); }
// The record's frame through the rule above.
template <class R>
bool OwnerAnnounceRecord(const R& record) {
    return OwnerAnnounce(R::kKind, [&](std::span<uint8_t> out) {
        return MgWritten(wire::Write(out, OwnerMgSender(), record));
    });
}
// A walk to the point with the direction and mode.
bool OwnerSendWalkTo(const CVector& target, float fDirection, int32_t nMode);
// The owner's position and heading, not walking fast.
void OwnerNotifyPos();
