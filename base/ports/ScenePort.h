#pragma once

// The port of subsystem 8 scene: what lower code needs of the scene, its polygon buffers and chunks, the texture manager, speech balloons, sprites and the renderer plug-in.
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
struct CSnapshotRender;
// The size in pixels of the scene's view.
struct CSceneViewSize {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
};
// [h8 fwd end]

class IScenePort {
public:
    virtual ~IScenePort() = default;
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
    // The off-screen render of an actor into a 16-bit picture; non-zero when rendered.
    virtual int RenderActorToDIB(const CSnapshotRender& render) = 0;
    virtual bool RendererPluginBound() = 0;
    virtual CSceneViewSize ViewSize() = 0;
    // Stores bytes in the resource cache under the information field and resource type.
    virtual void AddBinToRemoteCache(const char* pszInfo, int nType, const uint8_t* pData,
                                     size_t nLength) = 0;
    // [h8 end]
};

// The answers while the owner is not installed.
class CNullScenePort : public IScenePort {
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
    int RenderActorToDIB(const CSnapshotRender&) override { return 0; }
    bool RendererPluginBound() override { return false; }
    // No scene: a view of 0 × 0.
    CSceneViewSize ViewSize() override { return {}; }
    void AddBinToRemoteCache(const char*, int, const uint8_t*, size_t) override {}
    // [h8 end]
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IScenePort> InstallScenePort(std::shared_ptr<IScenePort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IScenePort> ScenePort();
bool ScenePortInstalled();
