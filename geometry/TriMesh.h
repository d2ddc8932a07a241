#pragma once

// The mesh of the system: faces of three or four corners over a vertex array, per-face-corner
// texture coordinates in four channels, vertex normals, nominal sizes, a texture-mapping record,
// named morph targets, tagged faces and per-vertex attribute sets, with its archive form. While
// the renderer plug-in is bound, boxes are built of triangles, face normals point the other way
// and a read mesh is split so that no vertex carries two texture coordinates.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/Box.h"
#include "geometry/VertexArray.h"

class CDrawSurface;
class CMeshReader;

struct CTexCoord {
    float u = 0.0f;
    float v = 0.0f;
};

// The texture-mapping record; the kind word's bit 2 marks an archive with the tag and
// attribute sections.
struct CTexMapping {
    int32_t nKind = 0;
    int32_t nParam = 0;
    CViewRect rect;
    int32_t nValue1 = 0;
    int32_t nValue2 = 0;
};
inline constexpr int32_t kMappingHasTables = 4;

// Per-vertex integer sets for AppendVertexAttributes: one name atom per set and count × V
// values, set after set.
struct VertexAttributeSource {
    int32_t nCount = 0;
    std::vector<uint32_t> names;
    std::vector<int32_t> values;
};

// 1/2: mostly along +X/-X, 3/4 along ±Y, 5/6 along ±Z; an axis wins only when strictly larger,
// so ties (and the zero vector) go to the later axis.
int32_t DominantAxis(const CVector& v);

class CTriMesh : public CVertexArray {
public:
    static constexpr int32_t kFirstFaces = 20;
    static constexpr int32_t kGrowFaces = 20;
    static constexpr int32_t kMaxNamedTargets = 32;
    static constexpr int32_t kMaxNameLength = 258;

    CTriMesh();
    // Everything but the morph targets.
    CTriMesh(const CTriMesh& other);
    ~CTriMesh() override;

    int32_t Write(platform::File& file) override;
    // 1 on success. A count the file cannot hold, a short read before the morph targets or a
    // corner index outside the vertices gives 0 and leaves the mesh as it was.
    int32_t Read(platform::File& file) override;
    // Everything but the morph targets, which stay the mesh's own.
    void CopyFrom(const CTriMesh& other);

    // Building. A triangle (no p3) whose corners are not all different is refused with -1.
    int32_t AddFace(const CVector& p0, const CVector& p1, const CVector& p2, const CVector* p3);
    int32_t AddFaceTex(const CVector& p0, CTexCoord t0, const CVector& p1, CTexCoord t1,
                       const CVector& p2, CTexCoord t2, const CVector* p3, CTexCoord t3);
    // A face over vertices already there, nothing merged; -1 when a corner is outside them.
    int32_t AddFaceByIndex(int32_t i0, int32_t i1, int32_t i2, int32_t i3);
    // Six quads, or twelve triangles while the renderer plug-in is bound; the last face.
    int32_t AddBox(const CVector& origin, const CVector& far);
    void MakeSphere(float radius, int32_t n);
    void EnsureTexChannels();
    void SetFaceTexCoords(int32_t nFace, const CTexCoord t[4]);
    void GetTexCoords(int32_t nFace, CTexCoord t[4]) const;
    void SetFaceTexRect(int32_t nFace, double ua, double va, double ub, double vb);
    int32_t GetVertexTexCoords(CTexCoord* pOut, int32_t nMax) const;
    void GetFaceCorners(int32_t nFace, CVector out[4]) const;
    // 0 when no tag has the low 16 bits of nKey (or its face is gone).
    int32_t GetTaggedFace(int32_t nKey, CVector out[4]) const;

    // Geometry.
    void Scale(double sx, double sy, double sz) { ScaleAll(sx, sy, sz); }
    void TransformAll(const CMatrix& m);
    void RotateAll(const CMatrix& m);
    void RotateEulerRad(double ax, double ay, double az);
    // From the first vertex; zeros for an empty mesh.
    void GetBounds(CBounds& out) const;
    void CalcSizes();
    int32_t FaceNormal(int32_t nFace, CVector& out) const;
    void FitToSize(float sx, float sy, float sz, float ox, float oy, float oz, int32_t nNormalise);
    void DrawPreview(CDrawSurface& dc, const CViewRect& rect, uintptr_t hBrush, uintptr_t hPen,
                     int32_t ax, int32_t ay, int32_t az) const;
    // The mean of the unit face normals at each vertex, not renormalised.
    void CalcVertexNormals();
    void MapTexture(int32_t nKind, int32_t nParam, const CViewRect* pRect, int32_t nValue1,
                    int32_t nValue2);

    // Writes the attribute section into a stored mesh; 1 on success.
    static int32_t AppendVertexAttributes(const std::string& strPath,
                                          const VertexAttributeSource* pSource);

    // The fields, for the renderer's callback and the tests.
    int32_t FaceCount() const { return m_nFaces; }
    int32_t FaceCapacity() const { return m_nFaceCapacity; }
    int32_t Corner(int32_t nFace, int32_t k) const { return m_pCorners[size_t(k)][size_t(nFace)]; }
    bool HasTexChannels() const { return m_pChannels[0] != nullptr; }
    CTexCoord Channel(int32_t k, int32_t nFace) const {
        return m_pChannels[size_t(k)][size_t(nFace)];
    }
    uint8_t* FaceBytes() { return m_pFaceBytes.get(); }
    const uint8_t* FaceBytes() const { return m_pFaceBytes.get(); }
    bool NormalsValid() const { return m_bNormalsValid != 0; }
    const CVector* Normals() const { return m_pNormals.get(); }
    const std::array<int32_t, 3>& Sizes() const { return m_sizes; }
    void SetSizes(int32_t x, int32_t y, int32_t z) { m_sizes = {x, y, z}; }
    const CTexMapping& Mapping() const { return m_mapping; }
    CTexMapping& Mapping() { return m_mapping; }
    int32_t SplitCount() const { return int32_t(m_split.size()); }
    const std::vector<CTexCoord>& SplitCoords() const { return m_split; }
    // Morph targets: the recorded names (at most 32) and the arrays by 16-bit atom.
    const std::vector<uint32_t>& MorphNames() const { return m_morphNames; }
    const std::map<uint16_t, std::vector<CVector>>& MorphTargets() const { return m_morphs; }
    void AddMorphTarget(uint32_t nAtom, std::vector<CVector> positions);
    const std::vector<int16_t>& TagKeys() const { return m_tagKeys; }
    const std::vector<int32_t>& TagFaces() const { return m_tagFaces; }
    void SetTags(std::vector<int16_t> keys, std::vector<int32_t> faces);
    // One key per set and count × V values; refused (false) when they do not fit V.
    bool SetAttributes(std::vector<int16_t> keys, std::vector<int32_t> values);
    int32_t AttributeCount() const { return int32_t(m_attrKeys.size()); }
    const std::vector<int16_t>& AttributeKeys() const { return m_attrKeys; }
    const std::vector<int32_t>& AttributeValues() const { return m_attrValues; }

private:
    friend int32_t SplitVerticesByTexCoords(CTriMesh& mesh);
    int32_t NewFace(int32_t i0, int32_t i1, int32_t i2, int32_t i3);
    void ResizeFaces(int32_t nCapacity);
    void CopyFaceData(const CTriMesh& other);
    void ReadBody(CMeshReader& in);
    void ReadTables(CMeshReader& in);
    void TakeRead(CTriMesh& read);

    int32_t m_nFaces = 0;
    int32_t m_nFaceCapacity = 0;
    std::array<std::unique_ptr<int32_t[]>, 4> m_pCorners;
    int32_t m_bNormalsValid = 0;
    std::unique_ptr<CVector[]> m_pNormals;
    std::vector<CTexCoord> m_split;
    std::array<int32_t, 3> m_sizes{};
    std::array<std::unique_ptr<CTexCoord[]>, 4> m_pChannels;
    std::unique_ptr<uint8_t[]> m_pFaceBytes;
    CTexMapping m_mapping;
    std::vector<uint32_t> m_morphNames;
    std::map<uint16_t, std::vector<CVector>> m_morphs;
    std::vector<int16_t> m_tagKeys;
    std::vector<int32_t> m_tagFaces;
    std::vector<int16_t> m_attrKeys;
    std::vector<int32_t> m_attrValues;
};

// A new mesh read from a stored mesh file; null (the problem reported) when it cannot be.
std::shared_ptr<CTriMesh> ReadMeshFile(const char* pszPath);

// The renderer plug-in's view of meshes.
//
// Whether the pointer names a live mesh of this program with 2 < V <= 1000000 and
// 0 < F <= 1000000.
int32_t IsValidMesh(const void* pMesh);
// Whether the pointer names a mesh that exists now.
bool IsLiveMesh(const void* p);
// Answers one query of the plug-in; 0 and nothing written for an invalid mesh, and for a mesh
// of more than 65536 vertices, whose corners the plug-in's 16-bit indices cannot name.
int32_t MeshDataCB(const void* pMesh, int32_t nQuery, int32_t nValue, int32_t* p, void* pOut);
// Gives every face corner whose texture coordinate differs from its vertex's a vertex of its
// own, and keeps one coordinate per vertex; 1 on success.
int32_t SplitVerticesByTexCoords(CTriMesh& mesh);

extern "C" {
// MeshDataCB as the plug-in calls it.
int32_t TessMeshDataCallback(void* pMesh, int32_t nQuery, int32_t nValue, int32_t* p, void* pOut);
}
