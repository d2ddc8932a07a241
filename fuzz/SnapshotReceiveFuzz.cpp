// MG_SNAPSHOT parts arrive from peers in any order and with any fields. The input is a run of
// parts, each a selector byte (low two bits: one of three senders; bit 2: the header's length
// word taken from the input rather than the part's size), a 16-bit payload length and the
// payload, wrapped in a frame header of kind 65. Whatever arrives, each record keeps at most its
// capacity of width x height x 3 bytes for sides of at most 4096, and its picture, when there
// is one, has the record's size.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "base/image/Dib.h"
#include "fuzz/FuzzBytes.h"
#include "media/video/Video.h"
#include "media/video/VideoPicture.h"
#include "net/wire/PeerWire.h"
#include "net/wire/VisitPayloads.h"
#include "platform/net/Socket.h"
#include "platform/threads/Thread.h"

namespace {

const uint32_t kSenders[] = {platform::MakeAddress(10, 0, 0, 5), platform::MakeAddress(10, 0, 0, 6),
                             platform::MakeAddress(10, 0, 0, 7), platform::MakeAddress(10, 0, 0, 8)};

void CheckRecords() {
    if (VideoPictures().size() > 4) abort();
    for (const auto& [dwSender, pPicture] : VideoPictures()) {
        const VideoPicture& p = *pPicture;
        if (p.m_dwIPAddr != dwSender) abort();
        if (p.m_nReceived > p.m_nCapacity || p.m_jpeg.size() != p.m_nCapacity) abort();
        if (p.m_nWidth > int32_t(wire::kSnapshotSideMax) ||
            p.m_nHeight > int32_t(wire::kSnapshotSideMax))
            abort();
        if (p.m_nCapacity != size_t(p.m_nWidth) * size_t(p.m_nHeight) * 3) abort();
        if (p.m_hDIB) {
            const uint8_t* pHeader = p.m_hDIB.Lock();
            if (DIBWidth(pHeader) != p.m_nWidth || DIBHeight(pHeader) != p.m_nHeight ||
                DIBBitCount(pHeader) != 16)
                abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool bStarted = [] {
        platform::SetMainThreadId(platform::CurrentThreadId());
        return VideoInit() == 1;
    }();
    if (!bStarted) abort();
    CFuzzBytes in{data, size};
    while (in.n > 0) {
        const uint8_t nSelector = in.Byte();
        const size_t nPayload = std::min<size_t>(in.Byte() | size_t(in.Byte()) << 8, 1100);
        std::vector<uint8_t> frame(wire::kPayloadAt + nPayload);
        for (size_t i = wire::kPayloadAt; i < frame.size(); ++i) frame[i] = in.Byte();
        const uint16_t nLength =
            (nSelector & 4) ? uint16_t(frame.size() ^ nSelector << 4) : uint16_t(frame.size());
        wire::WriteHeader(frame, {nLength, wire::MG_SNAPSHOT, kSenders[nSelector & 3]});
        if (ReceiveVideoPicture(frame, nullptr) != 1) abort();
        CheckRecords();
    }
    DeleteAllPictures();
    return 0;
}
