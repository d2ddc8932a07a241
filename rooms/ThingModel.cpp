/*
 * Picks a model by file extension, falling back to the standard one, and builds a scene chunk from
 * it for a thing. The order matters: private pictures are made before BuildPolys runs, and the
 * chunk is moved before the thing receives it.
 */
#include "rooms/ThingModel.h"

#include <stdexcept>

#include "base/errors/LogFile.h"
#include "base/ports/ScenePort.h"

namespace {

// The scene's build mode of a thing's model chunk.
inline constexpr int32_t kThingBuildMode = 2;

// Bit 0 asks for the first picture and bit 1 for the second; flags of 3 with only the first
// present give true.
bool Lacks(CThingBase* pThing, uint32_t nFlags, int32_t nFirst, int32_t nSecond) {
    return ((nFlags & 1) && !pThing->HasPrivatePicture(nFirst)) ||
           ((nFlags & 2) && !pThing->HasPrivatePicture(nSecond));
}

}  // namespace

CModel* GetModelForThing(CThingBase* pThing) {
    try {
        return ModelForExtension(pThing->FileExtension());
    } catch (const std::exception&) {
        DebugLogText("C GetModelForThing\n");
        return StandardModel();
    }
}

int ApplyModelToThing(CThingBase* pThing, const CVector* pPoint, int bForce) {
    CModel* pModel = GetModelForThing(pThing);
    if (!pModel) return 0;
    pThing->m_pModel = pModel;

    uint32_t nPictureFlags = 0, nLogoFlags = 0;
    pModel->GetTextureFlags(nPictureFlags, nLogoFlags);
    bool bPictures = nPictureFlags && (bForce || Lacks(pThing, nPictureFlags, CThingBase::kPicture,
                                                       CThingBase::kNamePicture));
    bool bLogos = nLogoFlags && (bForce || Lacks(pThing, nLogoFlags, CThingBase::kLogoPicture,
                                                 CThingBase::kExtPicture));
    if (bPictures) pThing->CreatePrivateTex(nPictureFlags, 0);
    if (bLogos) pThing->CreatePrivateTex(0, nLogoFlags);

    int32_t nChunk = ScenePort()->NewChunk();
    if (nChunk < 0) return 0;
    // Until SetChunk the thing does not know the chunk, so a failed build must delete it here.
    if (!pModel->BuildPolys(nChunk, kThingBuildMode, pThing, 0)) {
        ScenePort()->DeleteChunk(nChunk);
        return 0;
    }
    if (pPoint) ScenePort()->MoveChunk(nChunk, *pPoint);
    pThing->SetChunk(nChunk);
    return 1;
}
