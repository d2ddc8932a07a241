#pragma once

// The skeleton the actor tests share: four parts (LeftFoot, RightFoot, Head with two muscles,
// Jaw), feet by their fixed atoms, two HEADPART marks and INIT angles on a foot and the jaw.
#include <cstdint>
#include <memory>
#include <vector>

#include "actors/model/Template.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"

namespace actorworldtest {

// nHeadParts: how many of Head and Jaw are marked; nRenameLast: another name atom for Jaw.
inline std::shared_ptr<CTemplate> FixtureTemplate(const char* pszName = "Walker",
                                                  int nHeadParts = 2, uint16_t nRenameLast = 0) {
    std::vector<TemplatePart> parts(4);
    parts[0].nName = uint16_t(kAtomLeftFoot);
    parts[1].nName = uint16_t(kAtomRightFoot);
    parts[2].nName = uint16_t(Symbols.Add("Head"));
    parts[3].nName = nRenameLast ? nRenameLast : uint16_t(Symbols.Add("Jaw"));
    parts[0].rest = {10, 20, 30};
    parts[3].rest = {0, 0, 45};
    parts[2].nHeadPart = nHeadParts >= 1;
    parts[3].nHeadPart = nHeadParts >= 2;
    parts[2].nFirstMuscle = 0;
    parts[2].nMuscleCount = 2;
    std::vector<TemplateMuscle> muscles{{uint16_t(Symbols.Add("Smile")), 0.25f},
                                        {uint16_t(Symbols.Add("Frown")), 0.75f}};
    auto pTemplate = std::make_shared<CTemplate>();
    pTemplate->m_nName = Symbols.Add(pszName);
    pTemplate->SetArrays(parts, muscles);
    return pTemplate;
}

}  // namespace actorworldtest
