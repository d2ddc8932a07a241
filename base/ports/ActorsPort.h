#pragma once

// The port of subsystem 9 actor model, 10 actors in the world: what lower code needs of actors: the owner's actor, templates and postures of live actors, souls, servants and puppets.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Port.h"
#include "base/Vector.h"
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
#include <array>
// [h7 includes end]
// [h8 includes]
#include <cstddef>
// [h8 includes end]

// [h2 fwd]
// [h2 fwd end]
// [h3 fwd]
// [h3 fwd end]
// [h4 fwd]
// [h4 fwd end]
// [h5 fwd]
// [h5 fwd end]
// [h6 fwd]
// [h6 fwd end]
// [h7 fwd]
struct CPoly;
struct CPosture;
struct TemplateArrays;
struct CSrcEditBox;
class CScriptClass;
// [h7 fwd end]
// [h8 fwd]
class CAssembly;
class SubPartMesh;
struct CComponentImage;
struct CMeshArrayView;
// [h8 fwd end]

class IActorsPort {
public:
    virtual ~IActorsPort() = default;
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
    // The soul value an actor object holds, by the actor's handle (null for no actor), and the
    // soul of the user's own actor (null while there is none).
    virtual const CPoly* SoulOf(uint32_t nActorHandle) = 0;
    virtual const CPoly* OwnerSoul() = 0;
    // The arrays of the template of an atom as PARENT takes them (compiled on demand), unscaled.
    virtual bool TemplateParentArrays(uint32_t nAtom, TemplateArrays& out) = 0;
    // The joints of the posture of an atom (null for none).
    virtual const CPosture* PostureLookup(uint32_t nAtom) = 0;
    // The template and posture caches: drop one or all, compile one if needed; the editor's
    // compilations write to the editor and answer whether it compiled.
    virtual void DropTemplate(uint32_t nAtom) = 0;
    virtual void DropPosture(uint32_t nAtom) = 0;
    virtual void DropAllTemplates() = 0;
    virtual void DropAllPostures() = 0;
    virtual void ProvideTemplate(uint32_t nAtom) = 0;
    virtual void ProvidePosture(uint32_t nAtom) = 0;
    virtual bool CompileTemplateForEditor(uint32_t nAtom, void* pEditor) = 0;
    virtual bool CompilePostureForEditor(uint32_t nAtom, void* pEditor) = 0;
    // The user's own actor as the source editor tries postures and templates on it; every other
    // StudioActor member is used only while StudioActorPresent().
    virtual bool StudioActorPresent() = 0;
    virtual void StudioActorResetJoints() = 0;
    // Refreshes the bounding box and answers it.
    virtual bool StudioActorRefreshBox(CSrcEditBox& box) = 0;
    // False when the posture changed nothing.
    virtual bool StudioActorApplyPosture(uint32_t nPosture) = 0;
    // False when the parts of the two templates differ.
    virtual bool StudioActorReplaceTemplate(uint32_t nTemplate) = 0;
    virtual double StudioActorReferenceHeight() = 0;
    // The instance's two orientation angles, in radians.
    virtual std::array<double, 2> StudioActorOrientation() = 0;
    // The two parts whose distance is shown; a negative index for none.
    virtual std::array<int, 2> StudioActorMeasuredParts() = 0;
    virtual std::array<double, 3> StudioActorPartPosition(int nPart) = 0;
    virtual void StudioActorMarkChanged() = 0;
    // The soul object, its class and the two values of the soul call block (into pBlock[0] and
    // pBlock[1]); false without soul.
    virtual bool StudioActorSoul(CPoly& soul, CScriptClass*& pClass, CPoly* pBlock) = 0;
    // The actors' part of the system-function registry's start-up: the actor table with its
    // constants and describer, registered as the last step.
    virtual void SyscallTSInit() = 0;
    // [h7 end]
    // [h8]
    // The world position of an actor's part; false when the actor has no such part.
    virtual bool ActorPartPosition(void* pActor, int32_t nPart, CVector& position) = 0;
    // The arrays of the actor mesh object that the mesh rebuild hands over; false without.
    virtual bool MeshArrays(void* pMesh, CMeshArrayView& view) = 0;
    // The component-bitmap loader at 16 bits; false on failure.
    virtual bool LoadVTGFile(const char* pszPath, CComponentImage& image) = 0;
    // Whether the assembly text's header lines parse into the assembly.
    virtual bool ParseAssemblyHeader(CAssembly& assembly, const char* pszText) = 0;
    // Parses one outfit part from the bytes; the count consumed in nUsed.
    virtual bool SubPartFromPackage(SubPartMesh& part, const uint8_t* pData, size_t nLength,
                                    size_t& nUsed) = 0;
    // [h8 end]
};

// The answers while the owner is not installed.
class CNullActorsPort : public IActorsPort {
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
    const CPoly* SoulOf(uint32_t) override { return nullptr; }
    const CPoly* OwnerSoul() override { return nullptr; }
    bool TemplateParentArrays(uint32_t, TemplateArrays&) override { return false; }
    const CPosture* PostureLookup(uint32_t) override { return nullptr; }
    void DropTemplate(uint32_t) override {}
    void DropPosture(uint32_t) override {}
    void DropAllTemplates() override {}
    void DropAllPostures() override {}
    void ProvideTemplate(uint32_t) override {}
    void ProvidePosture(uint32_t) override {}
    bool CompileTemplateForEditor(uint32_t, void*) override { return false; }
    bool CompilePostureForEditor(uint32_t, void*) override { return false; }
    bool StudioActorPresent() override { return false; }
    void StudioActorResetJoints() override {}
    bool StudioActorRefreshBox(CSrcEditBox&) override { return false; }
    bool StudioActorApplyPosture(uint32_t) override { return false; }
    bool StudioActorReplaceTemplate(uint32_t) override { return false; }
    double StudioActorReferenceHeight() override { return 0; }
    std::array<double, 2> StudioActorOrientation() override { return {}; }
    std::array<int, 2> StudioActorMeasuredParts() override { return {-1, -1}; }
    std::array<double, 3> StudioActorPartPosition(int) override { return {}; }
    void StudioActorMarkChanged() override {}
    bool StudioActorSoul(CPoly&, CScriptClass*&, CPoly*) override { return false; }
    void SyscallTSInit() override {}
    // [h7 end]
    // [h8]
    bool ActorPartPosition(void*, int32_t, CVector&) override { return false; }
    bool MeshArrays(void*, CMeshArrayView&) override { return false; }
    bool LoadVTGFile(const char*, CComponentImage&) override { return false; }
    bool ParseAssemblyHeader(CAssembly&, const char*) override { return false; }
    bool SubPartFromPackage(SubPartMesh&, const uint8_t*, size_t, size_t&) override {
        return false;
    }
    // [h8 end]
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IActorsPort> InstallActorsPort(std::shared_ptr<IActorsPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IActorsPort> ActorsPort();
bool ActorsPortInstalled();
