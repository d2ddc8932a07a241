#pragma once

// Skeletons with geometry for the pose tests, the fuzz target and the benchmark: n parts named
// P0.., their joints J0.., part 0 hung on the origin and part i on part (i - 1) / 2, each part a
// box of DIM (10, 20, 30) and ORIGIN (5, 0, 10) whose joint sits 20 above its parent's.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "script/runtime/AtomTable.h"

namespace actorworldtest {

inline uint32_t JointAtom(size_t nPart) {
    return Symbols.Add(("J" + std::to_string(nPart)).c_str());
}

inline std::shared_ptr<CTemplate> PoseTemplate(size_t nParts, const char* pszName = "Posed") {
    std::vector<TemplatePart> parts(nParts);
    for (size_t i = 0; i < nParts; ++i) {
        TemplatePart& p = parts[i];
        p.nName = uint16_t(Symbols.Add(("P" + std::to_string(i)).c_str()));
        p.nJoint = uint16_t(JointAtom(i));
        p.nParent = i == 0 ? kJointOrigin : int32_t((i - 1) / 2);
        p.size = {10, 20, 30};
        p.centre = {5, 0, 10};
        p.from = i == 0 ? TemplateVec{0, 0, 0} : TemplateVec{0, 20, 0};
        p.range = {0, 360, 0, 360, 0, 360};
    }
    auto pTemplate = std::make_shared<CTemplate>();
    pTemplate->m_nName = Symbols.Add(pszName);
    pTemplate->SetArrays(parts, {});
    pTemplate->m_links = TemplateChildLinks(parts);
    return pTemplate;
}

// An actor on that skeleton, its parts computed once.
inline std::unique_ptr<CActor> PosedActor(size_t nParts) {
    auto pActor = std::make_unique<CActor>();
    pActor->SetTemplate(Symbols.Add("Posed"), PoseTemplate(nParts));
    pActor->UpdatePartCorners();
    return pActor;
}

}  // namespace actorworldtest
