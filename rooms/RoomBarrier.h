#pragma once

#include <cstdint>

class CArchiveReader;
class CArchiveWriter;

// A line that holds actors back (kind 1) or a region trigger (kind 2), in the 44-byte
// little-endian form of the room files.
struct RoomBarrier {
    // A first slot of this value means every region.
    static constexpr int32_t kAllRegions = int32_t(0x80000000u);
    static constexpr int32_t kBarrier = 1;
    static constexpr int32_t kRegionTrigger = 2;
    static constexpr int kRecordSize = 44;

    // The regions it belongs to; -1 marks an unused slot.
    int32_t m_anRegion[5] = {-1, -1, -1, -1, -1};
    int32_t m_nKind = kBarrier;
    int32_t m_nReserved = -1;
    int32_t m_nX1 = 0;
    int32_t m_nZ1 = 0;
    int32_t m_nX2 = 0;
    int32_t m_nZ2 = 0;

    // Field by field, so the form does not hang on the compiler's layout.
    void Write(CArchiveWriter& ar) const;
    void Read(CArchiveReader& ar);
};
