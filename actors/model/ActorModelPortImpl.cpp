#include "actors/model/ActorModelPortImpl.h"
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
#include "actors/model/TemplateCache.h"
#include "script/compiler/TemplateCompile.h"
#include "script/runtime/SimSpecial.h"
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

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
const CPosture* CActorModelPort::PostureLookup(uint32_t nAtom) {
    // The cache keeps a dropped posture alive until the exit, so the pointer stays good.
    std::shared_ptr<const Posture> p = PostureCache::Get(nAtom);
    return p ? &p->Joints() : nullptr;
}

bool CActorModelPort::TemplateParentArrays(uint32_t nAtom, TemplateArrays& out) {
    std::shared_ptr<const CTemplate> p = TemplateCache::Get(nAtom);
    if (!p) return false;
    uint32_t nMuscles = 0;
    p->GetArrays(out, nMuscles, 1, 1, 1);
    return true;
}

void CActorModelPort::DropTemplate(uint32_t nAtom) { TemplateCache::Drop(nAtom); }
void CActorModelPort::DropPosture(uint32_t nAtom) { PostureCache::Drop(nAtom); }
void CActorModelPort::DropAllTemplates() { TemplateCache::DropAll(); }
void CActorModelPort::DropAllPostures() { PostureCache::DropAll(); }
void CActorModelPort::ProvideTemplate(uint32_t nAtom) { TemplateCache::Get(nAtom); }
void CActorModelPort::ProvidePosture(uint32_t nAtom) { PostureCache::Get(nAtom); }

bool CActorModelPort::CompileTemplateForEditor(uint32_t nAtom, void* pEditor) {
    return TemplateCache::Get(nAtom, nullptr, pEditor) != nullptr;
}

bool CActorModelPort::CompilePostureForEditor(uint32_t nAtom, void* pEditor) {
    return PostureCache::Get(nAtom, nullptr, pEditor) != nullptr;
}
// [h7 end]
// [h8]
// [h8 end]

void InstallActorModelPort() { InstallActorsPort(std::make_shared<CActorModelPort>()); }

void RemoveActorModelPort() { InstallActorsPort(nullptr); }
