// The ray tests of sections, the frame of things hung on a wall, the piece-texture names and the
// text of wall POINTER values.
#include <cmath>

#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "geometry/Intersect.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"

namespace {

// The room's vertex n, or null when the section has no room or the room no such vertex.
const CVector* RoomVertex(const CRoom* pRoom, int32_t n) {
    if (!pRoom || n < 0 || size_t(n) >= pRoom->m_pVertices.size()) return nullptr;
    return &pRoom->m_pVertices[size_t(n)];
}

// The names live in 64-byte buffers, so a long room name is cut.
std::string FormatPieceName(const char* pszFormat, const CRoom* pRoom, int32_t nIndex) {
    char szName[64];
    BufPrintFL(szName, sizeof szName, pszFormat, pRoom ? pRoom->m_strName.c_str() : "",
               int(nIndex));
    return szName;
}

int DescribeWallPtr(const CPoly& value, uint32_t, char* pszBuf, size_t nSize) {
    CPoly handle = value;
    // Wall handles hold the section itself.
    std::shared_ptr<CRoomSurface> pWall = handle.PtrObject<CRoomSurface>(kAtomWall);
    return DescribeWall(pWall.get(), pszBuf, nSize);
}

}  // namespace

int32_t CRoomSurface::IntersectRay(const CVector&, const CVector&, CVector&) const { return 0; }

int32_t CWall::IntersectRay(const CVector& origin, const CVector& dir, CVector& hit) const {
    if (VecDot(m_vNormal, dir) > 0) return 0;
    bool bReversed = !m_bZBuf || m_nCull < 0;
    for (size_t i = 0; i + 1 < m_pnVertex.size(); ++i) {
        const CVector* pA = RoomVertex(m_pRoom, m_pnVertex[i]);
        const CVector* pB = RoomVertex(m_pRoom, m_pnVertex[i + 1]);
        if (!pA || !pB) continue;
        CVector groundA{pA->x, 0.0f, pA->z};
        CVector groundB{pB->x, 0.0f, pB->z};
        CVector quad[4] = {*pA, groundA, groundB, *pB};
        if (bReversed) {
            quad[1] = *pB;
            quad[3] = groundA;
        }
        if (IntersectRayPolygon(origin, dir, 4, quad, hit)) return 1;
    }
    return 0;
}

int32_t CFloor::IntersectRay(const CVector& origin, const CVector& dir, CVector& hit) const {
    CVector quad[4];
    int32_t n = 0;
    for (size_t i = 0; i < m_pnVertex.size() && n < 4; ++i) {
        const CVector* p = RoomVertex(m_pRoom, m_pnVertex[i]);
        if (!p) return 0;
        quad[n] = *p;
        if (m_nType == kSurfaceFloor) quad[n].y = 0.0f;
        ++n;
    }
    if (n < 3) return 0;
    return IntersectRayPolygon(origin, dir, n, quad, hit) ? 1 : 0;
}

int CWall::CalcFrame(const CVector& pos, int32_t nWidth, int32_t nHeight, CVector (&quad)[4],
                     float fDist) const {
    double cx = pos.x + double(fDist) * m_vNormal.x;
    double cy = pos.y + double(fDist) * m_vNormal.y;
    double cz = pos.z + double(fDist) * m_vNormal.z;
    double w = nWidth / 2;
    double h = nHeight / 2;
    // Corner signs along the wall and up, in the order of a ZBUF wall; other walls swap the
    // first two sides so that the quad faces the room.
    static constexpr int kSides[2][4] = {{1, -1, -1, 1}, {-1, 1, 1, -1}};
    static constexpr int kUps[4] = {-1, -1, 1, 1};
    const int* pSides = kSides[m_bZBuf ? 0 : 1];
    CVector out[4];
    for (int i = 0; i < 4; ++i) {
        out[i] = MakeVector(cx + pSides[i] * w * m_vDir.x, cy + pSides[i] * w * m_vDir.y + kUps[i] * h,
                            cz + pSides[i] * w * m_vDir.z);
        if (!std::isfinite(out[i].x) || !std::isfinite(out[i].y) || !std::isfinite(out[i].z)) {
            DebugLogText("CalcFrame failed\n");
            return 0;
        }
    }
    std::copy(std::begin(out), std::end(out), std::begin(quad));
    return 1;
}

std::string CWall::PieceName(CRoom* pRoom, int32_t nIndex) {
    return FormatPieceName("__PFW_%s%d", pRoom, nIndex);
}

std::string CFloor::PieceName(CRoom* pRoom, int32_t nIndex) {
    return FormatPieceName("__PFF_%s%d", pRoom, nIndex);
}

std::string CCeiling::PieceName(CRoom* pRoom, int32_t nIndex) {
    return FormatPieceName("__PFC_%s%d", pRoom, nIndex);
}

int DescribeWall(const CRoomSurface* pSection, char* pszBuf, size_t nSize) {
    if (pSection)
        BufPrintFL(pszBuf, nSize, "Wall '%d'", int(pSection->m_nIndex));
    else
        BufPrintFL(pszBuf, nSize, "Wall");
    return 1;
}

int WallInit() {
    RegisterPtrDescriber({&DescribeWallPtr, uint16_t(kAtomWall)});
    return 1;
}

int WallExit() { return 1; }
