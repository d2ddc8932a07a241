/*
 * Edits the room lighting on a copy and pushes slider, switch and direction changes out at once as
 * a preview. ShowLightingDlg reads the current lighting, starts a CLightingLogic from it and
 * passes that to the registered runner. When the runner returns, either the edited copy or the
 * lighting read at the start is stored, so a cancelled preview is undone.
 */
#include "ui/windows/lighting/Lighting.h"

#include <utility>

#include "base/ports/ScenePort.h"
#include "base/ports/SpacesPort.h"
#include "scene/plugin/RendererBinding.h"

namespace {

LightingDialogRunner& Runner() {
    static LightingDialogRunner runner;
    return runner;
}

uint32_t Component(int32_t nColor, int nShift) { return (uint32_t(nColor) >> nShift) & 0xFF; }

// Each component is cut to 8 bits and the top byte is always 0xFF: 255, 128, 0 gives 0xFFFF8000.
int32_t Compose(uint32_t r, uint32_t g, uint32_t b) {
    return int32_t(0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
}

}  // namespace

std::optional<CLighting> ReadLighting() {
    const CRendererExports* pPlugin = RendererPlugin();
    if (!pPlugin || !pPlugin->GetLighting) return std::nullopt;
    CLighting lighting;
    pPlugin->GetLighting(lighting.m_direction.data(), &lighting.m_nColor1, &lighting.m_nColor2,
                         &lighting.m_nFlags);
    return lighting;
}

// The two targets are independent: without a plug-in that exports SetLighting, the space still
// gets the lighting.
void StoreLighting(const CLighting& lighting) {
    if (const CRendererExports* pPlugin = RendererPlugin(); pPlugin && pPlugin->SetLighting)
        pPlugin->SetLighting(lighting.m_direction.data(), lighting.m_nColor1, lighting.m_nColor2,
                             lighting.m_nFlags);
    SpacesPort()->SetLighting(lighting.m_direction, lighting.m_nColor1, lighting.m_nColor2,
                              lighting.m_nFlags);
}

void ApplyLighting(const CLighting& lighting) {
    StoreLighting(lighting);
    ScenePort()->Render(0);
}

void CLightingLogic::Init(const CLighting& lighting) {
    m_lighting = lighting;
    for (int i = 0; i < 3; ++i) {
        // The shifts run 16, 8, 0, so 0x00FF8000 in m_nColor1 fills values 0 to 2 with 255, 128,
        // 0; m_nColor2 fills 3 to 5 the same way.
        m_values[size_t(i)] = Component(lighting.m_nColor1, 16 - 8 * i);
        m_values[size_t(i + 3)] = Component(lighting.m_nColor2, 16 - 8 * i);
    }
}

bool CLightingLogic::SetValue(int32_t i, int64_t nValue) {
    // The range is tested on the 64-bit number before it is narrowed, so 256 or -1 is refused and
    // the old component stays.
    if (i < 0 || i >= kLightingComponents || nValue < 0 || nValue > 255) return false;
    m_values[size_t(i)] = uint32_t(nValue);
    return true;
}

void CLightingLogic::OnSlider(int32_t i, int32_t nPosition) {
    if (i < 0 || i >= kLightingComponents) return;
    m_values[size_t(i)] = uint32_t(nPosition);
    m_lighting.m_nColor1 = Compose(m_values[0], m_values[1], m_values[2]);
    m_lighting.m_nColor2 = Compose(m_values[3], m_values[4], m_values[5]);
    m_fnApply(m_lighting);
}

// Only bits 0 and 1 change: flags 5 become 4, and the next switch makes them 7.
void CLightingLogic::OnSwitch() {
    if (SwitchOn())
        m_lighting.m_nFlags &= ~3;
    else
        m_lighting.m_nFlags |= 3;
    m_fnApply(m_lighting);
}

void CLightingLogic::OnDirection(double x, double y, double z) {
    m_lighting.m_direction = {float(x), float(y), float(z)};
    m_fnApply(m_lighting);
}

LightingDialogRunner SetLightingDialogRunner(LightingDialogRunner fnRunner) {
    return std::exchange(Runner(), std::move(fnRunner));
}

int ShowLightingDlg() {
    const std::optional<CLighting> saved = ReadLighting();
    // Without the window library there is no dialog to show.
    if (!saved || !Runner()) return 0;
    CLightingLogic logic;
    logic.Init(*saved);
    const int nResult = Runner()(logic);
    // Any result but 1 counts as a cancel.
    StoreLighting(nResult == 1 ? logic.Lighting() : *saved);
    return 1;
}

int LightingExit() { return 1; }
