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
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    std::function<int(const CSnapshotRender& render)> m_fnRenderActorToDIB;
    std::function<bool()> m_fnRendererPluginBound;
    std::function<CSceneViewSize()> m_fnViewSize;
    std::function<void(const char* pszInfo, int nType, const uint8_t* pData, size_t nLength)>
        m_fnAddBinToRemoteCache;
    int RenderActorToDIB(const CSnapshotRender& render) override {
        m_rec.Record("RenderActorToDIB");
        return m_fnRenderActorToDIB ? m_fnRenderActorToDIB(render)
                                    : CNullScenePort::RenderActorToDIB(render);
    }
    bool RendererPluginBound() override {
        m_rec.Record("RendererPluginBound");
        return m_fnRendererPluginBound ? m_fnRendererPluginBound()
                                       : CNullScenePort::RendererPluginBound();
    }
    CSceneViewSize ViewSize() override {
        m_rec.Record("ViewSize");
        return m_fnViewSize ? m_fnViewSize() : CNullScenePort::ViewSize();
    }
    void AddBinToRemoteCache(const char* pszInfo, int nType, const uint8_t* pData,
                             size_t nLength) override {
        m_rec.Record("AddBinToRemoteCache", OrNull(pszInfo), nType, nLength);
        if (m_fnAddBinToRemoteCache) m_fnAddBinToRemoteCache(pszInfo, nType, pData, nLength);
    }
    // [h8 end]
};

}  // namespace basetest
