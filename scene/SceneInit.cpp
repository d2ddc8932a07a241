#include "scene/SceneInit.h"

#include <memory>
#include <utility>

#include "scene/Scene.h"
#include "scene/ScenePortImpl.h"
#include "scene/TexMan.h"
#include "scene/raster/ShadeTables.h"
#include "scene/raster/SoftRenderer.h"

namespace {

std::shared_ptr<CTexMan> g_pTexMan;
std::shared_ptr<IScenePort> g_pPrevious;
std::unique_ptr<CScene> g_pScene;
std::unique_ptr<CSoftRenderer> g_pSoftRenderer;

}  // namespace

void SceneInit() {
    if (g_pTexMan) return;
    g_pTexMan = std::make_shared<CTexMan>();
    g_pPrevious = InstallScenePort(std::make_shared<CScenePortImpl>(g_pTexMan));
    SceneState() = CSceneState{};
    g_pScene = std::make_unique<CScene>();
    // No renderer plug-in is bound yet, so the software rasteriser always draws.
    g_pSoftRenderer = std::make_unique<CSoftRenderer>();
    const auto& f = g_adDefaultFrustum;
    g_pSoftRenderer->SetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
    BuildShadeTables();
}

void SceneExit() {
    if (!g_pTexMan) return;
    if (g_pSoftRenderer) g_pSoftRenderer->FreeDepthBuffer();
    g_pSoftRenderer.reset();
    FreeShadeTables();
    if (g_pScene) g_pScene->Exit();
    g_pScene.reset();
    InstallScenePort(std::move(g_pPrevious));
    g_pPrevious = nullptr;
    // A caller still inside a port call keeps the manager until it returns.
    g_pTexMan.reset();
}

CTexMan* TheTexMan() { return g_pTexMan.get(); }

CScene* TheScene() { return g_pScene.get(); }

CSoftRenderer* TheSoftRenderer() { return g_pSoftRenderer.get(); }
