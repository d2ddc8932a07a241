#include "ui/windows/texpicker/TexPicker_ui.h"

#include <memory>

#include "app/Startup.h"
#include "base/image/Dib.h"
#include "base/image/DibTools_ui.h"
#include "platform/files/ResourcePack.h"
#include "ui/toolkit/controls/Rotator_ui.h"
#include "ui/toolkit/cursors/Cursors_ui.h"
#include "ui/windows/texpicker/TexPicker.h"

namespace {

constexpr const char* kDragCursor = "173";
constexpr const char* kKnobBitmap = "219";
constexpr const char* kKnobCells = "347";
constexpr int32_t kKnobCellCount = 5;
constexpr uint32_t kNoTextureString = 1085;

struct CPickerStart {
    bool m_bRegistered = false;
    std::string m_strNoTexture;
    uint32_t m_nCursor = 0;
    StyleDIB m_pKnob;
    StyleDIB m_pCells;
};
CPickerStart& Start() {
    static CPickerStart start;
    return start;
}

StyleDIB Bitmap(const char* pszName) {
    DIBHandle h = DIBTo16Resource(pszName);
    if (!h) return nullptr;
    return std::make_shared<const DIBHandle>(std::move(h));
}

}  // namespace

int RegisterTexPicker() {
    CPickerStart& start = Start();
    start.m_nCursor = LoadNamedCursorHandle(kDragCursor);
    RotatorInit();
    start.m_strNoTexture =
        platform::ResourceString(kNoTextureString).value_or("").substr(0, kTexPickerTextMax);
    start.m_pKnob = Bitmap(kKnobBitmap);
    start.m_pCells = Bitmap(kKnobCells);
    start.m_bRegistered = true;
    return 1;
}

int UnregisterTexPicker() {
    CPickerStart& start = Start();
    if (start.m_bRegistered) RotatorExit();
    start = CPickerStart{};
    return 1;
}

bool TexPickerRegistered() { return Start().m_bRegistered; }
const std::string& TexPickerNoTextureText() { return Start().m_strNoTexture; }
uint32_t TexPickerDragCursor() { return Start().m_nCursor; }

CTexPickerKnob TexPickerKnob(int32_t n) {
    const CPickerStart& start = Start();
    CTexPickerKnob knob;
    if (n <= 0) {
        knob.m_pDIB = start.m_pKnob;
        if (knob.m_pDIB) {
            knob.m_nWidth = DIBWidth(knob.m_pDIB->Lock());
            knob.m_nHeight = DIBHeight(knob.m_pDIB->Lock());
        }
        return knob;
    }
    knob.m_pDIB = start.m_pCells;
    if (!knob.m_pDIB) return knob;
    knob.m_nWidth = DIBWidth(knob.m_pDIB->Lock()) / kKnobCellCount;
    knob.m_nHeight = DIBHeight(knob.m_pDIB->Lock());
    knob.m_xSrc = (std::min(n, kKnobCellCount) - 1) * knob.m_nWidth;
    return knob;
}

namespace {

// The start-up runs the picker's start where it starts the room dialogs.
[[maybe_unused]] const bool g_bStart =
    (SetTexPickerModule([] { return RegisterTexPicker(); }, [] { UnregisterTexPicker(); }), true);

}  // namespace
