// The renderer plug-in's side of meshes: the plausibility test, the query callback and the
// split of vertices by texture coordinate.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include "base/errors/LogFile.h"
#include "geometry/TriMesh.h"

namespace {

// Applied to the vertex count and the face count separately.
constexpr int32_t kMaxMeshItems = 1000000;
// The plug-in's face indices are 16 bits wide.
constexpr int32_t kMaxIndexedVertices = 65536;
// Marks a texture slot no corner has claimed yet; it is compared exactly, and on u alone.
constexpr float kUnassigned = FLT_MAX;

// nOffset is in bytes and need not be a multiple of 4: memcpy, unlike a store through a float
// pointer, has no alignment demand.
void PutFloats(void* pOut, size_t nOffset, const float* p, size_t nCount) {
    std::memcpy(static_cast<char*>(pOut) + nOffset, p, nCount * sizeof(float));
}

// Gives 1 when the query was handled and -1 when an argument it needs is missing or negative. The
// arguments are tested before anything is written. A query number with no case writes nothing and
// still gives 1.
int32_t Answer(const CTriMesh& mesh, int32_t nQuery, int32_t nValue, int32_t* p, void* pOut) {
    const int32_t v = mesh.Count(), f = mesh.FaceCount();
    // p works both ways: queries 1, 2, 7 and 10 store a count through it, while 4 to 6 read the
    // byte stride of the caller's vertex records from it.
    bool bNeedsP = nQuery == 1 || nQuery == 2 || (nQuery >= 4 && nQuery <= 7) || nQuery == 10;
    bool bNeedsOut = nQuery == 3 || (nQuery >= 4 && nQuery <= 6) || nQuery == 8 ||
                     nQuery == 9 || (nQuery == 11 && mesh.AttributeCount() > 0);
    if ((bNeedsP && !p) || (bNeedsOut && !pOut) ||
        (nQuery >= 4 && nQuery <= 6 && (nValue < 0 || *p < 0)))
        return -1;
    // For queries 4 to 6, nValue is the byte offset of the field in the first record. With offset
    // 12 and stride 32, vertex 2 is written at 12 + 2 * 32 = 76.
    const size_t nStride = p && nQuery >= 4 && nQuery <= 6 ? size_t(*p) : 0;
    switch (nQuery) {
    case 1: *p = v; break;
    case 2: *p = f; break;
    case 3: {
        // The narrowing to 16 bits loses nothing for a corner below the vertex count, because
        // MeshDataCB turns away meshes of more than 65536 vertices.
        auto* pIdx = static_cast<uint16_t*>(pOut);
        for (int32_t i = 0; i < f; ++i)
            for (int32_t k = 0; k < 3; ++k) pIdx[size_t(i) * 3 + size_t(k)] = uint16_t(mesh.Corner(i, k));
        break;
    }
    case 4:
        for (int32_t i = 0; i < v; ++i)
            PutFloats(pOut, size_t(nValue) + size_t(i) * nStride, &mesh[i].x, 3);
        break;
    case 5: {
        // Normals are computed on demand, so this query can change the mesh although it is passed
        // as const. If there are still none afterwards, nothing is written and the answer is still
        // 1.
        if (!mesh.NormalsValid() || !mesh.Normals()) const_cast<CTriMesh&>(mesh).CalcVertexNormals();
        const CVector* pNormals = mesh.Normals();
        for (int32_t i = 0; pNormals && i < v; ++i)
            PutFloats(pOut, size_t(nValue) + size_t(i) * nStride, &pNormals[i].x, 3);
        break;
    }
    case 6: {
        auto put = [&](int32_t i, CTexCoord t) {
            // The v coordinate is turned over on the way out: 0.25 becomes 0.75.
            const float uv[2] = {t.u, 1.0f - t.v};
            PutFloats(pOut, size_t(nValue) + size_t(i) * nStride, uv, 2);
        };
        // Split coordinates come first because they hold one pair per vertex. Without them the
        // pairs are taken corner by corner, and where faces disagree about a shared vertex the
        // last one visited wins.
        if (mesh.SplitCount() > 0) {
            int32_t n = std::min(v, mesh.SplitCount());
            for (int32_t i = 0; i < n; ++i) put(i, mesh.SplitCoords()[size_t(i)]);
        } else if (mesh.HasTexChannels()) {
            for (int32_t i = 0; i < f; ++i)
                for (int32_t k = 0; k < 3; ++k)
                    if (mesh.Corner(i, k) < v) put(mesh.Corner(i, k), mesh.Channel(k, i));
        }
        break;
    }
    case 7:
        *p = int32_t(std::min<size_t>(mesh.MorphTargets().size(), CTriMesh::kMaxNamedTargets));
        break;
    case 8: {
        auto* pDst = static_cast<char*>(pOut);
        // One block of v offsets of 12 bytes follows another in the order of MorphNames, so with
        // 100 vertices the third name starts at byte 2400. A name without a target, or a vertex
        // beyond the target's end, gets zeros, which keeps the later blocks in place.
        for (uint32_t nAtom : mesh.MorphNames()) {
            auto it = mesh.MorphTargets().find(uint16_t(nAtom));
            for (int32_t i = 0; i < v; ++i) {
                CVector d{};
                if (it != mesh.MorphTargets().end() && size_t(i) < it->second.size())
                    VecSub(it->second[size_t(i)], mesh[i], d);
                std::memcpy(pDst + size_t(i) * 12, &d, 12);
            }
            pDst += size_t(v) * 12;
        }
        break;
    }
    case 9: {
        CBounds b;
        mesh.GetBounds(b);
        const float six[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
        PutFloats(pOut, 0, six, 6);
        break;
    }
    case 10: *p = mesh.AttributeCount(); break;
    case 11:
        // With no attributes pOut may be null, as the test at the top allows, so it must not be
        // touched.
        if (mesh.AttributeCount() > 0)
            std::memcpy(pOut, mesh.AttributeValues().data(), mesh.AttributeValues().size() * 4);
        break;
    default: break;
    }
    return 1;
}

}  // namespace

// The liveness lookup has to come before the cast and the counts, since those read through the
// pointer. At least three vertices and one face are required.
int32_t IsValidMesh(const void* pMesh) {
    if (!pMesh) return 0;
    // Only a pointer to a live mesh is read.
    if (!IsLiveMesh(pMesh)) return 0;
    const auto* pTri = static_cast<const CTriMesh*>(pMesh);
    int32_t v = pTri->Count(), f = pTri->FaceCount();
    return v > 2 && v <= kMaxMeshItems && f > 0 && f <= kMaxMeshItems ? 1 : 0;
}

int32_t MeshDataCB(const void* pMesh, int32_t nQuery, int32_t nValue, int32_t* p, void* pOut) {
    if (!IsValidMesh(pMesh)) return 0;
    const auto& mesh = *static_cast<const CTriMesh*>(pMesh);
    // Exactly 65536 vertices still pass, as their indices run from 0 to 65535.
    if (mesh.Count() > kMaxIndexedVertices) return 0;
    int32_t nResult = Answer(mesh, nQuery, nValue, p, pOut);
    // Answer's -1 does not reach the caller: it is logged with the arguments and becomes 0, the
    // same result as for a refused mesh.
    if (nResult >= 0) return nResult;
    DebugLogF("C SO %x %d %d %p %p\n", unsigned(reinterpret_cast<uintptr_t>(pMesh)), nQuery,
              nValue, static_cast<void*>(p), pOut);
    return 0;
}

extern "C" int32_t TessMeshDataCallback(void* pMesh, int32_t nQuery, int32_t nValue, int32_t* p,
                                        void* pOut) {
    return MeshDataCB(pMesh, nQuery, nValue, p, pOut);
}

// Gives each vertex a single texture coordinate. The first corner to reach a vertex sets its pair;
// a later corner whose u or v differs by 0.001 or more is moved to a copy appended at the end.
// Corners are compared with the original vertex, not with earlier copies, so corners with u of
// 0.1, 0.9 and 0.9 on one vertex make two copies.
int32_t SplitVerticesByTexCoords(CTriMesh& mesh) {
    const int32_t v = mesh.m_nCount, f = mesh.m_nFaces;
    if (!mesh.m_pChannels[0] || v < 0 || f < 0) {
        DebugLogText("C FT::RTMC\n");
        return 0;
    }
    // Each corner adds at most one vertex, so v + 3f entries are enough and j cannot run past the
    // arrays.
    const size_t nRoom = size_t(v) + size_t(f) * 3;
    std::vector<CTexCoord> slots(nRoom, CTexCoord{kUnassigned, kUnassigned});
    std::vector<CVector> work(nRoom);
    std::copy_n(mesh.m_pVertices.get(), v, work.begin());
    // Which source vertex each new one copies, for its normal.
    std::vector<int32_t> source(nRoom);
    for (int32_t i = 0; i < v; ++i) source[size_t(i)] = i;
    int32_t j = v;
    for (int32_t face = 0; face < f; ++face)
        for (size_t k = 0; k < 3; ++k) {
            // A reference into the mesh, so assigning j++ to it below redirects this face's corner
            // to the new vertex.
            int32_t& i = mesh.m_pCorners[k][size_t(face)];
            if (i < 0 || i >= v) {
                DebugLogText("C FT::RTMC\n");
                return 0;
            }
            CTexCoord t = mesh.m_pChannels[k][size_t(face)];
            CTexCoord& slot = slots[size_t(i)];
            if (slot.u == kUnassigned) {
                slot = t;
            } else if (std::fabs(slot.u - t.u) >= 0.001f || std::fabs(slot.v - t.v) >= 0.001f) {
                work[size_t(j)] = work[size_t(i)];
                source[size_t(j)] = i;
                slots[size_t(j)] = t;
                i = j++;
            }
        }
    // From here on v is still the old count, while the mesh takes on j vertices; the loops below
    // rely on v to find the old data.
    if (j > v) {
        auto pVertices = std::make_unique<CVector[]>(size_t(j));
        std::copy_n(work.begin(), j, pVertices.get());
        mesh.Adopt(std::move(pVertices), j);
        // Each new vertex takes its source's normal, morph positions and attribute values, so
        // that every per-vertex array still covers V.
        if (mesh.m_pNormals) {
            auto pNormals = std::make_unique<CVector[]>(size_t(j));
            for (int32_t n = 0; n < j; ++n) pNormals[size_t(n)] = mesh.m_pNormals[size_t(source[size_t(n)])];
            mesh.m_pNormals = std::move(pNormals);
        }
        // Growing in place works because each source index is below v, so the entries copied from
        // are not overwritten.
        for (auto& [key, target] : mesh.m_morphs) {
            target.resize(size_t(j));
            for (int32_t n = v; n < j; ++n) target[size_t(n)] = target[size_t(source[size_t(n)])];
        }
        // Values lie in one run of v per key, so a larger vertex count shifts each run after the
        // first and the array is rebuilt. Going from 4 to 5 vertices, the second key's first value
        // moves from index 4 to 5.
        if (!mesh.m_attrValues.empty()) {
            std::vector<int32_t> values;
            values.reserve(mesh.m_attrKeys.size() * size_t(j));
            for (size_t set = 0; set < mesh.m_attrKeys.size(); ++set)
                for (int32_t n = 0; n < j; ++n)
                    values.push_back(mesh.m_attrValues[set * size_t(v) + size_t(source[size_t(n)])]);
            mesh.m_attrValues = std::move(values);
        }
    }
    // Done even when no vertex was added, so that the list has one pair per vertex in either case.
    mesh.m_split.assign(slots.begin(), slots.begin() + j);
    return 1;
}
