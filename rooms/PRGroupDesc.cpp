/*
 * Stores a furniture descriptor as a room file record, reads it back, and sizes the lists of a new
 * one. Write and Read mirror each other: one archive takes the head with the vertices, the
 * materials then use the file directly, and a second archive takes the rest, so a field added to
 * one belongs at the same place in the other. Read fills a separate descriptor, checks what
 * polygons and lines refer to against the descriptor's and the room's tables, and moves the result
 * into place at the very end.
 */
#include "rooms/PRGroupDesc.h"

#include <cassert>
#include <cstring>

#include "geometry/ArchiveIO.h"
#include "rooms/Room.h"
#include "script/runtime/AtomTable.h"

namespace {

// Serves both directions, since writer and reader each offer Field, and so fixes the order of the
// record once. Its six fields of four bytes make the 24 of CPRLine::kRecordBytes, with which Read
// checks the line count; a new field has to raise that too.
template <class Archive, class Line>
void LineFields(Archive& ar, Line& line) {
    ar.Field(line.m_nMaterial);
    ar.Field(line.m_nFrom);
    ar.Field(line.m_nTo);
    ar.Field(line.m_fWidth);
    ar.Field(line.m_bTransparent);
    ar.Field(line.m_crColor);
}

void WriteSprite(CArchiveWriter& ar, const CPRSprite& sprite) {
    // The zeroed buffer pads the name to 68 bytes, and a name of at most 67 leaves the NUL that
    // ReadSprite looks for. The whole record is 68 + 4 + 12 + 4 + 16 * 2 + 4 = 124 bytes, which is
    // CPRSprite::kRecordBytes.
    char szName[CPRSprite::kNameBytes] = {};
    assert(sprite.m_strName.size() < sizeof szName);
    std::memcpy(szName, sprite.m_strName.data(), sprite.m_strName.size());
    ar.Bytes(szName, sizeof szName);
    ar.F32(sprite.m_fSize);
    ar.Vector(sprite.m_vPos);
    ar.F32(sprite.m_fFace);
    for (int16_t n : sprite.m_anPhase) ar.U16(uint16_t(n));
    ar.F32(sprite.m_fPhaseTime);
}

CPRSprite ReadSprite(CArchiveReader& ar) {
    char szName[CPRSprite::kNameBytes];
    ar.Bytes(szName, sizeof szName);
    const void* pEnd = std::memchr(szName, 0, sizeof szName);
    // Fail has to leave by an exception, for the name's length below is computed from pEnd.
    if (!pEnd) ar.Fail(platform::EFileCause::InvalidFile);
    CPRSprite sprite;
    sprite.m_strName.assign(szName, size_t(static_cast<const char*>(pEnd) - szName));
    sprite.m_fSize = ar.F32();
    sprite.m_vPos = ar.Vector();
    sprite.m_fFace = ar.F32();
    for (int16_t& n : sprite.m_anPhase) n = int16_t(ar.U16());
    sprite.m_fPhaseTime = ar.F32();
    return sprite;
}

// A count of 0 ... nMax whose records (nBytes each at least) fit in the bytes left.
int32_t ReadCount(CArchiveReader& ar, int64_t nMax, uint64_t nBytes) {
    int32_t n = ar.I32();
    // The test against the bytes left keeps a damaged count from sizing a huge list: 1000 lines of
    // 24 bytes need 24000 bytes still in the file. The product is formed in 64 bits, where a
    // 32-bit count times these small record sizes cannot overflow.
    if (n < 0 || n > nMax || uint64_t(n) * nBytes > ar.Remaining())
        ar.Fail(platform::EFileCause::InvalidFile);
    return n;
}

// What the references of the records may reach.
struct CRefLimits {
    int64_t nVertices = 0;
    int64_t nMaterials = 0;
    int64_t nRoomVertices = 0;
    int64_t nRoomMaterials = 0;

    bool Vertex(int32_t n) const {
        if (n < 0) return false;
        if (n < kPRRoomVertexBase) return n < nVertices;
        // Indices from the base on count in the room's table: base + 3 needs a room with at least
        // four vertices. Read passes 0 when it has no room, so such an index then fails.
        return int64_t(n) - kPRRoomVertexBase < nRoomVertices;
    }
    // A negative material is none.
    bool Material(int32_t n) const {
        if (n < 0) return true;
        if (n < kPRRoomMaterialBase) return n < nMaterials;
        return int64_t(n) - kPRRoomMaterialBase < nRoomMaterials;
    }
    // Entries after the first negative one are not checked, so code that uses a polygon must stop
    // there as well.
    bool Polygon(const CPRPolygon& poly) const {
        if (!Material(poly.m_nMaterial)) return false;
        for (int32_t n : poly.m_nVertex) {
            if (n < 0) break;  // ends the list
            if (!Vertex(n)) return false;
        }
        return true;
    }
    // A line without material is skipped, so its ends are never used.
    bool Line(const CPRLine& line) const {
        // Only -1 skips the line. Another negative material passes as none, but its ends must
        // still be valid.
        if (line.m_nMaterial == -1) return true;
        return Material(line.m_nMaterial) && Vertex(line.m_nFrom) && Vertex(line.m_nTo);
    }
};

}  // namespace

CPRGroupDesc::CPRGroupDesc() : m_pRoom(g_pCurrentRoom) { m_Matrix.SetIdentity(); }

CPRGroupDesc::~CPRGroupDesc() = default;
CPRGroupDesc::CPRGroupDesc(CPRGroupDesc&&) noexcept = default;
CPRGroupDesc& CPRGroupDesc::operator=(CPRGroupDesc&&) noexcept = default;

int CPRGroupDesc::Allocate(CRoom* pRoom, int32_t nPolygons, int32_t nLines, int32_t nSprites,
                           int32_t nMaterials, int32_t nVertices) {
    // Tested before anything changes, so a refused call leaves the old lists in place.
    if (nPolygons < 0 || nLines < 0 || nSprites < 0 || nMaterials < 0 || nVertices < 0)
        return 0;
    m_pRoom = pRoom;
    m_pMaterials.clear();
    // The list owns its materials by pointer, so each entry needs an object of its own and cannot
    // be filled with copies like the lists below.
    for (int32_t i = 0; i < nMaterials; ++i) m_pMaterials.push_back(std::make_unique<CMaterial>());
    m_pVertices.assign(size_t(nVertices), CVector{});
    m_pPolygons.assign(size_t(nPolygons), CPRPolygon{});
    m_pLines.assign(size_t(nLines), CPRLine{});
    m_pSprites.assign(size_t(nSprites), CPRSprite{});
    return 1;
}

void CPRGroupDesc::SetPosition(const CVector& p) {
    m_Matrix.m[9] = p.x;
    m_Matrix.m[10] = p.y;
    m_Matrix.m[11] = p.z;
}

bool CPRGroupDesc::IsStorable() const {
    // An overlong furniture name is no reason to refuse, because Write replaces it by "#".
    if (PolygonCount() > kPRMaxPolygons || m_nGenSize > kPRMaxGenSize) return false;
    for (const CPRSprite& sprite : m_pSprites)
        if (sprite.m_strName.size() >= size_t(CPRSprite::kNameBytes)) return false;
    return true;
}

int CPRGroupDesc::Write(platform::File& file) const {
    // The size and the bytes are written separately and the reader goes by the size; if they
    // differed, it would look for the link at the wrong place.
    assert(size_t(m_nGenSize) == m_pGenDesc.size());
    int nResult = ArchiveCall(file, [&] {
        // Thrown before the first byte, so a refusal takes the same way as a file error and leaves
        // nothing written.
        if (!IsStorable())
            throw platform::FileException(platform::EFileCause::Generic, 0,
                                          file.GetFilePath());
        CArchiveWriter ar(file);
        ar.I32(m_nKind);
        uint32_t nLength = 0;
        const char* pszName = Symbols.TextAndLength(m_atomName, nLength);
        // The reader would not take a longer name back.
        if (nLength > uint32_t(kPRMaxNameLength)) pszName = "#", nLength = 1;
        // No name is stored as none: the atom table's "#" for it would read back as a name,
        // under another key of the room's descriptors.
        if (m_atomName == 0) nLength = 0;
        ar.I32(int32_t(nLength));
        ar.Bytes(pszName, nLength);
        ar.I32(VertexCount());
        for (const CVector& v : m_pVertices) ar.Vector(v);
        ar.I32(MaterialCount());
        // The materials write to the file themselves, so this archive's bytes must be out before
        // them or the record would be out of order.
        ar.Flush();
    });
    if (!nResult) return 0;
    // Descriptors are stored in room files, whose reader takes colours 0..255 as palette
    // indices: an RGB colour there carries the room file's mark.
    for (const auto& pMaterial : m_pMaterials)
        if (!pMaterial->WriteRoomRecord(file)) return 0;
    nResult = ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        ar.I32(PolygonCount());
        for (const CPRPolygon& poly : m_pPolygons) WritePRPolygon(ar, poly);
        ar.I32(LineCount());
        for (const CPRLine& line : m_pLines) LineFields(ar, line);
        ar.I32(SpriteCount());
        for (const CPRSprite& sprite : m_pSprites) WriteSprite(ar, sprite);
        ar.I32(m_nLight);
        ar.U32(m_nFlags);
        for (float f : m_Matrix.m) ar.F32(f);
        ar.Vector(m_vScale);
        ar.I32(m_bNoClimb);
        ar.I32(m_bFixed);
        ar.I32(m_nGenSize);
        ar.Bytes(m_pGenDesc.data(), m_pGenDesc.size());
        ar.Flush();
    });
    if (!nResult) return 0;
    return WriteLinkWithMarker(file, m_pLink.get());
}

int CPRGroupDesc::Read(platform::File& file, CRoom* pRoom) {
    // An early return just drops this descriptor and leaves *this alone. What the record does not
    // hold, such as m_bCull and the plug-in's texture and placement, has the constructor's values
    // here and replaces the old values on success.
    CPRGroupDesc read;
    read.m_pRoom = pRoom;
    std::string strName;
    int32_t nMaterials = 0;
    int nResult = ArchiveCall(file, [&] {
        CArchiveReader ar(file);
        read.m_nKind = ar.I32();
        int32_t nLength = ar.I32();
        if (nLength < 0 || nLength > kPRMaxNameLength)
            ar.Fail(platform::EFileCause::InvalidFile);
        strName = ar.Text(size_t(nLength), size_t(kPRMaxNameLength) + 1);
        read.m_pVertices.resize(size_t(ReadCount(ar, INT32_MAX, 12)));
        for (CVector& v : read.m_pVertices) v = ar.Vector();
        nMaterials = ReadCount(ar, INT32_MAX, kMaterialRecordMinBytes);
    });
    if (!nResult) return 0;
    for (int32_t i = 0; i < nMaterials; ++i) {
        auto pMaterial = std::make_unique<CMaterial>();
        if (!pMaterial->Read(file)) return 0;
        read.m_pMaterials.push_back(std::move(pMaterial));
    }

    // Built once the vertices and materials are in, because their counts are the limits for the
    // polygons and lines that follow.
    CRefLimits limits{read.VertexCount(), read.MaterialCount(),
                      pRoom ? int64_t(pRoom->m_pVertices.size()) : 0,
                      pRoom ? int64_t(pRoom->m_Materials.size()) : 0};
    nResult = ArchiveCall(file, [&] {
        CArchiveReader ar(file);
        int32_t nPolygons = ReadCount(ar, kPRMaxPolygons, kPRPolygonBytes);
        for (int32_t i = 0; i < nPolygons; ++i) {
            read.m_pPolygons.push_back(ReadPRPolygon(ar));
            if (!limits.Polygon(read.m_pPolygons.back()))
                ar.Fail(platform::EFileCause::InvalidFile);
        }
        read.m_pLines.resize(size_t(ReadCount(ar, INT32_MAX, CPRLine::kRecordBytes)));
        for (CPRLine& line : read.m_pLines) {
            LineFields(ar, line);
            if (!limits.Line(line)) ar.Fail(platform::EFileCause::InvalidFile);
        }
        int32_t nSprites = ReadCount(ar, INT32_MAX, CPRSprite::kRecordBytes);
        for (int32_t i = 0; i < nSprites; ++i) read.m_pSprites.push_back(ReadSprite(ar));
        read.m_nLight = ar.I32();
        read.m_nFlags = ar.U32();
        for (float& f : read.m_Matrix.m) f = ar.F32();
        read.m_vScale = ar.Vector();
        read.m_bNoClimb = ar.I32();
        read.m_bFixed = ar.I32();
        read.m_nGenSize = ReadCount(ar, kPRMaxGenSize, 1);
        read.m_pGenDesc.resize(size_t(read.m_nGenSize));
        ar.Bytes(read.m_pGenDesc.data(), read.m_pGenDesc.size());
    });
    if (!nResult) return 0;
    if (!ReadLinkWithMarker(file, read.m_pLink)) return 0;

    // Added after the last check, so a damaged record enters no atom. An empty name gives atom 0,
    // the counterpart of the length 0 that Write stores for it.
    read.m_atomName = strName.empty() ? 0 : Symbols.Add(strName.data(), uint32_t(strName.size()));
    *this = std::move(read);
    return 1;
}
