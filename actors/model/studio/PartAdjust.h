#pragma once

// The part adjustment's state and rules without a window: the chosen part's size, origin and
// FROM point as slider and exact values, the switches that spread a change, and applying a
// change to the owner actor's templates and meshes. The dialog (CASAdjust) shows this state and
// feeds it its controls' messages. Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiler/TemplateCompile.h"

class CActor;

inline constexpr uint32_t kPartAdjustTemplate = 540;
inline constexpr int kIdAdjustPartBox = 1033;
inline constexpr int kIdAdjustOriginFollows = 1053;
inline constexpr int kIdAdjustKeepProportions = 1057;
inline constexpr int kIdAdjustHeadGroup = 1063;
inline constexpr int kIdAdjustDescendants = 1071;

enum class EAdjustValue : int32_t { Size, Origin, From };

// One component's slider and edit.
struct CAdjustControl {
    int nSlider;
    int nEdit;
    EAdjustValue value;
    int nAxis;
};
inline constexpr std::array<CAdjustControl, 9> kAdjustControls{{
    {1007, 1004, EAdjustValue::Size, 0},
    {1023, 1022, EAdjustValue::Size, 1},
    {1025, 1024, EAdjustValue::Size, 2},
    {1027, 1026, EAdjustValue::Origin, 0},
    {1029, 1028, EAdjustValue::Origin, 1},
    {1031, 1030, EAdjustValue::Origin, 2},
    {1034, 1032, EAdjustValue::From, 0},
    {1036, 1035, EAdjustValue::From, 1},
    {1038, 1037, EAdjustValue::From, 2},
}};
// Null for an id that is no slider (edit) of the dialog.
const CAdjustControl* AdjustSlider(int nId);
const CAdjustControl* AdjustEdit(int nId);

struct CAdjustRange {
    int32_t nMin;
    int32_t nMax;
};
// The sliders' ranges: size 1 to 100, origin -50 to 50, FROM point -30 to 30.
CAdjustRange AdjustSliderRange(EAdjustValue value);
// The limits a scroll request moves within; a size's start at 0 is lifted to 1 afterwards.
CAdjustRange AdjustScrollLimits(EAdjustValue value);

// The decimal number an edit's text starts with; 0 when it starts with none.
float AdjustLeadingNumber(std::string_view text);

// The smallest size component the dialog sets: a 0 would make the next change's factor
// infinite.
inline constexpr float kAdjustMinSize = 1.0f;
// At most this many parts take part in one change, each once.
inline constexpr size_t kAdjustMaxGroup = 8000;

class CPartAdjust {
public:
    // The switches, all on at creation.
    bool m_bOriginFollows = true;    // 1053: the origin keeps its opening ratio to the size
    bool m_bKeepProportions = true;  // 1057
    bool m_bHeadGroup = true;        // 1063
    bool m_bDescendants = true;      // 1071

    // The per-part origin ratios are taken from the actor's current template now.
    explicit CPartAdjust(CActor* pActor);

    CActor* Actor() const { return m_pActor; }
    // The current template's part names in part order (the part box's items).
    std::vector<std::string> PartNames() const;
    int32_t Part() const { return m_nPart; }
    // Reads the part's values from the current template; an index outside the parts selects
    // none and changes nothing else. Whether a part is selected.
    bool Select(int32_t nPart);
    int32_t Slider(EAdjustValue value, int nAxis) const {
        return m_anSlider[size_t(value)][size_t(nAxis)];
    }
    float Exact(EAdjustValue value, int nAxis) const {
        return m_afExact[size_t(value)][size_t(nAxis)];
    }
    // y/x, z/x, z/y of the selected part's size (0 for a divisor below 0.001).
    const std::array<float, 3>& SizeRatios() const { return m_afRatio; }
    // The part's origin divided by its size when the dialog opened.
    TemplateVec OriginRatio(int32_t nPart) const;

    // A slider's scroll request (CalcScrollPos codes): the value moved, the exact value follows
    // with the keep-proportions rules, then the change is applied. False when ignored (another
    // scroll request is being handled).
    bool Scroll(const CAdjustControl& control, int nCode, int32_t nThumb);
    // An edit's new text: its leading number becomes the exact value, the slider follows, the
    // change is applied. The edit is marked in progress meanwhile.
    void EditChanged(const CAdjustControl& control, std::string_view text);
    // The edit whose text is being read; 0 for none. The controls must not overwrite it.
    int EditInProgress() const { return m_nEditInProgress; }
    // The studio marked modified; with origin follows size and a part, the origin from the size.
    // Whether the origin controls are enabled.
    bool UpdateOriginControls();
    // The selected part's values written to the owner's templates and meshes, spread to its
    // group, the worn list following; the scene rendered. Nothing without a selected part.
    void Apply();

private:
    void SetSizeComponent(int nAxis, float fValue);
    void OriginFromSize();
    std::vector<int32_t> Group(const std::vector<TemplatePart>& parts,
                               const std::vector<TemplateLink>& links) const;

    CActor* m_pActor;
    int32_t m_nPart = -1;
    std::array<std::array<int32_t, 3>, 3> m_anSlider{};
    std::array<std::array<float, 3>, 3> m_afExact{};
    std::array<float, 3> m_afRatio{};
    std::vector<TemplateVec> m_originRatios;
    int m_nEditInProgress = 0;
    bool m_bScrolling = false;
};
