/*
 * Converts between the entries that lower code hands through the scene port and the packed records
 * of the polygon buffers. EntryRecord turns an entry's kind into a vertex count, negative for a
 * marker, and RecordEntry reads that count to find the kind again. The bytes at the payload offset
 * hold texture coordinates in a polygon but an object pointer or region numbers in a marker, so
 * both directions must agree on the count before they touch them. No state is kept between calls.
 */
#include "scene/SceneEntries.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Entry flags pass through this mask in both directions, because the record's reflection and
// hidden bits are made from separate entry fields and must not be set by stray bits of m_nFlags.
constexpr uint32_t kEntryFlags = kPolyFShorten | kPolyTextured | kPolyTransp | kPolyDistLight;

// The whole 48-byte array is copied, so corners beyond the count become zero: a triangle ends with
// a fourth corner of 0, 0, 0. The clamp makes a negative count copy no corner.
void PutCorners(ScenePolygon& rec, const CScenePolygon& poly, int32_t nCorners) {
    float af[4][3] = {};
    for (int32_t i = 0; i < std::clamp(nCorners, 0, 4); ++i) {
        const CVector& v = poly.m_points[size_t(i)];
        af[i][0] = v.x;
        af[i][1] = v.y;
        af[i][2] = v.z;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(&rec) + offsetof(ScenePolygon, afPoints), af, sizeof af);
}

void GetCorners(const ScenePolygon& rec, CScenePolygon& poly, int32_t nCorners) {
    float af[4][3];
    std::memcpy(af, reinterpret_cast<const uint8_t*>(&rec) + offsetof(ScenePolygon, afPoints),
                sizeof af);
    for (int32_t i = 0; i < std::clamp(nCorners, 0, 4); ++i)
        poly.m_points[size_t(i)] = CVector{af[i][0], af[i][1], af[i][2]};
}

ScenePolygon Marker(int32_t nMark, const void* pObject) {
    ScenePolygon rec{};
    int32_t nReserved = -1;
    // The fifth payload word lies at byte 72, behind the 8-byte pointer at byte 56, so the -1
    // survives SetPayloadObject. A region list fills 20 bytes and replaces it with its fifth
    // number.
    std::memcpy(reinterpret_cast<uint8_t*>(&rec) + kSceneReservedWord, &nReserved, sizeof nReserved);
    rec.nVertices = nMark;
    if (pObject) SetPayloadObject(rec, pObject);
    return rec;
}

}  // namespace

std::optional<ScenePolygon> EntryRecord(const CSceneEntry& e) {
    switch (e.m_nKind) {
    case ESceneEntry::PropMarker:
        return Marker(e.m_bBegin ? kMarkBoundsOpen : kMarkBoundsClose, e.m_pProp);
    case ESceneEntry::SectionMarker:
        return Marker(e.m_bBegin ? kMarkSectionOpen : kMarkSectionClose, e.m_pClient);
    case ESceneEntry::CullMarker: return Marker(e.m_bCull ? kMarkCullOn : kMarkCullOff, nullptr);
    case ESceneEntry::RegionMarker: {
        // A region group has no closing record: the walk finds its end from the length in the
        // opener, so the caller gets nothing to append.
        if (!e.m_bBegin) return std::nullopt;
        ScenePolygon rec = Marker(kMarkRegionBegin, nullptr);
        int32_t anRegion[5];
        std::copy(e.m_anRegion.begin(), e.m_anRegion.end(), anRegion);
        SetPayloadRegions(rec, anRegion);
        rec.nTexOrColor = e.m_poly.m_nTexOrColor;
        return rec;
    }
    case ESceneEntry::BoundMarker: {
        if (!e.m_bBegin) return Marker(kMarkPortalEnd, nullptr);
        ScenePolygon rec{};
        PutCorners(rec, e.m_poly, 4);
        rec.nVertices = kMarkPortalBegin;
        rec.nTexOrColor = e.m_poly.m_nTexOrColor;
        rec.nBrightness = 31;
        rec.nTransparency = 100;
        return rec;
    }
    case ESceneEntry::CustomPolygon: {
        ScenePolygon rec{};
        int32_t n = std::clamp(e.m_poly.m_nVertices, 0, 4);
        PutCorners(rec, e.m_poly, n);
        // Four corners give -104, and RecordEntry gets them back as -100 - (-104) = 4.
        rec.nVertices = kMarkCustomBase - n;
        rec.nTexOrColor = -1;
        rec.nBrightness = 31;
        rec.nTransparency = 100;
        SetPayloadObject(rec, e.m_pClient);
        return rec;
    }
    case ESceneEntry::Polygon: break;
    }
    const CScenePolygon& p = e.m_poly;
    ScenePolygon rec{};
    rec.nVertices = p.m_nVertices;
    PutCorners(rec, p, p.m_nVertices);
    rec.nTexOrColor = p.m_nTexOrColor;
    // Without coordinates of its own a quad shows the whole texture, from 0, 0 at the first corner
    // to 1, 1 at the third.
    static constexpr float kDefaultUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float afUV[4][2] = {};
    for (int32_t i = 0; i < std::clamp(p.m_nVertices, 0, 4); ++i)
        for (int k = 0; k < 2; ++k)
            afUV[i][k] = p.m_bHasUV ? p.m_uv[size_t(i)][size_t(k)] : kDefaultUV[i][k];
    std::memcpy(reinterpret_cast<uint8_t*>(&rec) + kScenePayloadOffset, afUV, sizeof afUV);
    // The low two bits of the reflection move to bits 8 and 9: a value of 2 becomes 0x200, inside
    // kScenePolyMaterialMask.
    rec.nFlags = uint16_t((p.m_nFlags & kEntryFlags) | (uint32_t(p.m_nReflection) & 0x3u) << 8 |
                          (e.m_bHidden ? kScenePolyHidden : 0));
    rec.nBrightness = uint8_t(p.m_nBrightness);
    rec.nTransparency = uint8_t(p.m_nOpacity);
    return rec;
}

CSceneEntry RecordEntry(const ScenePolygon& rec) {
    CSceneEntry e;
    int32_t n = rec.nVertices;
    switch (n) {
    case kMarkBoundsOpen:
    case kMarkBoundsClose:
        e.m_nKind = ESceneEntry::PropMarker;
        e.m_bBegin = n == kMarkBoundsOpen;
        e.m_pProp = static_cast<const CProp*>(PayloadObject(rec));
        return e;
    case kMarkCullOn:
    case kMarkCullOff:
        e.m_nKind = ESceneEntry::CullMarker;
        e.m_bBegin = true;
        e.m_bCull = n == kMarkCullOn;
        return e;
    case kMarkPortalBegin:
        e.m_nKind = ESceneEntry::BoundMarker;
        e.m_bBegin = true;
        e.m_poly.m_nVertices = 4;
        GetCorners(rec, e.m_poly, 4);
        e.m_poly.m_nTexOrColor = rec.nTexOrColor;
        return e;
    case kMarkPortalEnd: e.m_nKind = ESceneEntry::BoundMarker; return e;
    case kMarkRegionBegin: {
        e.m_nKind = ESceneEntry::RegionMarker;
        e.m_bBegin = true;
        int32_t anRegion[5];
        PayloadRegions(rec, anRegion);
        std::copy(std::begin(anRegion), std::end(anRegion), e.m_anRegion.begin());
        e.m_poly.m_nTexOrColor = rec.nTexOrColor;
        return e;
    }
    case kMarkSectionOpen:
    case kMarkSectionClose:
        e.m_nKind = ESceneEntry::SectionMarker;
        e.m_bBegin = n == kMarkSectionOpen;
        e.m_pClient = PayloadObject(rec);
        return e;
    default: break;
    }
    if (n <= kMarkCustomBase) {
        e.m_nKind = ESceneEntry::CustomPolygon;
        e.m_poly.m_nVertices = kMarkCustomBase - n;
        GetCorners(rec, e.m_poly, e.m_poly.m_nVertices);
        e.m_pClient = PayloadObject(rec);
        return e;
    }
    CScenePolygon& p = e.m_poly;
    p.m_nVertices = n;
    GetCorners(rec, p, n);
    p.m_nFlags = rec.nFlags & kEntryFlags;
    p.m_nTexOrColor = rec.nTexOrColor;
    // EntryRecord has already written the default coordinates where an entry had none, so the
    // record's values can be taken as the entry's own and give the same record when sent back.
    p.m_bHasUV = true;
    float afUV[4][2];
    std::memcpy(afUV, reinterpret_cast<const uint8_t*>(&rec) + kScenePayloadOffset, sizeof afUV);
    for (size_t i = 0; i < 4; ++i) p.m_uv[i] = {afUV[i][0], afUV[i][1]};
    p.m_nBrightness = rec.nBrightness;
    p.m_nOpacity = rec.nTransparency;
    p.m_nReflection = (rec.nFlags & kScenePolyMaterialMask) >> 8;
    e.m_bHidden = (rec.nFlags & kScenePolyHidden) != 0;
    return e;
}
