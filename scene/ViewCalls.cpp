/*
 * Paints shadowed labels over a frame and lets the view call one script routine. DrawLabelText
 * borrows the caller's draw state and puts its colours and background mode back before it returns.
 * BindShotAtRoutine has to run before FireShotAt, since the two share the remembered atom.
 */
#include "scene/ViewCalls.h"

#include "base/ports/ScriptPort.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"

namespace {

uint32_t g_nShotAtRoutine = 0;

}  // namespace

int DrawLabelText(CTexDrawState& dc, const CTexPixels& pixels, int32_t x, int32_t y,
                  std::string_view text, uint32_t crText, uint32_t crShadow, int64_t crBack,
                  const CViewRect* pRect) {
    if (!pixels.pBits || !dc.Font()) return 0;
    const bool bWasOpaque = dc.SetBkOpaque(false);
    const uint32_t crWasText = dc.SetTextColor(crText);
    // The setter hands back the previous colour, so setting 0 and putting the answer back reads
    // the colour without changing it.
    const uint32_t crWasBack = dc.SetBkColor(0);
    dc.SetBkColor(crWasBack);
    int nResult = 0;
    if (pRect) {
        // crBack is 64 bits wide so that -1 stays apart from the colour 0xFFFFFFFF, which arrives
        // as 4294967295.
        if (crBack != -1) {
            dc.SetBkColor(uint32_t(crBack));
            dc.SetBkOpaque(true);
        }
        // Centred by hand rather than laid out in the rectangle, which would clip the text.
        const CTexTextSize size = TexTextExtent(dc.Font(), text);
        // A 40-wide text between 10 and 110 starts at 40; a 140-wide one starts at -10 and
        // overhangs both sides alike.
        const int32_t nLeft = pRect->nLeft + (pRect->nRight - pRect->nLeft - size.nWidth) / 2;
        const int32_t nTop = pRect->nTop + (pRect->nBottom - pRect->nTop - size.nHeight) / 2;
        dc.SetTextColor(crShadow);
        dc.TextOut(pixels, nLeft, nTop, text);
        // An opaque second pass would paint its background over the shadow just drawn.
        dc.SetBkOpaque(false);
        dc.SetTextColor(crText);
        dc.TextOut(pixels, nLeft - 1, nTop - 1, text);
        nResult = size.nHeight;
    } else {
        dc.SetTextColor(crShadow);
        dc.TextOut(pixels, x + 1, y + 1, text);
        dc.SetTextColor(crText);
        dc.TextOut(pixels, x, y, text);
        nResult = 1;
    }
    dc.SetTextColor(crWasText);
    dc.SetBkColor(crWasBack);
    dc.SetBkOpaque(bWasOpaque);
    return nResult;
}

void BindShotAtRoutine() {
    const uint32_t nAtom = Symbols.Find("__ShotAt");
    // 0 is the mark FireShotAt tests, so a name that is no function counts as missing.
    g_nShotAtRoutine =
        nAtom && ScriptPort()->IsSource(kSourceFunction, nAtom, nullptr) ? nAtom : 0;
}

int FireShotAt(int32_t x, int32_t y, int32_t n, const CPoly& pointer) {
    if (!g_nShotAtRoutine) return 0;
    const CPoly args[4] = {CPoly::Int(x), CPoly::Int(y), CPoly::Int(n), pointer};
    CPoly result;
    return ScriptPort()->CallFunction(g_nShotAtRoutine, result, 4, args);
}

void EmptyRendererCallback() {}
