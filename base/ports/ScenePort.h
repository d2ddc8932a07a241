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
#include <array>
// [h5 includes end]
// [h6 includes]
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
class CPRGroup;
struct CBalloon;
struct CGridPoint;

// What the scene needs to show one sprite of a furniture group.
struct CSpriteRequest {
    int32_t m_nKind = 2;
    const void* m_pOwner = nullptr;
    int32_t m_nSet = -1;  // the loaded sprite set
    CVector m_vPosition;
    float m_fSize = 100.0f;
    float m_fScale = 1.0f;
    std::array<int16_t, 16> m_anPhases{};
    float m_fPhaseTime = 1.0f;
};

// A copy of a group or furniture in the renderer plug-in; 0 for none.
using PluginHandle = uintptr_t;

// The furniture record the renderer plug-in draws as its own furniture.
struct CPluginFurnRecord {
    const CPRGroup* m_pGroup = nullptr;
    int32_t m_nTexture = -1;
    std::string m_strSurface;  // host path of the surface file
    uint32_t m_nShader = 0;
    CVector m_vScale;
    CVector m_vRotation;
    CVector m_vZero;
    uint32_t m_nFlags = 0;
};

// What SetFurnData hands over or asks for.
enum class EFurnData : int32_t { Position, Angle, Bounds, Height };
struct CPluginFurnData {
    EFurnData m_nWhat = EFurnData::Position;
    CVector m_vPosition;     // Position; Height: x and z in, y out
    double m_dAngle = 0.0;   // Angle, radians
    CVector m_vMin, m_vMax;  // Bounds, out
};

// What SetGroupData hands over: the drag offset, or the lower y of the bounds.
struct CPluginGroupData {
    bool m_bDrag = false;
    CVector m_vOffset;
    float m_fMinY = 0.0f;
};

// A projected point: screen offset from the view centre and whether it lies behind the eye.
struct CProjectedPoint {
    double m_dX = 0.0;
    double m_dY = 0.0;
    bool m_bBehind = false;
};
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
    // CScene::FPolygonsToChunk: moves the fore buffer's new polygons into a new chunk; -1 when
    // none were added.
    virtual int32_t FPolygonsToChunk(bool bCull) = 0;
    virtual int32_t AddSprite(const CSpriteRequest& sprite) = 0;
    // The sprite's region; the sprite is marked for redraw.
    virtual void SetSpriteRegion(int32_t nSprite, int32_t nRegion) = 0;
    virtual void RemoveSprite(int32_t nSprite) = 0;
    // Whether a triangle or quad face of the chunk is textured with that texture.
    virtual bool ChunkShowsTexture(int32_t nChunk, const std::string& strTexture) = 0;
    // CScene::RayHitFPolyChunk of the ray through a window point.
    virtual bool RayHitFPolyChunk(int32_t nChunk, int32_t x, int32_t y, CVector& point,
                                  int32_t& nFace) = 0;
    virtual void RenderExternal() = 0;
    // Whether the scene has entered a space.
    virtual bool SceneEntered() = 0;
    // Balloons: the bitmap built, the frame copy at the placed point, and the scene's count and
    // changed flag.
    virtual void BuildBalloon(const CBalloon& balloon) = 0;
    virtual void ShowBalloon(const CBalloon& balloon, int32_t a, int32_t b) = 0;
    virtual int32_t BalloonCount() = 0;
    virtual void SetBalloonCount(int32_t nCount) = 0;
    virtual void BalloonsChanged() = 0;
    // Transform to eye space (x, y, z, w) and projection, by the plug-in when bPlugin, else by
    // the software renderer; the view centre in window pixels (false: no view, untouched).
    virtual std::array<double, 4> TransformPoint(bool bPlugin, const CVector& point) = 0;
    virtual CProjectedPoint ProjectPoint(bool bPlugin, const std::array<double, 4>& eye) = 0;
    virtual bool ViewCentre(CGridPoint& ptCentre) = 0;
    // The renderer plug-in's textures (-1: failed) and its copies of furniture and groups.
    virtual int32_t LoadPluginTexture(const std::string& strTexture) = 0;
    virtual void ReleasePluginTexture(int32_t nTexture) = 0;
    virtual PluginHandle PluginCreateFurn(const CPluginFurnRecord& record) = 0;
    virtual void PluginSetFurnData(PluginHandle h, CPluginFurnData& data) = 0;
    virtual void PluginDelFurn(PluginHandle h) = 0;
    virtual PluginHandle PluginCreateGroup(int32_t nChunk, uint32_t nFlags,
                                           const std::vector<CVector>& normals) = 0;
    virtual void PluginDelGroup(PluginHandle h) = 0;
    virtual void PluginSetGroupData(PluginHandle h, const CPluginGroupData& data) = 0;
    virtual void PluginSignal(PluginHandle h, int32_t nCode) = 0;
    // [h5 end]
    // [h6]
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
    int32_t FPolygonsToChunk(bool) override { return -1; }
    int32_t AddSprite(const CSpriteRequest&) override { return -1; }
    void SetSpriteRegion(int32_t, int32_t) override {}
    void RemoveSprite(int32_t) override {}
    bool ChunkShowsTexture(int32_t, const std::string&) override { return false; }
    bool RayHitFPolyChunk(int32_t, int32_t, int32_t, CVector&, int32_t&) override { return false; }
    void RenderExternal() override {}
    bool SceneEntered() override { return false; }
    void BuildBalloon(const CBalloon&) override {}
    void ShowBalloon(const CBalloon&, int32_t, int32_t) override {}
    int32_t BalloonCount() override { return 0; }
    void SetBalloonCount(int32_t) override {}
    void BalloonsChanged() override {}
    // No renderer: the origin, and behind the eye.
    std::array<double, 4> TransformPoint(bool, const CVector&) override { return {}; }
    CProjectedPoint ProjectPoint(bool, const std::array<double, 4>&) override {
        return CProjectedPoint{0.0, 0.0, true};
    }
    bool ViewCentre(CGridPoint&) override { return false; }
    int32_t LoadPluginTexture(const std::string&) override { return -1; }
    void ReleasePluginTexture(int32_t) override {}
    PluginHandle PluginCreateFurn(const CPluginFurnRecord&) override { return 0; }
    void PluginSetFurnData(PluginHandle, CPluginFurnData&) override {}
    void PluginDelFurn(PluginHandle) override {}
    PluginHandle PluginCreateGroup(int32_t, uint32_t, const std::vector<CVector>&) override {
        return 0;
    }
    void PluginDelGroup(PluginHandle) override {}
    void PluginSetGroupData(PluginHandle, const CPluginGroupData&) override {}
    void PluginSignal(PluginHandle, int32_t) override {}
    // [h5 end]
    // [h6]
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
