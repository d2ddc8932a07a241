#pragma once

// The growable vertex array under every mesh of the world, with the operations that move,
// rotate and scale all vertices at once and its archive form (count, then x, y, z floats).
#include <cstdint>
#include <memory>

#include "base/world/SceneTools.h"
#include "base/math/Vector.h"
#include "platform/files/File.h"

struct CMatrix;

class CVertexArray {
public:
    // Growth of FindOrAddVertex: the first allocation and each step after it.
    static constexpr int32_t kFirstVertices = 10;
    static constexpr int32_t kGrowVertices = 5;

    CVertexArray() = default;
    // Copies the whole allocated array, not only the vertices in use.
    CVertexArray(const CVertexArray& other);
    CVertexArray& operator=(const CVertexArray&) = delete;
    virtual ~CVertexArray();

    // Takes the other's capacity (reallocating when it differs), count and allocated vertices.
    virtual void Assign(const CVertexArray& other);
    // Two hooks that this family leaves without effect.
    virtual void HookA() {}
    virtual void HookB() {}
    // 1 on success; a file problem is reported with the file's path and gives 0.
    virtual int32_t Write(platform::File& file);
    // 1 on success. A count the file cannot hold, or a short read, gives 0 and leaves the
    // array as it was.
    virtual int32_t Read(platform::File& file);

    // The first vertex within 0.001 on every axis, else v appended.
    int32_t FindOrAddVertex(const CVector& v);
    void TransformAll(const CMatrix& m);
    void RotateAll(const CMatrix& m);
    // An exact zero centre takes the plain rotation.
    void RotateAbout(const CMatrix& m, const CVector& centre);
    // Rotations about X, Y, Z in that order (zero angles skipped), then TransformAll.
    void RotateEulerRad(double ax, double ay, double az);
    void Offset(const CVector& v);
    void Subtract(const CVector& v);
    void ScaleAll(double sx, double sy, double sz);
    // Truncated extents in x (left, right) and y (bottom, top); an empty array leaves the
    // start values INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX.
    void GetRectXY(CViewRect& out) const;

    int32_t Count() const { return m_nCount; }
    int32_t Capacity() const { return m_nCapacity; }
    CVector* Vertices() { return m_pVertices.get(); }
    const CVector* Vertices() const { return m_pVertices.get(); }
    CVector& operator[](int32_t i) { return m_pVertices[size_t(i)]; }
    const CVector& operator[](int32_t i) const { return m_pVertices[size_t(i)]; }

    // Replaces the array by nCount vertices (count = capacity).
    void Adopt(std::unique_ptr<CVector[]> pVertices, int32_t nCount);

protected:
    // The rotation applied by RotateEulerRad, from the identity.
    static void EulerRadMatrix(double ax, double ay, double az, CMatrix& out);
    // Reads count and vertices without reporting; throws the file class's exception.
    void ReadVertices(class CMeshReader& in);
    void WriteVertices(class CMeshWriter& out) const;

    std::unique_ptr<CVector[]> m_pVertices;
    int32_t m_nCount = 0;
    int32_t m_nCapacity = 0;
};

// A rectangle's start values before any point is included.
void StartRectXY(CViewRect& out);
// Widens the rectangle by the truncated x and y of a point, testing all four sides.
void IncludeRectXY(CViewRect& out, const CVector& v);
