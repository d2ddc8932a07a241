#include "geometry/FurnitureRecords.h"

#include "geometry/ArchiveIO.h"

namespace {

// The record's layout, once for both directions.
template <class Archive, class Poly>
void PolygonFields(Archive& ar, Poly& poly) {
    ar.Field(poly.m_nCull);
    ar.Field(poly.m_nMaterial);
    for (auto& nVertex : poly.m_nVertex) ar.Field(nVertex);
    for (auto& uv : poly.m_uv) {
        ar.Field(uv.u);
        ar.Field(uv.v);
    }
    ar.Field(poly.m_bTransparent);
    ar.Field(poly.m_crColor);
}

}  // namespace

void WritePRPolygon(CArchiveWriter& ar, const CPRPolygon& poly) { PolygonFields(ar, poly); }

CPRPolygon ReadPRPolygon(CArchiveReader& ar) {
    CPRPolygon poly;
    PolygonFields(ar, poly);
    return poly;
}
