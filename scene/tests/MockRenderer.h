#pragma once
// The recording renderer plug-in built beside the tests: its folders, its recorded calls and
// the answers it gives.
#include <array>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/settings/Registry.h"
#include "platform/process/PluginLibrary.h"
#include "scene/plugin/RendererPlugin.h"

namespace mockrenderer {

inline std::filesystem::path Mock(const char* pszVariant) {
    return std::filesystem::path(TESS_TEST_RENDERERS) / (std::string("mock-") + pszVariant);
}

// Settings that ask for the plug-in file of that name.
inline void AskFor(const char* pszFile) {
    RegPutProductString("Settings", "ExtRender2", "1");
    RegPutProductString("Settings", "ExtRenderToUse2", pszFile);
}

// The calls the plug-in in that folder recorded since the last take, and the answers it is to
// give. Holding the library open keeps its record alive across binds.
class CMockCalls {
public:
    explicit CMockCalls(const std::filesystem::path& folder)
        : m_pLibrary(platform::CPluginLibrary::Open("MockRaster.so", folder)) {
        if (m_pLibrary) {
            m_pLibrary->Bind(m_pTake, "TessMockTakeCalls");
            m_pLibrary->Bind(m_pAnswer, "TessMockAnswer");
            m_pLibrary->Bind(m_pCullAbove, "TessMockCullAbove");
            m_pLibrary->Bind(m_pSubPartObjects, "TessMockSubPartObjects");
            m_pLibrary->Bind(m_pSubPartObjectsFor, "TessMockSubPartObjectsFor");
            m_pLibrary->Bind(m_pInitBlock, "TessMockInitBlock");
            m_pLibrary->Bind(m_pLighting, "TessMockLighting");
        }
        Take();
        Answer(false, {}, {}, nullptr);
        CullAbove(3.4e38f);
        SubPartObjects(true);
    }
    std::vector<std::string> Take() {
        std::vector<std::string> lines;
        if (!m_pTake) return lines;
        std::string str(m_pTake(nullptr, 0), '\0');
        m_pTake(str.data(), str.size() + 1);
        std::istringstream in(str);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // GetViewRay's ray (none without bRay) and HitTest's answer (null: nothing found).
    void Answer(bool bRay, const std::array<float, 3>& start, const std::array<float, 3>& end,
                const TessHitTestBlock* pHit) {
        if (m_pAnswer) m_pAnswer(bRay, start.data(), end.data(), pHit);
    }

    // IsBBoxVisible refuses boxes whose lowest y lies above fY.
    void CullAbove(float fY) {
        if (m_pCullAbove) m_pCullAbove(fY);
    }

    // CreateSubPart answers no object while bObjects is false.
    void SubPartObjects(bool bObjects) {
        if (m_pSubPartObjects) m_pSubPartObjects(bObjects);
    }

    // CreateSubPart makes n more objects, then none (until SubPartObjects).
    void SubPartObjectsFor(int32_t n) {
        if (m_pSubPartObjectsFor) m_pSubPartObjectsFor(n);
    }

    // What GetLighting reports until SetLighting changes it.
    void Lighting(const std::array<float, 3>& direction, int32_t nColor1, int32_t nColor2,
                  int32_t nFlags) {
        if (m_pLighting) m_pLighting(direction.data(), nColor1, nColor2, nFlags);
    }

    // The block the plug-in's last Init got: the program's callbacks as the plug-in holds them.
    const TessPluginInit* InitBlock() { return m_pInitBlock ? m_pInitBlock() : nullptr; }

private:
    std::unique_ptr<platform::CPluginLibrary> m_pLibrary;
    size_t (*m_pTake)(char*, size_t) = nullptr;
    void (*m_pAnswer)(int32_t, const float*, const float*, const TessHitTestBlock*) = nullptr;
    void (*m_pCullAbove)(float) = nullptr;
    void (*m_pSubPartObjects)(int32_t) = nullptr;
    void (*m_pSubPartObjectsFor)(int32_t) = nullptr;
    const TessPluginInit* (*m_pInitBlock)() = nullptr;
    void (*m_pLighting)(const float*, int32_t, int32_t, int32_t) = nullptr;
};

}  // namespace mockrenderer
