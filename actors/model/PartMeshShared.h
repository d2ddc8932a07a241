#pragma once

// What the chunk and the plug-in builders of part meshes share.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "actors/model/ActorGD.h"
#include "actors/model/SubPartRecord.h"
#include "actors/model/Template.h"
#include "geometry/TriMesh.h"

class CStore;
class CTexMan;
struct PartLook;

namespace partmesh {

inline CVector Vec(const TemplateVec& v) { return CVector{v[0], v[1], v[2]}; }

inline const TemplatePart* PartOf(const CTemplate& tpl, int32_t nPart) {
    const auto& parts = tpl.Arrays().parts;
    return nPart >= 0 && size_t(nPart) < parts.size() ? &parts[size_t(nPart)] : nullptr;
}

// The stand-in of a missing mesh: a box of the part's size at its origin.
inline std::shared_ptr<CTriMesh> BoxMesh(const TemplatePart& part) {
    auto pMesh = std::make_shared<CTriMesh>();
    pMesh->AddBox(Vec(part.centre), Vec(part.size));
    return pMesh;
}

// A paint texture (by name or identity) or a decoration: the part is textured.
inline bool HasPaint(const SubPartMesh& rec, bool bFromCache) {
    bool bTexture = bFromCache ? rec.m_textureId[0] != 0 : !rec.m_strTexture.empty();
    return bTexture || !rec.m_decorations.empty();
}

// The six slots of a textured look, no reference added: an empty name takes slot 0's. Without
// the plug-in 16-bit textures (container, agency, else one showing the name); with it the
// plug-in's loads, from the container when it holds the picture, keyed for a see-through part.
std::array<int32_t, kGDTextures> LookTextures(CTexMan& tm, const PartLook& look, uint32_t dwFlags,
                                              CStore* pContainer);

}  // namespace partmesh
