#include "script/sysfuncs/graphics/GDDrawSysfuncs.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "base/ports/ScenePort.h"
#include "platform/process/HandleTable.h"
#include "platform/text/Text1252.h"
#include "platform/image/TextRenderer.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/graphics/GDCall.h"
#include "script/sysfuncs/shell/UIFuncOnMain.h"

namespace {

constexpr const char* kSource = "GD_Call";
constexpr size_t kReportRoom = 32000;

// A texture device context: the drawing state and the slot it draws into. Calls on one
// context from several script threads take turns.
struct CTexDC {
    int32_t nSlot = -1;
    std::mutex mutex;
    CTexDrawState state;
};

// The texture device contexts alive, by handle, with the slot each was made for. Made and
// deleted on the main thread for any script thread; the count is read anywhere.
std::mutex g_dcMutex;
std::map<uint32_t, int32_t> g_texDCs;

// The problem dialog, the debug log, then the script exception: the handler goes no further.
[[noreturn]] void GD_ReportError(const char* pszText, int nLine) {
    std::string buffer(kReportRoom, '\0');
    BufPrintFN(buffer.data(), buffer.size(), "GD API Error: %s", pszText);
    ShowProblemDlg(buffer.c_str());
    DebugLogText(pszText);
    RaiseScriptException(kSource, nLine);
}

bool IsPointer(const CPoly& value) { return value.m_nTag == kPolyPointer; }

// The context a live HDC names; null for anything else, a forged or deleted handle included.
std::shared_ptr<CTexDC> DCOf(const CPoly& value) {
    if (!IsPointer(value) || value.PtrClass() != GDAtomHDC() || GDAtomHDC() == 0) return nullptr;
    return platform::HandleTable().Get<CTexDC>(value.PtrValue(), GDAtomHDC());
}

// The context of a live HDC, else the function's failure.
std::shared_ptr<CTexDC> DCOrReport(const CPoly& value, const char* pszText, int nLine) {
    std::shared_ptr<CTexDC> pDC = DCOf(value);
    if (!pDC) GD_ReportError(pszText, nLine);
    return pDC;
}

// The slot's pixels as they are now; none when the slot went away or changed its format.
CTexPixels PixelsOf(int32_t nSlot) {
    CTexSlot slot;
    if (!ScenePort()->TexSlot(nSlot, slot) || !slot.m_bUsed || !slot.m_pPixels) return {};
    return {slot.m_pPixels, slot.m_nStride, slot.m_nWidth,
            slot.m_nHeight, slot.m_header.biBitCount, slot.m_header.biHeight > 0};
}

// Coordinates and sizes that are no number count as 0, without a report.
int32_t NumberOr(CPoly& value, int32_t nDefault) {
    return (value.m_nTag & kPolyNumber) ? value.AsInt() : nDefault;
}

// A COLOR's RGB, or the palette-index reference of an INT; false for any other type.
bool ColorRef(const CPoly& value, uint32_t& cr) {
    if (value.m_nTag == kPolyColor) {
        cr = value.ColorValue() & 0xFFFFFF;
        return true;
    }
    if (value.m_nTag == kPolyInt) {
        cr = kPaletteIndexRef | (uint32_t(value.IntValue()) & 0xFFFF);
        return true;
    }
    return false;
}

// The HGDIOBJ value of an object: its own handle while that is live, else a new one, so that
// selecting back and forth does not use up the handle table.
CPoly ObjectValue(const std::shared_ptr<CGdiObject>& pObject) {
    static std::mutex mutex;
    if (!pObject) return CPoly::Pointer(0, 0);
    std::lock_guard lock(mutex);
    uint32_t nAtom = GDAtomHGDIOBJ();
    if (pObject->nHandle &&
        platform::HandleTable().Get<CGdiObject>(pObject->nHandle, nAtom) == pObject)
        return CPoly::Pointer(pObject->nHandle, nAtom);
    CPoly value = NewPointer(nAtom, pObject);
    pObject->nHandle = value.m_nTag == kPolyPointer ? value.PtrValue() : 0;
    return value;
}

// ---- textures ----

// The texture manager and the pixels belong to the main thread, which draws from them: the
// functions that read or write them do that part there, while the calling script thread waits.
// Arguments are read and failures reported on the script's own thread, and no lock is held
// across the wait. Nothing is done when the program is ending and the main thread is gone.

CPoly GD_SysTexCreateDC(RuntimeThread&, CPoly* pArgs, uint32_t) {
    enum class EFailure { kNone, kSpec, kSection };
    int32_t nSlot = -1;
    EFailure failure = EFailure::kNone;
    const bool bRan = UIFuncRunOnMain([&] {
        nSlot = GD_TexSpecToIndex(pArgs[0]);
        if (nSlot < 0) {
            failure = EFailure::kSpec;
            return;
        }
        CTexPixels pixels = PixelsOf(nSlot);
        // Only 16-bit 5-6-5 and 8-bit palette pixels can be drawn into.
        if (!ScenePort()->EnsureDibSection(nSlot) || (pixels.nBits != 16 && pixels.nBits != 8))
            failure = EFailure::kSection;
    });
    if (!bRan) return CPoly::Nil();
    if (failure == EFailure::kSpec) GD_ReportError("Bad texture spec\n", __LINE__);
    if (failure == EFailure::kSection) GD_ReportError("Bad section\n", __LINE__);
    auto pDC = std::make_shared<CTexDC>();
    pDC->nSlot = nSlot;
    std::lock_guard lock(g_dcMutex);
    CPoly dc = NewPointer(GDAtomHDC(), pDC);
    if (dc.m_nTag == kPolyPointer) g_texDCs[dc.PtrValue()] = nSlot;
    return dc;
}

// The table changes on the main thread too, in turn with the drawing there.
CPoly GD_SysTexDeleteDC(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (!IsPointer(pArgs[0])) {
        SysfuncPtrClassError(GD_SysTexDeleteDC, pArgs[0], GDAtomHDC());
        return CPoly::Nil();
    }
    bool bFound = false;
    if (!UIFuncRunOnMain([&] {
            std::lock_guard lock(g_dcMutex);
            auto it = pArgs[0].PtrClass() == GDAtomHDC() ? g_texDCs.find(pArgs[0].PtrValue())
                                                         : g_texDCs.end();
            if (it == g_texDCs.end()) return;
            g_texDCs.erase(it);
            platform::HandleTable().Free(pArgs[0].PtrValue());
            bFound = true;
        }))
        return CPoly::Nil();
    if (!bFound) GD_ReportError("GD_SysDeleteTexDC failed\n", __LINE__);
    return CPoly::Nil();
}

CPoly GD_SysGdiFlush(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Bool(1); }

CPoly GD_SysTexFind(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyString) return CPoly::Int(-1);
    return CPoly::Int(ScenePort()->FindTex(pArgs[0].AsText()));
}

// What a copy of a texture would be is not settled: no copy is made.
CPoly GD_SysTexCopy(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(-1); }

// The slot a texture spec names, else the failure with that text.
CTexSlot SlotOrReport(CPoly& spec, const char* pszText, int nLine) {
    CTexSlot slot;
    bool bFound = false;
    if (!UIFuncRunOnMain([&] {
            const int32_t nSlot = GD_TexSpecToIndex(spec);
            bFound = nSlot >= 0 && ScenePort()->TexSlot(nSlot, slot);
        }))
        return {};
    if (!bFound) GD_ReportError(pszText, nLine);
    return slot;
}

CPoly GD_SysGetTexWidth(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return CPoly::Int(SlotOrReport(pArgs[0], "Bad texture spec\n", __LINE__).m_nWidth);
}

// Its text has no line break.
CPoly GD_SysGetTexHeight(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return CPoly::Int(SlotOrReport(pArgs[0], "Bad texture spec", __LINE__).m_nHeight);
}

CPoly GD_SysTexFill(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyInt) return CPoly::Bool(0);
    int32_t nSlot = pArgs[0].IntValue();
    uint8_t nIndex = uint8_t(pArgs[1].AsInt());
    CTexSlot slot;
    if (nSlot < 0 || nSlot >= ScenePort()->TexSlotCount() || !ScenePort()->TexSlot(nSlot, slot) ||
        !slot.m_bUsed || !slot.m_pPixels || slot.m_nStride <= 0 || slot.m_nHeight <= 0)
        return CPoly::Bool(0);
    std::fill_n(slot.m_pPixels, size_t(slot.m_nStride) * size_t(slot.m_nHeight), nIndex);
    return CPoly::Bool(1);
}

// ---- drawing state ----

CPoly GD_SysTextOut(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CTexDC> pDC = DCOf(pArgs[0]);
    if (!pDC) return CPoly::Nil();
    int32_t x = NumberOr(pArgs[1], 0), y = NumberOr(pArgs[2], 0);
    CStringSpan text = pArgs[3].AsStringSpan();
    std::string strText(text.m_pChars, text.m_nLength);
    UIFuncRunOnMain([&] {
        std::lock_guard lock(pDC->mutex);
        pDC->state.TextOut(PixelsOf(pDC->nSlot), x, y, strText);
    });
    return CPoly::Nil();
}

template <uint32_t (CTexDrawState::*Set)(uint32_t)>
CPoly SetColor(CPoly* pArgs, const char* pszBadDC, const char* pszBadColor, int nLine) {
    std::shared_ptr<CTexDC> pDC = DCOrReport(pArgs[0], pszBadDC, nLine);
    uint32_t cr = 0;
    if (!ColorRef(pArgs[1], cr)) GD_ReportError(pszBadColor, nLine);
    std::lock_guard lock(pDC->mutex);
    return CPoly::Color((pDC->state.*Set)(cr));
}

CPoly GD_SysSetTextColor(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return SetColor<&CTexDrawState::SetTextColor>(pArgs, "GD_SysSetTextColor: bad dc\n",
                                                  "GD_SysSetTextColor: bad color\n", __LINE__);
}

CPoly GD_SysSetBkColor(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return SetColor<&CTexDrawState::SetBkColor>(pArgs, "GD_SysSetBkColor: bad dc\n",
                                                "GD_SysSetBkColor: bad color\n", __LINE__);
}

CPoly GD_SysSetBkMode(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CTexDC> pDC = DCOf(pArgs[0]);
    if (!pDC || pArgs[1].m_nTag != kPolyBool) GD_ReportError("GD_SysSetBkMode: bad dc\n", __LINE__);
    std::lock_guard lock(pDC->mutex);
    return CPoly::Bool(pDC->state.SetBkOpaque(pArgs[1].Word() != 0) ? 1 : 0);
}

// The escapement turns the text; the orientation follows it, as in the platform's compatible
// mode. Character set, precisions, quality and pitch mean nothing to the renderer and are not
// read.
CPoly GD_SysCreateFont(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyInt || pArgs[1].m_nTag != kPolyString)
        GD_ReportError("GD_SysCreateFont: bad arg\n", __LINE__);
    auto boolArg = [&](int i) { return pArgs[i].m_nTag == kPolyBool && pArgs[i].Word() != 0; };
    platform::CFontRequest request;
    // Points at the display's resolution, rounded as a multiply-divide; negative: the
    // character height.
    int64_t nScaled = int64_t(pArgs[0].IntValue()) * platform::DisplayDpiY();
    int64_t nPixels = (nScaled + (nScaled < 0 ? -36 : 36)) / 72;
    request.nHeight = -int32_t(std::clamp<int64_t>(nPixels, -1000000, 1000000));
    request.strFace = platform::AnsiToUtf8(pArgs[1].AsText());
    request.nWidth = NumberOr(pArgs[2], 0);
    request.nWeight = NumberOr(pArgs[5], 0);
    request.bItalic = boolArg(6);
    request.bUnderline = boolArg(7);
    request.bStrikeOut = boolArg(8);
    std::shared_ptr<CGdiObject> pFont = CreateTexFont(request, NumberOr(pArgs[3], 0));
    if (!pFont) GD_ReportError("GD_SysCreateFont: create failed\n", __LINE__);
    return ObjectValue(std::move(pFont));
}

CPoly GD_SysCreatePen(RuntimeThread&, CPoly* pArgs, uint32_t) {
    int32_t nStyle = pArgs[0].m_nTag == kPolyInt ? pArgs[0].IntValue() : PS_SOLID;
    int32_t nWidth = NumberOr(pArgs[1], 1);
    uint32_t cr = 0;
    if (!ColorRef(pArgs[2], cr)) GD_ReportError("GD_SysCreatePen: bad col\n", __LINE__);
    std::shared_ptr<CGdiObject> pPen = CreateTexPen(nStyle, nWidth, cr);
    if (!pPen) GD_ReportError("GD_SysCreatePen: create failed\n", __LINE__);
    return ObjectValue(std::move(pPen));
}

CPoly GD_SysCreateSolidBrush(RuntimeThread&, CPoly* pArgs, uint32_t) {
    uint32_t cr = 0;
    if (!ColorRef(pArgs[0], cr)) GD_ReportError("GD_SysCreateSolidBrush: bad col\n", __LINE__);
    return ObjectValue(CreateTexBrush(cr));
}

CPoly GD_SysSelectObject(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CTexDC> pDC = DCOf(pArgs[0]);
    std::shared_ptr<CGdiObject> pObject = GDObjectOf(pArgs[1]);
    if (!pDC || !pObject) GD_ReportError("GD_SysSelectObject: bad dc\n", __LINE__);
    std::shared_ptr<CGdiObject> pOld;
    {
        std::lock_guard lock(pDC->mutex);
        pOld = pDC->state.Select(std::move(pObject));
    }
    return ObjectValue(pOld);
}

// A context that still holds the object keeps it alive; stock objects stay.
CPoly GD_SysDeleteObject(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CGdiObject> pObject = GDObjectOf(pArgs[0]);
    if (!pObject) GD_ReportError("GD_SysDeleteObject: bad obj\n", __LINE__);
    if (pObject->bStock) RaiseScriptException(kSource, __LINE__);
    platform::HandleTable().Free(pArgs[0].PtrValue());
    return CPoly::Nil();
}

CPoly GD_SysMoveTo(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CTexDC> pDC = DCOrReport(pArgs[0], "GD_SysMoveTo: bad dc\n", __LINE__);
    int32_t x = NumberOr(pArgs[1], 0), y = NumberOr(pArgs[2], 0);
    std::lock_guard lock(pDC->mutex);
    pDC->state.MoveTo(x, y);
    return CPoly::Nil();
}

CPoly GD_SysLineTo(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CTexDC> pDC = DCOrReport(pArgs[0], "GD_SysLineTo: bad dc\n", __LINE__);
    int32_t x = NumberOr(pArgs[1], 0), y = NumberOr(pArgs[2], 0);
    UIFuncRunOnMain([&] {
        std::lock_guard lock(pDC->mutex);
        pDC->state.LineTo(PixelsOf(pDC->nSlot), x, y);
    });
    return CPoly::Nil();
}

CPoly GD_SysRectangle(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CTexDC> pDC = DCOrReport(pArgs[0], "GD_SysRectangle: bad dc\n", __LINE__);
    int32_t l = NumberOr(pArgs[1], 0), t = NumberOr(pArgs[2], 0);
    int32_t r = NumberOr(pArgs[3], 0), b = NumberOr(pArgs[4], 0);
    UIFuncRunOnMain([&] {
        std::lock_guard lock(pDC->mutex);
        pDC->state.Rectangle(PixelsOf(pDC->nSlot), l, t, r, b);
    });
    return CPoly::Nil();
}

// ---- records ----

constexpr uint32_t P = kPolyPointer;
constexpr uint32_t S = kPolyString;
constexpr uint32_t I = kPolyInt;
constexpr uint32_t B = kPolyBool;
constexpr uint32_t C = kPolyColor | kPolyInt;

}  // namespace

int32_t GD_TexSpecToIndex(CPoly& spec) {
    if (spec.m_nTag == kPolyString) return ScenePort()->FindTex(spec.AsText());
    if (!(spec.m_nTag & kPolyNumber)) return -1;
    int32_t nSlot = spec.AsInt();
    CTexSlot slot;
    if (nSlot < 0 || nSlot >= ScenePort()->TexSlotCount() || !ScenePort()->TexSlot(nSlot, slot) ||
        !slot.m_bUsed)
        return -1;
    return nSlot;
}

std::shared_ptr<CGdiObject> GDObjectOf(const CPoly& value) {
    if (!IsPointer(value) || value.PtrClass() != GDAtomHGDIOBJ() || GDAtomHGDIOBJ() == 0)
        return nullptr;
    return platform::HandleTable().Get<CGdiObject>(value.PtrValue(), GDAtomHGDIOBJ());
}

size_t GDTexDCCount() {
    std::lock_guard lock(g_dcMutex);
    return g_texDCs.size();
}

std::span<SysfuncRecord> GDDrawSysfuncTable() {
    static SysfuncRecord table[] = {
        SysfuncMake({.name = "TexCreateDC",
                     .handler = GD_SysTexCreateDC,
                     .args = {0},
                     .result = kPolyPointer,
                     .help = "(sTexName | nTexIdx)\nCreates a device context for the texture"}),
        SysfuncMake({.name = "TexDeleteDC",
                     .handler = GD_SysTexDeleteDC,
                     .args = {P},
                     .result = kPolyNil,
                     .help = "(hdc)\nDeletes texture DC"}),
        SysfuncMake({.name = "GdiFlush",
                     .handler = GD_SysGdiFlush,
                     .result = kPolyBool,
                     .help = "()\nsee the Win SDK func"}),
        SysfuncMake({.name = "TexFind",
                     .handler = OnMainThread<GD_SysTexFind>,
                     .args = {S},
                     .result = kPolyInt,
                     .help = "(name) returns idx of tex if loaded, else -1"}),
        SysfuncMake({.name = "TexCopy",
                     .handler = OnMainThread<GD_SysTexCopy>,
                     .args = {I},
                     .result = kPolyInt,
                     .help = "(nIdx), creates a copy, returns idx"}),
        SysfuncMake({.name = "TextOut",
                     .handler = GD_SysTextOut,
                     .args = {P, I, I, S},
                     .result = kPolyNil,
                     .help = "(hdc, x, y, string)\nsee the Win SDK func"}),
        SysfuncMake({.name = "SetTextColor",
                     .handler = GD_SysSetTextColor,
                     .args = {P, C},
                     .result = kPolyColor,
                     .help = "(hdc, color)\nsee the Win SDK func"}),
        SysfuncMake({.name = "SetBkColor",
                     .handler = GD_SysSetBkColor,
                     .args = {P, C},
                     .result = kPolyColor,
                     .help = "(hdc, color)\nsee the Win SDK func"}),
        SysfuncMake({.name = "SetBkMode",
                     .handler = GD_SysSetBkMode,
                     .args = {P, B},
                     .result = kPolyBool,
                     .help = "(fMode)\nTRUE == OPAQUE"}),
        // A record holds the masks of the first ten arguments.
        SysfuncMake({.name = "CreateFont",
                     .handler = GD_SysCreateFont,
                     .args = {I, S, I, I, I, I, B, B, B, I},
                     .result = kPolyPointer,
                     .min = 2,
                     .max = 14,
                     .help = "(nH, face, nW, nEsc, nOrient, nWgt,\nit, undrl, strk,\ncharset, "
                             "outprec, clipprec, "
                             "qua, fam)\nsee the Win SDK func"}),
        SysfuncMake({.name = "GetTexWidth",
                     .handler = GD_SysGetTexWidth,
                     .args = {0},
                     .result = kPolyInt,
                     .help = "( name | idx)\n returns texture width"}),
        SysfuncMake({.name = "GetTexHeight",
                     .handler = GD_SysGetTexHeight,
                     .args = {0},
                     .result = kPolyInt,
                     .help = "( name | idx)\n returns texture height"}),
        SysfuncMake({.name = "SelectObject",
                     .handler = GD_SysSelectObject,
                     .args = {P, P},
                     .result = kPolyPointer,
                     .help = "(hdc, ptr)\nsee the Win SDK func"}),
        SysfuncMake({.name = "DeleteObject",
                     .handler = GD_SysDeleteObject,
                     .args = {P},
                     .result = kPolyNil,
                     .help = "(ptr)\nsee the Win SDK func"}),
        SysfuncMake({.name = "CreatePen",
                     .handler = GD_SysCreatePen,
                     .args = {I, I, C},
                     .result = kPolyPointer,
                     .help = "(nPenStyle PS_xxx, nWidth, color)\nsee the Win SDK func"}),
        SysfuncMake({.name = "CreateSolidBrush",
                     .handler = GD_SysCreateSolidBrush,
                     .args = {C},
                     .result = kPolyPointer,
                     .help = "(color)\nsee the Win SDK func"}),
        SysfuncMake({.name = "MoveTo",
                     .handler = GD_SysMoveTo,
                     .args = {P, I, I},
                     .result = kPolyNil,
                     .help = "(hdc, x, y)\nsee the Win SDK func"}),
        SysfuncMake({.name = "LineTo",
                     .handler = GD_SysLineTo,
                     .args = {P, I, I},
                     .result = kPolyNil,
                     .help = "(hdc, x, y)\nsee the Win SDK func"}),
        SysfuncMake({.name = "Rectangle",
                     .handler = GD_SysRectangle,
                     .args = {P, I, I, I, I},
                     .result = kPolyNil,
                     .help = "(hdc, nLeft, nTop, nRight, nBottom)\nsee the Win SDK func"}),
        SysfuncMake(
            {.name = "TexFill",
             .handler = OnMainThread<GD_SysTexFill>,
             .args = {I, I},
             .result = kPolyBool,
             .help =
                 "(nTexIdx, nPalIdx)\n fills texture with given palette index\nreturns success"}),
    };
    return table;
}
