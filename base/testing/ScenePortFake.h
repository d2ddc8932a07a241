#pragma once

// A recording fake of the scene port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/ScenePort.h"
#include "base/testing/CallRecorder.h"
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

namespace basetest {

class CScenePortFake : public CNullScenePort {
public:
    CCallRecorder m_rec;
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    std::function<int32_t(bool bCull)> m_fnFPolygonsToChunk;
    std::function<int32_t(const CSpriteRequest& sprite)> m_fnAddSprite;
    std::function<void(int32_t nSprite, int32_t nRegion)> m_fnSetSpriteRegion;
    std::function<void(int32_t nSprite)> m_fnRemoveSprite;
    std::function<bool(int32_t nChunk, const std::string& strTexture)> m_fnChunkShowsTexture;
    std::function<bool(int32_t nChunk, int32_t x, int32_t y, CVector& point, int32_t& nFace)>
        m_fnRayHitFPolyChunk;
    std::function<void()> m_fnRenderExternal;
    std::function<bool()> m_fnSceneEntered;
    std::function<void(const CBalloon& balloon)> m_fnBuildBalloon;
    std::function<void(const CBalloon& balloon, int32_t a, int32_t b)> m_fnShowBalloon;
    std::function<int32_t()> m_fnBalloonCount;
    std::function<void(int32_t nCount)> m_fnSetBalloonCount;
    std::function<void()> m_fnBalloonsChanged;
    std::function<std::array<double, 4>(bool bPlugin, const CVector& point)> m_fnTransformPoint;
    std::function<CProjectedPoint(bool bPlugin, const std::array<double, 4>& eye)> m_fnProjectPoint;
    std::function<bool(CGridPoint& ptCentre)> m_fnViewCentre;
    std::function<int32_t(const std::string& strTexture)> m_fnLoadPluginTexture;
    std::function<void(int32_t nTexture)> m_fnReleasePluginTexture;
    std::function<PluginHandle(const CPluginFurnRecord& record)> m_fnPluginCreateFurn;
    std::function<void(PluginHandle h, CPluginFurnData& data)> m_fnPluginSetFurnData;
    std::function<void(PluginHandle h)> m_fnPluginDelFurn;
    std::function<PluginHandle(int32_t nChunk, uint32_t nFlags,
                               const std::vector<CVector>& normals)>
        m_fnPluginCreateGroup;
    std::function<void(PluginHandle h)> m_fnPluginDelGroup;
    std::function<void(PluginHandle h, const CPluginGroupData& data)> m_fnPluginSetGroupData;
    std::function<void(PluginHandle h, int32_t nCode)> m_fnPluginSignal;

    int32_t FPolygonsToChunk(bool bCull) override {
        m_rec.Record("FPolygonsToChunk", int(bCull));
        return m_fnFPolygonsToChunk ? m_fnFPolygonsToChunk(bCull)
                                    : CNullScenePort::FPolygonsToChunk(bCull);
    }
    int32_t AddSprite(const CSpriteRequest& sprite) override {
        m_rec.Record("AddSprite", sprite.m_nSet);
        return m_fnAddSprite ? m_fnAddSprite(sprite) : CNullScenePort::AddSprite(sprite);
    }
    void SetSpriteRegion(int32_t nSprite, int32_t nRegion) override {
        m_rec.Record("SetSpriteRegion", nSprite, nRegion);
        if (m_fnSetSpriteRegion) m_fnSetSpriteRegion(nSprite, nRegion);
    }
    void RemoveSprite(int32_t nSprite) override {
        m_rec.Record("RemoveSprite", nSprite);
        if (m_fnRemoveSprite) m_fnRemoveSprite(nSprite);
    }
    bool ChunkShowsTexture(int32_t nChunk, const std::string& strTexture) override {
        m_rec.Record("ChunkShowsTexture", nChunk, strTexture);
        return m_fnChunkShowsTexture ? m_fnChunkShowsTexture(nChunk, strTexture)
                                     : CNullScenePort::ChunkShowsTexture(nChunk, strTexture);
    }
    bool RayHitFPolyChunk(int32_t nChunk, int32_t x, int32_t y, CVector& point,
                          int32_t& nFace) override {
        m_rec.Record("RayHitFPolyChunk", nChunk, x, y);
        return m_fnRayHitFPolyChunk ? m_fnRayHitFPolyChunk(nChunk, x, y, point, nFace)
                                    : CNullScenePort::RayHitFPolyChunk(nChunk, x, y, point, nFace);
    }
    void RenderExternal() override {
        m_rec.Record("RenderExternal");
        if (m_fnRenderExternal) m_fnRenderExternal();
    }
    bool SceneEntered() override {
        m_rec.Record("SceneEntered");
        return m_fnSceneEntered ? m_fnSceneEntered() : CNullScenePort::SceneEntered();
    }
    void BuildBalloon(const CBalloon& balloon) override {
        m_rec.Record("BuildBalloon");
        if (m_fnBuildBalloon) m_fnBuildBalloon(balloon);
    }
    void ShowBalloon(const CBalloon& balloon, int32_t a, int32_t b) override {
        m_rec.Record("ShowBalloon", a, b);
        if (m_fnShowBalloon) m_fnShowBalloon(balloon, a, b);
    }
    int32_t BalloonCount() override {
        m_rec.Record("BalloonCount");
        return m_fnBalloonCount ? m_fnBalloonCount() : CNullScenePort::BalloonCount();
    }
    void SetBalloonCount(int32_t nCount) override {
        m_rec.Record("SetBalloonCount", nCount);
        if (m_fnSetBalloonCount) m_fnSetBalloonCount(nCount);
    }
    void BalloonsChanged() override {
        m_rec.Record("BalloonsChanged");
        if (m_fnBalloonsChanged) m_fnBalloonsChanged();
    }
    std::array<double, 4> TransformPoint(bool bPlugin, const CVector& point) override {
        m_rec.Record("TransformPoint", int(bPlugin), point.x, point.y, point.z);
        return m_fnTransformPoint ? m_fnTransformPoint(bPlugin, point)
                                  : CNullScenePort::TransformPoint(bPlugin, point);
    }
    CProjectedPoint ProjectPoint(bool bPlugin, const std::array<double, 4>& eye) override {
        m_rec.Record("ProjectPoint", int(bPlugin));
        return m_fnProjectPoint ? m_fnProjectPoint(bPlugin, eye)
                                : CNullScenePort::ProjectPoint(bPlugin, eye);
    }
    bool ViewCentre(CGridPoint& ptCentre) override {
        m_rec.Record("ViewCentre");
        return m_fnViewCentre ? m_fnViewCentre(ptCentre) : CNullScenePort::ViewCentre(ptCentre);
    }
    int32_t LoadPluginTexture(const std::string& strTexture) override {
        m_rec.Record("LoadPluginTexture", strTexture);
        return m_fnLoadPluginTexture ? m_fnLoadPluginTexture(strTexture)
                                     : CNullScenePort::LoadPluginTexture(strTexture);
    }
    void ReleasePluginTexture(int32_t nTexture) override {
        m_rec.Record("ReleasePluginTexture", nTexture);
        if (m_fnReleasePluginTexture) m_fnReleasePluginTexture(nTexture);
    }
    PluginHandle PluginCreateFurn(const CPluginFurnRecord& record) override {
        m_rec.Record("PluginCreateFurn");
        return m_fnPluginCreateFurn ? m_fnPluginCreateFurn(record)
                                    : CNullScenePort::PluginCreateFurn(record);
    }
    void PluginSetFurnData(PluginHandle h, CPluginFurnData& data) override {
        m_rec.Record("PluginSetFurnData", h);
        if (m_fnPluginSetFurnData) m_fnPluginSetFurnData(h, data);
    }
    void PluginDelFurn(PluginHandle h) override {
        m_rec.Record("PluginDelFurn", h);
        if (m_fnPluginDelFurn) m_fnPluginDelFurn(h);
    }
    PluginHandle PluginCreateGroup(int32_t nChunk, uint32_t nFlags,
                                   const std::vector<CVector>& normals) override {
        m_rec.Record("PluginCreateGroup", nChunk, nFlags);
        return m_fnPluginCreateGroup ? m_fnPluginCreateGroup(nChunk, nFlags, normals)
                                     : CNullScenePort::PluginCreateGroup(nChunk, nFlags, normals);
    }
    void PluginDelGroup(PluginHandle h) override {
        m_rec.Record("PluginDelGroup", h);
        if (m_fnPluginDelGroup) m_fnPluginDelGroup(h);
    }
    void PluginSetGroupData(PluginHandle h, const CPluginGroupData& data) override {
        m_rec.Record("PluginSetGroupData", h);
        if (m_fnPluginSetGroupData) m_fnPluginSetGroupData(h, data);
    }
    void PluginSignal(PluginHandle h, int32_t nCode) override {
        m_rec.Record("PluginSignal", h, nCode);
        if (m_fnPluginSignal) m_fnPluginSignal(h, nCode);
    }
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

}  // namespace basetest
