#include "rooms/RoomBarrier.h"

#include "geometry/ArchiveIO.h"

void RoomBarrier::Write(CArchiveWriter& ar) const {
    for (int32_t n : m_anRegion) ar.I32(n);
    for (int32_t n : {m_nKind, m_nReserved, m_nX1, m_nZ1, m_nX2, m_nZ2}) ar.I32(n);
}

void RoomBarrier::Read(CArchiveReader& ar) {
    RoomBarrier read;
    for (int32_t& n : read.m_anRegion) n = ar.I32();
    for (int32_t* p : {&read.m_nKind, &read.m_nReserved, &read.m_nX1, &read.m_nZ1, &read.m_nX2,
                       &read.m_nZ2})
        *p = ar.I32();
    // Whole or not at all: a short file leaves the barrier as it was.
    *this = read;
}
