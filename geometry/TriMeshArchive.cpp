// The archive of triangle meshes and the attribute sections appended to stored meshes.
#include <algorithm>
#include <cstring>

#include "base/ports/ScenePort.h"
#include "geometry/MeshArchive.h"
#include "geometry/TriMesh.h"
#include "script/runtime/AtomTable.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

using platform::EFileCause;
using platform::File;

// The same range guards morph, tag and attribute names. Among the morph targets it also marks the
// end: a length of 0 stops the list, and the value after it is the tag count.
bool LengthInRange(int32_t n) { return n >= 1 && n <= CTriMesh::kMaxNameLength; }

// A name of L bytes, cut at an embedded zero as the terminated text is.
std::string ReadName(CMeshReader& in, int32_t nLength) {
    std::string s(size_t(nLength), '\0');
    in.Bytes(s.data(), s.size());
    // The whole field is taken from the file before the cut, so five bytes holding "ab", a zero
    // and "cd" give "ab" and still leave the reader at the next field. strnlen keeps a name
    // without a zero at its full length.
    s.resize(strnlen(s.data(), s.size()));
    return s;
}

// The full 32-bit atom. The morph map and the tag and attribute keys keep its low 16 bits, while
// m_morphNames keeps it whole.
uint32_t NameAtom(const std::string& s) { return Symbols.Add(s.c_str(), uint32_t(s.size())); }

}  // namespace

// Puts out the ten fixed sections in the order ReadBody takes them, ending with the mapping
// record. Morph targets, tags and attribute sets are not written.
int32_t CTriMesh::Write(File& file) {
    return WithFileProblemReport(file, [&] {
        CMeshWriter out(file);
        out.I32(m_nFaces);
        WriteVertices(out);
        for (int32_t f = 0; f < m_nFaces; ++f)
            for (size_t k = 0; k < 4; ++k) out.I32(m_pCorners[k][size_t(f)]);
        for (int32_t i = 0; i < m_nCount; ++i) {
            // A mesh without normals still writes 12 zero bytes per vertex, because ReadBody and
            // AppendVertexAttributes both count on sections of fixed size.
            CVector n = m_pNormals ? m_pNormals[size_t(i)] : CVector{};
            out.F32(n.x);
            out.F32(n.y);
            out.F32(n.z);
        }
        for (int32_t s : m_sizes) out.I32(s);
        // Corners are stored face by face, but coordinates go channel by channel, each channel
        // running over all faces.
        for (size_t k = 0; k < 4; ++k)
            for (int32_t f = 0; f < m_nFaces; ++f) {
                CTexCoord t = m_pChannels[k] ? m_pChannels[k][size_t(f)] : CTexCoord{};
                out.F32(t.u);
                out.F32(t.v);
            }
        std::vector<uint8_t> bytes(size_t(m_nFaces), 0);
        if (m_pFaceBytes) std::copy_n(m_pFaceBytes.get(), m_nFaces, bytes.begin());
        out.Bytes(bytes.data(), bytes.size());
        out.I32(m_mapping.nKind);
        out.I32(m_mapping.nParam);
        for (int32_t n : {m_mapping.rect.nLeft, m_mapping.rect.nTop, m_mapping.rect.nRight,
                          m_mapping.rect.nBottom, m_mapping.nValue1, m_mapping.nValue2})
            out.I32(n);
    });
}

// Sections 1 to 10; any short read or impossible count throws.
void CTriMesh::ReadBody(CMeshReader& in) {
    // Each face takes 16 bytes of corners, 32 of coordinates and its byte.
    int32_t nFaces = in.Count(49);
    // The vertices lie between the face count and the corners, and their count must be known
    // before a corner can be range-checked.
    ReadVertices(in);
    int32_t v = m_nCount;
    // Everything still to come up to the end of the mapping record is checked before the face
    // arrays are allocated. With 2 faces and 4 vertices that is 98 + 48 + 12 + 32 = 190 bytes. The
    // sum is 64-bit because 49 times a large face count does not fit an int32_t.
    in.Need(uint64_t(nFaces) * 49 + uint64_t(v) * 12 + 12 + 32);
    m_nFaces = m_nFaceCapacity = nFaces;
    for (auto& p : m_pCorners) p = std::make_unique<int32_t[]>(size_t(nFaces));
    for (int32_t f = 0; f < nFaces; ++f)
        for (size_t k = 0; k < 4; ++k) {
            int32_t i = in.I32();
            // Later code indexes the vertex array with corners directly. The fourth corner must be
            // in range too, and a mesh without vertices can have no faces.
            if (i < 0 || i >= v) in.Fail(EFileCause::InvalidFile);
            m_pCorners[k][size_t(f)] = i;
        }
    m_pNormals = std::make_unique<CVector[]>(size_t(v));
    for (int32_t i = 0; i < v; ++i) {
        CVector& n = m_pNormals[size_t(i)];
        n.x = in.F32();
        n.y = in.F32();
        n.z = in.F32();
    }
    for (int32_t& s : m_sizes) s = in.I32();
    for (auto& p : m_pChannels) {
        p = std::make_unique<CTexCoord[]>(size_t(nFaces));
        for (int32_t f = 0; f < nFaces; ++f) {
            float u = in.F32();
            float w = in.F32();
            // Clamping happens only on reading; Write stores what is in memory, so a coordinate of
            // 1.5 comes back as 1 and -0.25 as 0.
            p[size_t(f)] = {u < 0 ? 0.0f : (u > 1 ? 1.0f : u), w < 0 ? 0.0f : (w > 1 ? 1.0f : w)};
        }
    }
    m_pFaceBytes = std::make_unique<uint8_t[]>(size_t(nFaces));
    in.Bytes(m_pFaceBytes.get(), size_t(nFaces));
    m_mapping.nKind = in.I32();
    m_mapping.nParam = in.I32();
    m_mapping.rect.nLeft = in.I32();
    m_mapping.rect.nTop = in.I32();
    m_mapping.rect.nRight = in.I32();
    m_mapping.rect.nBottom = in.I32();
    m_mapping.nValue1 = in.I32();
    m_mapping.nValue2 = in.I32();
}

// Sections 11 and 12, which end at the end of the file or at a length out of range rather than
// failing the read.
void CTriMesh::ReadTables(CMeshReader& in) {
    // A target stores no count of its own: it has one position of 12 bytes for each vertex of the
    // mesh.
    uint64_t nTargetBytes = uint64_t(m_nCount) * 12;
    for (;;) {
        int32_t nLength;
        if (!in.TryI32(nLength) || !LengthInRange(nLength)) break;
        // A target cut off by the end of the file ends the section there.
        if (in.Left() < uint64_t(nLength) + nTargetBytes) break;
        std::string strName = ReadName(in, nLength);
        std::vector<CVector> target(static_cast<size_t>(m_nCount));
        for (CVector& p : target) {
            p.x = in.F32();
            p.y = in.F32();
            p.z = in.F32();
        }
        uint32_t nAtom = NameAtom(strName);
        // A target whose atom has the same low 16 bits as an earlier one replaces its positions.
        // Targets past the 32nd are still kept in the map, only their names are no longer listed.
        m_morphs[uint16_t(nAtom)] = std::move(target);
        if (m_morphNames.size() < size_t(kMaxNamedTargets)) m_morphNames.push_back(nAtom);
    }
    if (!(m_mapping.nKind & kMappingHasTables)) return;
    // At the end of the file the counts below find nothing and the tables stay empty.
    // A table that breaks off is dropped whole: L, at least one name byte, the face index.
    int32_t nTags = 0;
    // The product is 64-bit so that a huge count cannot wrap below the bytes left. With 40 bytes
    // left, five tags would need at least 45 and are taken as none.
    if (!in.TryI32(nTags) || nTags < 0 || uint64_t(nTags) * 9 > in.Left()) nTags = 0;
    for (int32_t i = 0; i < nTags; ++i) {
        int32_t nLength, nFace;
        if (!in.TryI32(nLength) || !LengthInRange(nLength) || in.Left() < uint64_t(nLength) + 4) {
            // Both arrays are emptied together because key i belongs to face i. The attribute sets
            // are given up as well, since their start is only known after the last tag.
            m_tagKeys.clear();
            m_tagFaces.clear();
            return;
        }
        std::string strName = ReadName(in, nLength);
        nFace = in.I32();
        m_tagKeys.push_back(int16_t(NameAtom(strName)));
        m_tagFaces.push_back(nFace);
    }
    int32_t nSets = 0;
    if (!in.TryI32(nSets) || nSets < 0 || uint64_t(nSets) * 5 > in.Left()) return;
    for (int32_t i = 0; i < nSets; ++i) {
        int32_t nLength;
        if (!in.TryI32(nLength) || !LengthInRange(nLength) || in.Left() < uint64_t(nLength)) {
            m_attrKeys.clear();
            return;
        }
        m_attrKeys.push_back(int16_t(NameAtom(ReadName(in, nLength))));
    }
    // The values lie set after set, so the value of set s at vertex i is at s × V + i.
    uint64_t nValues = uint64_t(nSets) * uint64_t(m_nCount);
    // Sets without all their values would let the renderer read past them.
    if (nValues * 4 > in.Left()) {
        m_attrKeys.clear();
        return;
    }
    m_attrValues.resize(size_t(nValues));
    for (int32_t& n : m_attrValues) n = in.I32();
}

// Moves count and capacity together with their arrays. The old arrays are freed, so pointers taken
// earlier from Normals or FaceBytes no longer hold. A field added to the class must be added here
// too, or a read loses it.
void CTriMesh::TakeRead(CTriMesh& read) {
    m_pVertices = std::move(read.m_pVertices);
    m_nCount = read.m_nCount;
    m_nCapacity = read.m_nCapacity;
    m_nFaces = read.m_nFaces;
    m_nFaceCapacity = read.m_nFaceCapacity;
    m_pCorners = std::move(read.m_pCorners);
    m_pNormals = std::move(read.m_pNormals);
    m_split = std::move(read.m_split);
    m_sizes = read.m_sizes;
    m_pChannels = std::move(read.m_pChannels);
    m_pFaceBytes = std::move(read.m_pFaceBytes);
    m_mapping = read.m_mapping;
    m_morphNames = std::move(read.m_morphNames);
    m_morphs = std::move(read.m_morphs);
    m_tagKeys = std::move(read.m_tagKeys);
    m_tagFaces = std::move(read.m_tagFaces);
    m_attrKeys = std::move(read.m_attrKeys);
    m_attrValues = std::move(read.m_attrValues);
}

int32_t CTriMesh::Read(File& file) {
    // All reading goes into a temporary, so a failure at any step leaves this mesh untouched.
    CTriMesh read;
    int32_t nRead = WithFileProblemReport(file, [&] {
        CMeshReader in(file, true);
        read.ReadBody(in);
        read.ReadTables(in);
    });
    if (!nRead) return 0;
    // The normals-valid flag stays as it was.
    if (ScenePort()->RendererBound() && !SplitVerticesByTexCoords(read)) return 0;
    TakeRead(read);
    return 1;
}

// Edits the stored mesh in place without loading it: steps over the sections by their sizes, sets
// the tables' bit, walks past morph targets and tags, and writes the attribute section there.
// Attribute sets already present are overwritten from their count on.
int32_t CTriMesh::AppendVertexAttributes(const std::string& strPath,
                                         const VertexAttributeSource* pSource) {
    if (!pSource || pSource->nCount < 1) return 0;
    try {
        File file(strPath, File::modeReadWrite | File::shareExclusive);
        CMeshReader in(file);
        int32_t nFaces = in.I32();
        int32_t v = in.I32();
        if (nFaces < 0 || v < 0) in.Fail(EFileCause::InvalidFile);
        // A source that does not fit the stored mesh changes nothing.
        if (pSource->names.size() != size_t(pSource->nCount) ||
            pSource->values.size() != size_t(pSource->nCount) * size_t(v))
            return 0;
        // A vertex takes 12 bytes of position and 12 of normal, a face 49, the sizes 12. With 4
        // vertices and 2 faces the skip is 96 + 98 + 12 = 206 bytes, after the two counts.
        uint64_t nSkip = uint64_t(v) * 24 + uint64_t(nFaces) * 49 + 12;
        in.Need(nSkip + 4);
        // Seek moves the file without the reader's knowledge, so each jump is checked with Need
        // first and followed by Resync.
        auto skip = [&](uint64_t n) {
            in.Need(n);
            file.Seek(int64_t(n), File::current);
            in.Resync();
        };
        // Vertices first, then faces, normals and sizes, channels and face bytes.
        skip(nSkip);
        // The position is noted before the word is read, so that it can be rewritten in the same
        // place.
        uint64_t nFlagsAt = file.GetPosition();
        int32_t nFlags = in.I32();
        file.Seek(int64_t(nFlagsAt), File::begin);
        CMeshWriter out(file);
        // The mapping kind stays; only the tables' bit is added.
        out.I32(nFlags | kMappingHasTables);
        in.Resync();
        // The rest of the mapping record: seven fields of 4 bytes after the kind.
        skip(28);
        bool bAtEnd = false;
        for (;;) {
            uint64_t nAt = file.GetPosition();
            int32_t nLength;
            if (!in.TryI32(nLength)) {
                // A few stray bytes too short for a length may remain at the end; going back
                // writes the new sections right behind the last whole target.
                file.Seek(int64_t(nAt), File::begin);
                bAtEnd = true;
                break;
            }
            if (!LengthInRange(nLength)) break;
            skip(uint64_t(nLength) + uint64_t(v) * 12);
        }
        if (bAtEnd) {
            // The first zero ends the morph targets and the second is an empty tag count, so
            // ReadTables finds the attribute count where it expects it.
            out.I32(0);
            out.I32(0);
        } else {
            int32_t nTags = in.I32();
            for (int32_t i = 0; i < nTags; ++i) {
                int32_t nLength = in.I32();
                if (nLength < 0) in.Fail(EFileCause::InvalidFile);
                skip(uint64_t(nLength) + 4);
            }
        }
        // Both branches leave the file position where the attribute count belongs.
        out.I32(pSource->nCount);
        for (uint32_t nAtom : pSource->names) {
            uint32_t nLength = 0;
            const char* pszName = Symbols.TextAndLength(nAtom, nLength);
            out.I32(int32_t(nLength));
            out.Bytes(pszName, nLength);
        }
        for (int32_t n : pSource->values) out.I32(n);
        // Closed inside the try, so that an exception raised by closing is reported as well.
        file.Close();
        return 1;
    } catch (const platform::FileException& e) {
        FileProblemDlg(&e, strPath.c_str());
        return 0;
    }
}

std::shared_ptr<CTriMesh> ReadMeshFile(const char* pszPath) {
    platform::File file;
    platform::FileException error;
    // Other readers may have the file open at the same time, writers may not. A failed open is
    // reported here, while file problems during the read are reported inside Read.
    if (!file.Open(pszPath, File::modeRead | File::shareDenyWrite, &error)) {
        FileProblemDlg(&error, pszPath);
        return nullptr;
    }
    auto pMesh = std::make_shared<CTriMesh>();
    if (!pMesh->Read(file)) return nullptr;
    return pMesh;
}
