/*
 * Gives back what a section holds in the scene and answers plain geometry questions about it.
 * Texture references and a wall's scene client go when the section is destroyed. The containment
 * test works on the integer outline, so it answers 0 for walls, while the normal and base points
 * belong to walls alone.
 */
#include "rooms/RoomSurface.h"

#include <cmath>

#include "base/ports/ScenePort.h"
#include "rooms/Room.h"

CRoomSurface::~CRoomSurface() {
    m_ppProps.clear();
    DropTexture();
    ReleasePaintTexture(m_Paint);
}

void CRoomSurface::DropTexture() {
    if (m_nTexture >= 0) ScenePort()->ReleaseTexRef(m_nTexture);
    // The -1 makes a repeated call harmless: ~CWall drops the texture and the base destructor then
    // does so again.
    m_nTexture = -1;
}

int32_t CRoomSurface::GetUniqueId() const {
    switch (m_nType) {
    case kSurfaceFloor: return m_nIndex + kFloorIdBase;
    case kSurfaceCeiling: return m_nIndex + kCeilingIdBase;
    default: return m_nIndex;
    }
}

int32_t CRoomSurface::PointInside(int32_t x, int32_t z) const {
    const std::vector<CGridPoint>* pOutline = Outline2D();
    if (!pOutline) return 0;
    return PointInConvexPolygon(*pOutline, x, z, 0);
}

CWall::~CWall() {
    if (m_nClient != -1) ScenePort()->RemoveClient(m_nClient);
    DropTexture();
}

bool CWall::CalcNormal(CVector& out, std::span<const CVector> vertices) const {
    out = CVector{};
    if (vertices.empty() && m_pRoom) vertices = m_pRoom->m_pVertices;
    if (m_pnVertex.empty()) return false;
    int32_t nFirst = m_pnVertex.front();
    int32_t nLast = m_pnVertex.back();
    if (nFirst < 0 || nLast < 0 || size_t(nFirst) >= vertices.size() ||
        size_t(nLast) >= vertices.size())
        return false;
    // With the first vertex at (0, 0) and the last at (10, 0), d becomes (-1, 0, 0), so the normal
    // is +z for a ZBUF wall and -z otherwise.
    CVector d{vertices[size_t(nFirst)].x - vertices[size_t(nLast)].x, 0.0f,
              vertices[size_t(nFirst)].z - vertices[size_t(nLast)].z};
    d.Normalize();
    const CVector up{0.0f, 1.0f, 0.0f};
    if (m_bZBuf)
        VecCross(up, d, out);
    else
        VecCross(d, up, out);
    return true;
}

void CWall::PointAt(float s, float& x, float& z) const {
    x = float(double(s) * m_fDX + m_fX0);
    z = float(double(s) * m_fDZ + m_fZ0);
    // Rounding noise near the origin would otherwise show as -0.000x in stored positions.
    if (std::fabs(x) < 0.001f) x = 0.0f;
    if (std::fabs(z) < 0.001f) z = 0.0f;
}
