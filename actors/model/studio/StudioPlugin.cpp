/*
 * Walks the parts of an actor's current template and hands the bound renderer plug-in one block
 * per part with its index, size and centre. Both entry points share this loop and differ only in
 * whether parts without a plug-in object are skipped.
 */
#include "actors/model/studio/StudioPlugin.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "actors/model/ActorGD.h"
#include "actors/model/SurfaceDesc.h"
#include "actors/model/Template.h"
#include "base/ports/ActorsPort.h"
#include "scene/plugin/RendererBinding.h"

namespace {

void SendShapes(CActor* pActor, bool bObjectsOnly) {
    const CRendererExports* pPlugin = RendererPlugin();
    if (!pPlugin || !pActor) return;
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    const CActorTemplates* pTemplates = pPort->ActorTemplates(pActor);
    if (!pTemplates || !pTemplates->m_pCurrent) return;
    const auto& parts = pTemplates->m_pCurrent->Arrays().parts;
    std::span<ActorGD> graphics = pPort->ActorPartGraphics(pActor);
    for (size_t i = 0; i < parts.size(); ++i) {
        // The graphics records may be fewer than the template's parts: with 5 parts and 3 records,
        // parts 3 and 4 go out with object 0, or are skipped under bObjectsOnly.
        const uint64_t hObject = i < graphics.size() ? graphics[i].m_hSubPart : 0;
        if (bObjectsOnly && !hObject) continue;
        SurfaceDesc desc;
        desc.hActor = reinterpret_cast<uintptr_t>(pActor);
        desc.nValue = int32_t(i);
        std::copy_n(parts[i].size.begin(), 3, desc.afFirst);
        std::copy_n(parts[i].centre.begin(), 3, desc.afSecond);
        pPlugin->SetSubPartData(hObject, &desc);
    }
}

}  // namespace

void SendPartShapesToPlugin(CActor* pActor) { SendShapes(pActor, false); }

void ResendSubPartData(CActor* pActor) { SendShapes(pActor, true); }
