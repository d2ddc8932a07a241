// The archive record of a section, as the binary room file stores every wall, floor and
// ceiling, followed by the records of its props.
#include <algorithm>
#include <cassert>

#include "geometry/ArchiveIO.h"
#include "rooms/Props.h"
#include "rooms/RoomSurface.h"

namespace {

// The smallest stored prop: its type code and the base part without texture name.
constexpr uint64_t kMinPropBytes = 4 + 34;

}  // namespace

// Writes the section's fields in a fixed order and then lets each prop append its own record. Read
// takes the fields back by position, so a change of order or width here must be made there too.
// The first failure ends the writing with 0.
int CRoomSurface::Write(platform::File& file) const {
    assert(size_t(VertexCount()) == m_pnVertex.size() || VertexCount() <= 0);
    assert(size_t(m_nProps) == m_ppProps.size());
    int nResult = ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        for (int32_t n : m_anRegion) ar.I32(n);
        for (int32_t n : m_anReserved) ar.I32(n);
        ar.I32(m_bPieceTex);
        ar.I32(m_nTileW);
        ar.I32(m_nTileH);
        ar.I32(m_bSmapNamed);
        ar.ShortText(m_strSmap);
        ar.U16(m_wSmapFlags);
        ar.F32(m_fSmapW);
        ar.F32(m_fSmapH);
        ar.F64(m_dDiff);
        ar.I32(m_bZBuf);
        ar.I32(m_nCull);
        ar.I32(m_bTransp);
        ar.I32(m_bDistLight);
        ar.I32(m_crTransp);
        // A count of zero or below is stored as it is with no indexes after it; Read takes a
        // negative one as an empty list.
        ar.I32(VertexCount());
        if (VertexCount() > 0)
            for (int32_t n : m_pnVertex) ar.I32(n);
        for (int32_t n : {m_Paint.m_bShadow, m_Paint.m_nReserved, m_Paint.m_bDiff,
                          m_Paint.m_nMapping, m_Paint.m_nFShorten, m_Paint.m_nTexture})
            ar.I32(n);
        ar.I32(m_nMaterial);
        ar.I32(m_nProps);
        // Flushed inside the ArchiveCall, so that the section's record is in the file before the
        // props write to it.
        ar.Flush();
    });
    if (!nResult) return 0;
    for (const auto& pProp : m_ppProps)
        if (!pProp->Write(file)) return 0;
    return 1;
}

// Fills the fields in place, so a failed read can leave the section partly overwritten. The vertex
// list and the props are gathered in locals first and replace the old ones only when complete.
int CRoomSurface::Read(platform::File& file) {
    int32_t nProps = 0;
    int nResult = ArchiveCall(file, [&] {
        CArchiveReader ar(file);
        for (int32_t& n : m_anRegion) n = ar.I32();
        for (int32_t& n : m_anReserved) n = ar.I32();
        m_bPieceTex = ar.I32();
        m_nTileW = ar.I32();
        m_nTileH = ar.I32();
        m_bSmapNamed = ar.I32();
        m_strSmap = ar.ShortText();
        m_wSmapFlags = ar.U16();
        m_fSmapW = ar.F32();
        m_fSmapH = ar.F32();
        m_dDiff = ar.F64();
        m_bZBuf = ar.I32();
        m_nCull = ar.I32();
        m_bTransp = ar.I32();
        m_bDistLight = ar.I32();
        m_crTransp = ar.I32();
        int32_t nVertices = ar.I32();
        // A count beyond the bytes left can only come from a damaged file.
        if (nVertices > 0 && uint64_t(nVertices) * 4 > ar.Remaining())
            ar.Fail(platform::EFileCause::InvalidFile);
        std::vector<int32_t> vertices(size_t(std::max(nVertices, 0)));
        for (int32_t& n : vertices) n = ar.I32();
        m_pnVertex = std::move(vertices);
        // Done before the paint settings are overwritten, while they still belong to the texture
        // held here.
        ReleasePaintTexture(m_Paint);
        for (int32_t* p : {&m_Paint.m_bShadow, &m_Paint.m_nReserved, &m_Paint.m_bDiff,
                           &m_Paint.m_nMapping, &m_Paint.m_nFShorten})
            *p = ar.I32();
        // The stored slot number named a texture of the writing process, never one held here.
        ar.I32();
        m_nMaterial = ar.I32();
        nProps = ar.I32();
        // A prop takes at least 38 bytes, so a count of 10 needs 380 bytes left. The product is
        // formed in 64 bits and cannot wrap.
        if (nProps < 0 || uint64_t(nProps) * kMinPropBytes > ar.Remaining())
            ar.Fail(platform::EFileCause::InvalidFile);
    });
    if (!nResult) return 0;

    std::vector<std::shared_ptr<CProp>> props;
    for (int32_t i = 0; i < nProps; ++i) {
        int32_t nType = 0;
        std::shared_ptr<CProp> pProp;
        // The type code is read first because it decides which class is created; that object then
        // reads the rest.
        if (!ArchiveCall(file, [&] { nType = CArchiveReader(file).I32(); })) return 0;
        pProp = CreateProp(nType);
        if (!pProp || !pProp->Read(file)) return 0;
        // The cast gives null for floors and ceilings, so only a wall's props point back to their
        // section.
        pProp->m_pWall = dynamic_cast<CWall*>(this);
        props.push_back(std::move(pProp));
    }
    m_ppProps = std::move(props);
    m_nProps = nProps;
    return 1;
}

// Returns the new prop's index, 0 for the first, and keeps m_nProps equal to the list's size, as
// Write asserts. Unlike Read, it leaves m_pWall as the caller set it.
int32_t CRoomSurface::AddProp(std::shared_ptr<CProp> pProp) {
    m_ppProps.push_back(std::move(pProp));
    m_nProps = int32_t(m_ppProps.size());
    return m_nProps - 1;
}
