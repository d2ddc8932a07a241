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
