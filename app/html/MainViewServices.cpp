/*
 * Answers the main view's questions from the settings store, the balloons, the style metrics and
 * the renderer plug-in. The class holds no state, so each answer reflects the moment of the call.
 */
#include <memory>

#include "app/html/MainView.h"
#include "base/settings/Registry.h"
#include "rooms/Room.h"
#include "scene/Balloons.h"
#include "scene/plugin/RendererBinding.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

class CMainViewServices : public IMainViewServices {
public:
    // Any stored text other than "0" counts as on.
    bool FixedModeSetting() override { return RegGetString("Selections", "FixedMode", "1") != "0"; }
    void DeleteAllBalloons() override { DelAllBalloons(true); }
    int32_t ScopeWidth() override { return StyleMetric(SM_SCOPESCENEWIDTH); }
    bool CanRenderScope() override {
        const CRendererExports* pPlugin = RendererPlugin();
        // A bound plug-in is not enough: its RenderToDIB entry may be null, and a current room is
        // required too.
        return pPlugin && pPlugin->RenderToDIB && g_pCurrentRoom != nullptr;
    }
    bool RenderScope(DIBHandle& hDIB) override {
        const CRendererExports* pPlugin = RendererPlugin();
        uint8_t* pHeader = hDIB.Lock();
        if (!pPlugin || !pPlugin->RenderToDIB || !pHeader) return false;
        pPlugin->RenderToDIB(pHeader, DIBBits(pHeader), 0);
        return true;
    }
};

}  // namespace

std::unique_ptr<IMainViewServices> MakeMainViewServices() {
    return std::make_unique<CMainViewServices>();
}
