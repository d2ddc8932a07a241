#include "scene/SceneInit.h"

#include <memory>
#include <utility>

#include "base/errors/LogFile.h"
#include "scene/Balloons.h"
#include "scene/Scene.h"
#include "scene/ScenePortImpl.h"
#include "scene/SignText.h"
#include "scene/TexMan.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/raster/ShadeTables.h"
#include "scene/raster/SoftRenderer.h"

namespace {

std::shared_ptr<CTexMan> g_pTexMan;
std::shared_ptr<IScenePort> g_pPrevious;
std::unique_ptr<CScene> g_pScene;
std::unique_ptr<CSoftRenderer> g_pSoftRenderer;

}  // namespace

bool SceneBalloonsInit() {
    if (!BalloonInit()) {
        DebugLogText("FE SceneInit: BalloonInit failed\n");
        return false;
    }
    return true;
}

bool SceneTexManInit() {
    if (g_pTexMan) return true;
    g_pTexMan = std::make_shared<CTexMan>();
    g_pPrevious = InstallScenePort(std::make_shared<CScenePortImpl>(g_pTexMan));
    return true;
}

bool SceneObjectInit() {
    SceneState() = CSceneState{};
    SceneLocation() = CSceneLocation{};
    g_bSceneEntered = false;
    g_pScene = std::make_unique<CScene>();
    return true;
}

bool SceneSoftRendererInit() {
    g_pSoftRenderer = std::make_unique<CSoftRenderer>();
    const auto& f = g_adDefaultFrustum;
    CFrustumRecords& records = FrustumRecords();
    records.adSceneDefault = records.adProgram = records.adCamera = f;
    if (g_pScene) g_pScene->m_adCurProjection = records.adCamera;
    g_pSoftRenderer->SetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
    return true;
}

bool SceneRendererInit(const std::filesystem::path& folder) {
    // The start never speaks about a plug-in that cannot serve: it simply draws in software.
    if (BindRendererPluginQuietly(folder)) return true;
    return SceneSoftRendererInit();
}

CFrustumRecords& FrustumRecords() {
    static CFrustumRecords records;
    return records;
}

bool SceneSignTextsInit() {
    if (!SignTextInit()) {
        DebugLogText("FE SceneInit: SignTextInit failed\n");
        return false;
    }
    return true;
}

bool SceneInit() {
    if (g_pTexMan) return true;
    // The balloons, the texture manager, the sign texts, then the scene, as the application
    // starts them; a module that fails is traced and the start goes on, so that the exit can
    // undo every step.
    BalloonModuleHook();
    bool bOk = SceneBalloonsInit();
    SceneTexManInit();
    bOk = SceneSignTextsInit() && bOk;
    SceneObjectInit();
    SceneSoftRendererInit();
    BuildShadeTables();
    return bOk;
}

void SceneExit() {
    if (!g_pTexMan) return;
    BalloonModuleExitHook();
    BalloonExit();
    if (g_pSoftRenderer) g_pSoftRenderer->FreeDepthBuffer();
    g_pSoftRenderer.reset();
    FrustumRecords() = CFrustumRecords{};
    FreeShadeTables();
    if (g_pScene) g_pScene->Exit();
    g_pScene.reset();
    UnbindRendererPlugin();
    InstallScenePort(std::move(g_pPrevious));
    g_pPrevious = nullptr;
    // A caller still inside a port call keeps the manager until it returns.
    g_pTexMan.reset();
    SignTextExit();
}

CTexMan* TheTexMan() { return g_pTexMan.get(); }

CScene* TheScene() { return g_pScene.get(); }

CSoftRenderer* TheSoftRenderer() { return g_pSoftRenderer.get(); }
