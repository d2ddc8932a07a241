// An actor's parts while the renderer plug-in draws them: each part is the plug-in's object, and
// the actor sends it parameter blocks (its motion, morph weights and bones every update, the
// draw value per frame, its scales) where the software renderer writes scene chunks.
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <span>

#include "actors/model/ActorGD.h"
#include "actors/model/SurfaceDesc.h"
#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldPort.h"
#include "base/ports/ScenePort.h"
#include "scene/plugin/RendererBinding.h"

namespace {

void CopyMatrix(const CMatrix& m, float (&out)[12]) { std::copy_n(m.m, 12, out); }

int32_t BonePart(const CTemplate* pTemplate, uint32_t nAtom) {
    return pTemplate ? pTemplate->PartOfName(nAtom) : -1;
}

}  // namespace

const CRendererExports* BoundRendererPlugin() {
    return ScenePort()->RendererBound() ? RendererPlugin() : nullptr;
}

void CActor::SendPluginParts(bool bMorphing) {
    const CRendererExports* pPlugin = RendererPlugin();
    if (!pPlugin) return;
    const CTemplate* pTemplate = Template();
    std::span<ActorGD> parts = PartGraphics();
    for (size_t i = 0; i < parts.size(); ++i) {
        const ActorGD& gd = parts[i];
        if (gd.m_strMesh.empty() || i >= m_pPartMatrix.size()) continue;
        const CMatrix& m = m_pPartMatrix[i];
        SurfaceDesc desc;
        if (gd.m_nMorphs > 0 && bMorphing) {
            std::fill(std::begin(desc.afWeights), std::end(desc.afWeights), 0.0f);
            // The part's own muscles weigh its targets; a target beyond them weighs nothing.
            const int32_t nFirst = i < m_ppPartMuscles.size() ? m_ppPartMuscles[i] : -1;
            size_t nMuscles = 0;
            if (pTemplate && nFirst >= 0 && size_t(nFirst) < m_pfMuscle.size() &&
                i < pTemplate->PartCount())
                nMuscles = std::min<size_t>(pTemplate->Arrays().parts[i].nMuscleCount,
                                            m_pfMuscle.size() - size_t(nFirst));
            const size_t nTargets =
                std::min({size_t(gd.m_nMorphs), size_t(kGDMorphSlots), nMuscles});
            for (size_t k = 0; k < nTargets; ++k) {
                const int32_t nSlot = gd.m_anMorphSlot[k];
                if (nSlot >= 0 && nSlot < TESS_SURFACE_WEIGHTS)
                    desc.afWeights[nSlot] = m_pfMuscle[size_t(nFirst) + k];
            }
            CopyMatrix(m, desc.afMatrix);
        } else {
            if (gd.m_nSkinMode == 1) {
                CMatrix inverseM;
                InvertMatrix(inverseM, m, 0);
                const int32_t nBones = std::min(gd.m_nBones, int32_t(TESS_SURFACE_BONES));
                for (int32_t d = 0; d < nBones; ++d) {
                    // G(d) = inverse(M) ∘ S ∘ inverse(R) ∘ Rest, as the software form's bones.
                    const int32_t e = BonePart(pTemplate, gd.GetBoneAtom(d));
                    if (e < 0 || e >= m_nGD || size_t(e) >= m_pPartMatrix.size()) {
                        desc.afBones[d][0] = FLT_MAX;
                        continue;
                    }
                    CMatrix inverseR, t, g;
                    InvertMatrix(inverseR, parts[size_t(e)].m_mRest, 0);
                    MatrixConcat(gd.m_mRest, inverseR, t);
                    MatrixConcat(t, m_pPartMatrix[size_t(e)], t);
                    MatrixConcat(t, inverseM, g);
                    CopyMatrix(g, desc.afBones[d]);
                }
            }
            CopyMatrix(m, desc.afMatrix);
            desc.afWeights[0] = FLT_MAX;
        }
        pPlugin->SetSubPartData(gd.m_hSubPart, &desc);
    }
}

void CActor::PluginDrawParts(int32_t nPart, int32_t nValue) {
    if (nPart != -1) return;
    const CRendererExports* pPlugin = BoundRendererPlugin();
    if (!pPlugin) return;
    for (const ActorGD& gd : PartGraphics()) {
        if (!gd.m_hSubPart) continue;
        SurfaceDesc desc;
        desc.nDraw = nValue;
        pPlugin->SetSubPartData(gd.m_hSubPart, &desc);
    }
}

void CActor::SendPartScales(int32_t nPart, const float* pFactors) {
    const CRendererExports* pPlugin = RendererPlugin();
    const CTemplate* pTemplate = Template();
    std::span<ActorGD> parts = PartGraphics();
    if (!pPlugin || nPart < 0 || size_t(nPart) >= parts.size()) return;
    SurfaceDesc desc;
    if (pTemplate && size_t(nPart) < pTemplate->PartCount()) {
        const TemplatePart& part = pTemplate->Arrays().parts[size_t(nPart)];
        std::copy_n(part.size.begin(), 3, desc.afFirst);
        std::copy_n(part.centre.begin(), 3, desc.afSecond);
    }
    if (pFactors) std::copy_n(pFactors, 3, desc.afScale);
    pPlugin->SetSubPartData(parts[size_t(nPart)].m_hSubPart, &desc);
}

int CActor::PushPartScales() {
    if (!BoundRendererPlugin()) return 1;
    std::span<ActorGD> parts = PartGraphics();
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].m_hSubPart) SendPartScales(int32_t(i), nullptr);
    return 1;
}

void CActorsWorldPort::ActorPartsToPlugin(CActor* pActor) {
    if (pActor) pActor->PluginDrawParts(-1, 1);
}
