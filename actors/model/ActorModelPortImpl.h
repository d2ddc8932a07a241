#pragma once

// The actor model's part of the actors' port (templates and postures), installed by ActorModelInit; the actors in the world will derive their port from it.
#include "base/ports/ActorsPort.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

class CActorModelPort : public CNullActorsPort {
public:
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    const CPosture* PostureLookup(uint32_t nAtom) override;
    bool TemplateParentArrays(uint32_t nAtom, TemplateArrays& out) override;
    void DropTemplate(uint32_t nAtom) override;
    void DropPosture(uint32_t nAtom) override;
    void DropAllTemplates() override;
    void DropAllPostures() override;
    void ProvideTemplate(uint32_t nAtom) override;
    void ProvidePosture(uint32_t nAtom) override;
    bool CompileTemplateForEditor(uint32_t nAtom, void* pEditor) override;
    bool CompilePostureForEditor(uint32_t nAtom, void* pEditor) override;
    // [h7 end]
    // [h8]
    // [h8 end]
};

void InstallActorModelPort();
void RemoveActorModelPort();
