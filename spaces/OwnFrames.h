#pragma once

// Peer messages this machine sends to the visitors of its spaces: built whole with the wire
// writers, with the own address as sender, in a buffer of the size the message is sent with.
// Every payload's writer is declared here, so that the templates see them all.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/ports/PeerPort.h"
#include "net/wire/ActorPayloads.h"
#include "net/wire/ThingPayloads.h"
#include "net/wire/VisitPayloads.h"
#include "spaces/SpaceRecord.h"

// The frame with the sender given; empty when it does not fit the buffer or cannot be written.
template <class Record>
std::vector<uint8_t> OwnFrame(size_t nBuffer, const Record& record, uint32_t dwSender) {
    std::vector<uint8_t> frame(nBuffer);
    const int nLength = wire::Write(frame, dwSender, record);
    frame.resize(nLength > 0 ? size_t(nLength) : 0);
    return frame;
}

template <class Record>
std::vector<uint8_t> OwnFrame(size_t nBuffer, const Record& record) {
    return OwnFrame(nBuffer, record, PeerPort()->OwnIPAddr());
}

// The frame to every visitor of the space; false when it could not be built or a send failed.
template <class Record>
bool SendOwnFrame(CSpaceRecord& space, size_t nBuffer, const Record& record) {
    const std::vector<uint8_t> frame = OwnFrame(nBuffer, record);
    return !frame.empty() && space.SendToVisitors(frame.data(), frame.size()) != 0;
}
