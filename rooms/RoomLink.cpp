/*
 * Stores a room link in an archive and reads it back, alone or behind a marker telling whether a
 * link follows. Both forms share one pair of record functions, whose field orders must match. The
 * public calls work inside ArchiveCall, which turns a file exception into their result.
 */
#include "rooms/RoomLink.h"

#include <array>
#include <cstddef>
#include <limits>

#include "geometry/ArchiveIO.h"

namespace {

void WriteRecord(CArchiveWriter& ar, const CRoomLink& link) {
    ar.I32(link.m_nKind);
    ar.LongText(link.m_strText1);
    // The reader picks its branch from the kind written before: 4 or 6 brings 16 GUID bytes, 5 the
    // second text.
    if (link.HasGuid()) {
        std::array<uint8_t, 16> guid = link.m_Guid.ToBytes();
        ar.Bytes(guid.data(), guid.size());
    } else {
        ar.LongText(link.m_strText2);
    }
    ar.I32(link.m_nRegion);
    ar.Vector(link.m_vPos);
    ar.F32(link.m_fDir);
}

// A length of 0 or less leaves the text as it was.
void ReadText(CArchiveReader& ar, std::string& strText) {
    int32_t nLength = ar.I32();
    if (nLength > 0) strText = ar.Text(size_t(nLength), std::numeric_limits<size_t>::max());
}

void ReadRecord(CArchiveReader& ar, CRoomLink& link) {
    // Filling a copy keeps link intact if an exception cuts the record short; m_nLinkRoutine,
    // which is not stored, keeps its value.
    CRoomLink read = link;
    read.m_nKind = ar.I32();
    ReadText(ar, read.m_strText1);
    if (read.HasGuid()) {
        std::array<uint8_t, 16> guid;
        ar.Bytes(guid.data(), guid.size());
        read.m_Guid = platform::GUID::FromBytes(guid);
    } else {
        ReadText(ar, read.m_strText2);
    }
    read.m_nRegion = ar.I32();
    read.m_vPos = ar.Vector();
    read.m_fDir = ar.F32();
    link = std::move(read);
}

}  // namespace

int CRoomLink::Write(platform::File& file) const {
    return ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        WriteRecord(ar, *this);
        ar.Flush();
    });
}

int CRoomLink::Read(platform::File& file) {
    return ArchiveCall(file, [&] {
        CArchiveReader ar(file);
        ReadRecord(ar, *this);
    });
}

int WriteLinkWithMarker(platform::File& file, const CRoomLink* pLink) {
    return ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        ar.I32(pLink ? kLinkMarker : 0);
        if (pLink) WriteRecord(ar, *pLink);
        ar.Flush();
    });
}

int ReadLinkWithMarker(platform::File& file, std::unique_ptr<CRoomLink>& pLink) {
    pLink.reset();
    return ArchiveCall(file, [&] {
        CArchiveReader ar(file);
        if (ar.I32() != kLinkMarker) return;
        auto pRead = std::make_unique<CRoomLink>();
        ReadRecord(ar, *pRead);
        // Handed over only once the record is complete, so an exception leaves the null set above.
        pLink = std::move(pRead);
    });
}
