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
#include "base/ports/TexSlot.h"
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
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
    // ---- the texture manager: its slots, look-ups, named forms and references ----
    virtual int32_t TexSlotCount() = 0;
    // False for an index beyond the table.
    virtual bool TexSlot(int32_t nSlot, CTexSlot& slot) = 0;
    // The slot of a loaded texture of that name, or -1; loads nothing.
    virtual int32_t FindTex(const std::string& strName) = 0;
    // Whether the slot's pixels can be drawn into (giving it a section when it has none).
    virtual bool EnsureDibSection(int32_t nSlot) = 0;
    // The slot of a named texture in a form, each -1 when it cannot be had. AccessTex16 makes
    // an empty slot for an unknown name; AccessTex8 gives 8-bit palette pixels.
    virtual int32_t AccessTex16(const std::string& strName) = 0;
    virtual int32_t AccessTex8(const std::string& strName) = 0;
    virtual int32_t AccessTex24(const std::string& strName) = 0;
    // A texture of the content store: kind, name, flag.
    virtual int32_t AccessAgencyTex(int32_t nKind, const std::string& strName, int32_t nFlag) = 0;
    virtual int32_t AccessTintedTex(const std::string& strName, int32_t nVariant) = 0;
    // A text drawn into a new 128 x 128 texture of nBits per pixel.
    virtual int32_t CreateTextTex(const std::string& strText, int32_t nBits) = 0;
    virtual void FreeTexByName(const std::string& strName) = 0;
    // Unloads every loaded slot that no holder references.
    virtual void FreeUnusedTex() = 0;
    virtual int32_t GetLitTex(int32_t nSlot, double dBrightness) = 0;
    // The placeholder texture "Missing" in nBits per pixel.
    virtual int32_t GetMissingTex(int32_t nBits) = 0;
    // Loads the texture when needed; without bQuiet a missing one is reported first.
    virtual int32_t GetTex(const std::string& strName, bool bQuiet) = 0;
    // Through the renderer plug-in.
    virtual int32_t LoadPluginTex(const std::string& strFile) = 0;
    virtual int32_t LoadPluginTexVariant(const std::string& strName, int32_t nVariant) = 0;
    // A holder takes or gives back its reference on a slot; the count never goes below 0.
    virtual void AddTexRef(int32_t nSlot) = 0;
    virtual void ReleaseTexRef(int32_t nSlot) = 0;
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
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
    // Without the texture manager there are no slots.
    int32_t TexSlotCount() override { return 0; }
    bool TexSlot(int32_t, CTexSlot&) override { return false; }
    int32_t FindTex(const std::string&) override { return -1; }
    bool EnsureDibSection(int32_t) override { return false; }
    int32_t AccessTex16(const std::string&) override { return -1; }
    int32_t AccessTex8(const std::string&) override { return -1; }
    int32_t AccessTex24(const std::string&) override { return -1; }
    int32_t AccessAgencyTex(int32_t, const std::string&, int32_t) override { return -1; }
    int32_t AccessTintedTex(const std::string&, int32_t) override { return -1; }
    int32_t CreateTextTex(const std::string&, int32_t) override { return -1; }
    void FreeTexByName(const std::string&) override {}
    void FreeUnusedTex() override {}
    int32_t GetLitTex(int32_t, double) override { return -1; }
    int32_t GetMissingTex(int32_t) override { return -1; }
    int32_t GetTex(const std::string&, bool) override { return -1; }
    int32_t LoadPluginTex(const std::string&) override { return -1; }
    int32_t LoadPluginTexVariant(const std::string&, int32_t) override { return -1; }
    void AddTexRef(int32_t) override {}
    void ReleaseTexRef(int32_t) override {}
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IScenePort> InstallScenePort(std::shared_ptr<IScenePort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IScenePort> ScenePort();
bool ScenePortInstalled();
