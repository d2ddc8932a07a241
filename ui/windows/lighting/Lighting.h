#pragma once

// The room lighting dialog's rules without a display: the lighting the renderer plug-in reads and
// sets, the six colour components of the sliders and boxes, the switch, and what is applied at
// each change. ShowLightingDlg runs the dialog the window library registered.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

inline constexpr uint32_t kDlgLighting = 537;
inline constexpr int32_t kLightingDirection = 1070;
inline constexpr int32_t kLightingFirstSlider = 1159;   // 1159..1164
inline constexpr int32_t kLightingFirstBox = 1317;      // 1317..1322
inline constexpr int32_t kLightingHidden = 1325;
inline constexpr int32_t kLightingSwitch = 1326;
inline constexpr int32_t kLightingComponents = 6;

struct CLighting {
    std::array<float, 3> m_direction{};
    int32_t m_nColor1 = 0;
    int32_t m_nColor2 = 0;
    int32_t m_nFlags = 0;
    bool operator==(const CLighting&) const = default;
};

// "GetLighting" of the bound plug-in; none without one.
std::optional<CLighting> ReadLighting();
// "SetLighting" and the space's lighting (which tells the visitors).
void StoreLighting(const CLighting& lighting);
// StoreLighting and a full frame.
void ApplyLighting(const CLighting& lighting);

class CLightingLogic {
public:
    using Apply = std::function<void(const CLighting&)>;
    explicit CLightingLogic(Apply fnApply = ApplyLighting) : m_fnApply(std::move(fnApply)) {}

    // The lighting read at the dialog's start, its components taken from bits 16-23, 8-15 and
    // 0-7 of each colour.
    void Init(const CLighting& lighting);
    const CLighting& Lighting() const { return m_lighting; }
    // Component i (0..5) as the boxes show it.
    uint32_t Value(int32_t i) const { return m_values[size_t(i)]; }
    // A box's text copied in: only 0..255 is taken; nothing is applied.
    bool SetValue(int32_t i, int64_t nValue);
    bool SwitchOn() const { return (m_lighting.m_nFlags & 3) != 0; }

    // A slider moved: its position becomes its component, both colours are composed from the six
    // values with 0xFF on top, and the lighting is applied.
    void OnSlider(int32_t i, int32_t nPosition);
    // The switch clears bits 0 and 1 when either is set, else sets both; applied.
    void OnSwitch();
    // The direction control turned; applied.
    void OnDirection(double x, double y, double z);

private:
    Apply m_fnApply;
    CLighting m_lighting;
    std::array<uint32_t, kLightingComponents> m_values{};
};

// Runs the modal dialog on the logic; 1 for OK. The window library sets it.
using LightingDialogRunner = std::function<int(CLightingLogic& logic)>;
LightingDialogRunner SetLightingDialogRunner(LightingDialogRunner fnRunner);

// 0 without the plug-in's "GetLighting"; else the dialog run and, after OK, its lighting or, after
// Cancel, the lighting read at the start given to the plug-in and the space; 1.
int ShowLightingDlg();
int LightingExit();
