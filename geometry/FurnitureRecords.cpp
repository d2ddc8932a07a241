/*
 * Saves and loads a polygon record through one shared template: overload resolution on the
 * archive's type makes each Field call write or read, so both directions walk the same fields in
 * the same order.
 */
#include "geometry/FurnitureRecords.h"

#include "geometry/ArchiveIO.h"

namespace {

void Field(CArchiveWriter& ar, int32_t n) { ar.I32(n); }
void Field(CArchiveWriter& ar, uint32_t n) { ar.U32(n); }
void Field(CArchiveWriter& ar, float f) { ar.F32(f); }
void Field(CArchiveReader& ar, int32_t& n) { n = ar.I32(); }
void Field(CArchiveReader& ar, uint32_t& n) { n = ar.U32(); }
void Field(CArchiveReader& ar, float& f) { f = ar.F32(); }

// The record's layout, once for both directions.
template <class Archive, class Poly>
void PolygonFields(Archive& ar, Poly& poly) {
    // The order is the file format: sixteen four-byte values (1 + 1 + 4 + 8 + 1 + 1) make the 64
    // bytes.
    Field(ar, poly.m_nCull);
    Field(ar, poly.m_nMaterial);
    for (auto& nVertex : poly.m_nVertex) Field(ar, nVertex);
    for (auto& uv : poly.m_uv) {
        Field(ar, uv.u);
        Field(ar, uv.v);
    }
    Field(ar, poly.m_bTransparent);
    Field(ar, poly.m_crColor);
}

}  // namespace

void WritePRPolygon(CArchiveWriter& ar, const CPRPolygon& poly) { PolygonFields(ar, poly); }

CPRPolygon ReadPRPolygon(CArchiveReader& ar) {
    CPRPolygon poly;
    PolygonFields(ar, poly);
    return poly;
}
