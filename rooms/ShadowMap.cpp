// The light maps of walls, floors and ceilings: a direct sum over the room's lights with an
// inverse-distance fall-off plus the ambient term, no occlusion, stored in the content store.
#include <algorithm>
#include <cmath>

#include "base/image/Dib.h"
#include "base/text/Format.h"
#include "base/ports/PeerPort.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "base/ports/SpacesPort.h"

namespace {

// The store's limit of a map's side.
constexpr int32_t kMaxSmapSide = 1024;

std::string FormatSmapName(const char* pszFormat, const CRoom* pRoom, int32_t nIndex) {
    char szName[64];
    BufPrintFN(szName, sizeof szName, pszFormat, pRoom ? pRoom->m_strName.c_str() : "",
               int(nIndex));
    return szName;
}

struct CLight {
    double x, y, z;
    double dIntensity;
    double dRow;  // the part of the squared distance that is fixed for one row
};

// The room's lights and ambient term for one section.
struct CLighting {
    CLight lights[kRoomMaxLights];
    int nLights = 0;
    int32_t nAmbient = 0;

    CLighting(const CRoom& room, double dDiff) {
        nLights = std::clamp(room.m_nLights, 0, kRoomMaxLights);
        for (int i = 0; i < nLights; ++i) {
            const CVector& p = room.m_avLight[i];
            lights[i] = {p.x, p.y, p.z, double(room.m_afLux[i]) * 255.0, 0.0};
        }
        nAmbient = int32_t(std::trunc(double(room.m_fAmbient) * 255.0 * dDiff));
    }
    // rowTerm(light) is the squared distance along the axis that a row holds fixed.
    template <class F>
    void BeginRow(F&& rowTerm) {
        for (int i = 0; i < nLights; ++i) lights[i].dRow = rowTerm(lights[i]);
    }
    // dx and dz are the texel's offsets to the light on the other axes, squared and summed by
    // the caller's choice of axes.
    template <class F>
    uint8_t Texel(F&& restTerm) const {
        int32_t nSum = 0;
        for (int i = 0; i < nLights; ++i) {
            double d = std::sqrt(restTerm(lights[i]) + lights[i].dRow) * 0.01;
            double dI = lights[i].dIntensity;
            nSum += int32_t(d == 0.0 ? std::trunc(dI) : std::trunc(dI / d));
        }
        return uint8_t(std::clamp(nSum + nAmbient, 0, 255));
    }
};

const CVector* RoomVertex(const CRoom& room, int32_t n) {
    if (n < 0 || size_t(n) >= room.m_pVertices.size()) return nullptr;
    return &room.m_pVertices[size_t(n)];
}

// Stores the map, renames the section's map and drops its stale piece texture; 0 when the store
// refused the map (the section keeps its old name then).
int32_t StoreShadowMap(CRoomSurface& section, CRoom* pRoom, int32_t nIndex, DIBHandle& hDIB) {
    std::string strName = section.ShadowMapName(pRoom, nIndex);
    int nStored = SpacesPort()->StoreTextureDib(strName, hDIB, PeerPort()->Visiting());
    DIBFree(hDIB);
    if (!nStored) return 0;
    section.m_strSmap = strName;
    SpacesPort()->RemoveItem(section.PieceName(pRoom, nIndex), true);
    return 1;
}

}  // namespace

int32_t ShadowMapSize(float fLength, float fResolution) {
    int64_t w = int64_t(std::trunc(double(fLength) * fResolution));
    int32_t nSide = 32;
    while (nSide < kMaxSmapSide && w >= 2 * int64_t(nSide)) nSide *= 2;
    return nSide;
}

std::string CWall::ShadowMapName(CRoom* pRoom, int32_t nIndex) {
    return FormatSmapName("__SMW_%s%d", pRoom, nIndex);
}

std::string CFloor::ShadowMapName(CRoom* pRoom, int32_t nIndex) {
    return FormatSmapName("__SMF_%s%d", pRoom, nIndex);
}

std::string CCeiling::ShadowMapName(CRoom* pRoom, int32_t nIndex) {
    return FormatSmapName("__SMC_%s%d", pRoom, nIndex);
}

int32_t CWall::CalcShadowMap(CRoom* pRoom, int32_t nIndex) {
    if (m_bSmapNamed || m_strSmap.empty()) return 1;
    if (!pRoom || m_pnVertex.empty()) return 0;
    const CVector* pA = RoomVertex(*pRoom, m_pnVertex.front());
    const CVector* pB = RoomVertex(*pRoom, m_pnVertex.back());
    if (!pA || !pB) return 0;
    double dH = 0.0;
    for (int32_t n : m_pnVertex)
        if (const CVector* p = RoomVertex(*pRoom, n)) dH = std::max(dH, double(p->y));
    double dx = double(pB->x) - pA->x, dz = double(pB->z) - pA->z;
    double dL = std::sqrt(dx * dx + dz * dz);
    // Without length or height there is no scale to map with.
    if (dL <= 0.0 || dH <= 0.0) return 1;

    int32_t nW = ShadowMapSize(float(dL), pRoom->m_fResolution);
    double s = nW / dL;
    // A short, tall wall would ask for a huge picture: capped as for floors, at least one row.
    int32_t nH = int32_t(std::clamp(std::trunc(dH * s), 1.0, double(kMaxSmapSide)));
    double stepX = -dx / nW, stepZ = -dz / nW, stepY = dH / nH;

    DIBHandle hDIB = DIBCreate(nW, nH, 8);
    if (!hDIB) return 0;
    uint8_t* pBits = DIBBits(hDIB.Lock());
    size_t nRowBytes = size_t(DIBRowBytes(nW, 8));
    CLighting lighting(*pRoom, m_dDiff);
    double y = 0.0;
    for (int32_t r = 0; r < nH; ++r, y += stepY) {
        lighting.BeginRow([y](const CLight& l) { return (y - l.y) * (y - l.y); });
        uint8_t* pRow = pBits + size_t(r) * nRowBytes;
        double x = pB->x, z = pB->z;
        for (int32_t c = 0; c < nW; ++c, x += stepX, z += stepZ)
            pRow[c] = lighting.Texel(
                [x, z](const CLight& l) { return (x - l.x) * (x - l.x) + (z - l.z) * (z - l.z); });
    }
    return StoreShadowMap(*this, pRoom, nIndex, hDIB);
}

int32_t CFloor::CalcShadowMap(CRoom* pRoom, int32_t nIndex) {
    if (m_bSmapNamed || m_strSmap.empty()) return 1;
    if (!pRoom || m_pnVertex.empty()) return 0;
    std::vector<CVector> points;
    for (int32_t n : m_pnVertex) {
        const CVector* p = RoomVertex(*pRoom, n);
        if (!p) return 0;
        points.push_back(*p);
    }
    double minX = points[0].x, maxX = minX, minZ = points[0].z, maxZ = minZ;
    for (const CVector& p : points) {
        minX = std::min(minX, double(p.x));
        maxX = std::max(maxX, double(p.x));
        minZ = std::min(minZ, double(p.z));
        maxZ = std::max(maxZ, double(p.z));
    }
    m_fSmapExtX = float(maxX - minX);
    m_fSmapExtZ = float(maxZ - minZ);
    double extX = maxX - minX, extZ = maxZ - minZ;
    if (extX <= 0.0 || extZ <= 0.0) return 1;

    int32_t nW = ShadowMapSize(float(extX), pRoom->m_fResolution);
    double s = nW / extX;
    int32_t nH = int32_t(std::clamp(std::trunc(extZ * s), 1.0, double(kMaxSmapSide)));
    double stepX = extX / nW, stepZ = extZ / nH;

    // A ceiling's texels lie on the plane of its first three vertices; a plane standing upright
    // has no height to give and keeps the first vertex's.
    bool bCeiling = m_nType == kSurfaceCeiling && points.size() >= 3;
    CVector normal{};
    if (bCeiling) {
        CVector a{points[0].x - points[1].x, points[0].y - points[1].y, points[0].z - points[1].z};
        CVector b{points[2].x - points[1].x, points[2].y - points[1].y, points[2].z - points[1].z};
        VecCross(a, b, normal);
    }
    const CVector& origin = bCeiling ? points[1] : points[0];
    auto heightAt = [&](double x, double z) {
        if (!bCeiling) return 0.0;
        if (normal.y == 0.0f) return double(points[0].y);
        return origin.y - (normal.x * (x - origin.x) + normal.z * (z - origin.z)) / normal.y;
    };

    DIBHandle hDIB = DIBCreate(nW, nH, 8);
    if (!hDIB) return 0;
    uint8_t* pBits = DIBBits(hDIB.Lock());
    size_t nRowBytes = size_t(DIBRowBytes(nW, 8));
    CLighting lighting(*pRoom, m_dDiff);
    double z = minZ;
    for (int32_t r = 0; r < nH; ++r, z += stepZ) {
        lighting.BeginRow([z](const CLight& l) { return (z - l.z) * (z - l.z); });
        uint8_t* pRow = pBits + size_t(r) * nRowBytes;
        double x = maxX;
        for (int32_t c = 0; c < nW; ++c, x -= stepX) {
            double y = heightAt(x, z);
            pRow[c] = lighting.Texel(
                [x, y](const CLight& l) { return (x - l.x) * (x - l.x) + (y - l.y) * (y - l.y); });
        }
    }
    return StoreShadowMap(*this, pRoom, nIndex, hDIB);
}

int32_t CalcRoomShadowMaps(CRoom* pRoom) {
    if (!pRoom) return 0;
    int32_t nResult = 1;
    for (size_t i = 0; i < pRoom->m_pWalls.size(); ++i)
        nResult &= pRoom->m_pWalls[i]->CalcShadowMap(pRoom, int32_t(i)) ? 1 : 0;
    for (size_t i = 0; i < pRoom->m_pFloors.size(); ++i)
        nResult &= pRoom->m_pFloors[i]->CalcShadowMap(pRoom, int32_t(i)) ? 1 : 0;
    for (size_t i = 0; i < pRoom->m_pCeilings.size(); ++i)
        nResult &= pRoom->m_pCeilings[i]->CalcShadowMap(pRoom, int32_t(i)) ? 1 : 0;
    return nResult;
}
