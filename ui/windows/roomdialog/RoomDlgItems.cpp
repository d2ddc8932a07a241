/*
 * Turns item descriptions into working dialog items and carries their input back to scripts.
 * MakeRoomDlgItem picks the class, Attach lays out entries, loads a texture or makes the child
 * control, and Paint hands drawn items to the installed drawer or stretches a texture into the
 * picture. Mouse and control events then end in one of three shared paths: CallRoomDlgRoutine runs
 * a script routine, StoreRoomDlgValue writes a script variable on the thread that owns it, and
 * EndRoomDlgRun sets the result and ends the run. The drawer and the control maker are shared by
 * all dialogs and have to be installed before items are attached, since layout and control
 * creation use them there.
 */
#include "ui/windows/roomdialog/RoomDlgItems.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "base/errors/LogFile.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimMachine.h"
#include "spaces/vhcall/VhDialogs.h"
#include "ui/windows/roomdialog/KnobSlider.h"

namespace {

// Not owned: the installer keeps the drawer alive while it is set, and gets the previous one back
// from SetRoomDlgDrawer to restore it.
IRoomDlgDrawer* g_pDrawer = nullptr;

// A function-local static is built on first use, so a maker can be installed even from another
// file's static initialisation.
RoomDlgControlMaker& ControlMaker() {
    static RoomDlgControlMaker fnMaker;
    return fnMaker;
}

// Selection entries start this far below the item's top and are this much apart; their text
// goes between these insets.
constexpr int32_t kSelTop = 7;
constexpr int32_t kSelGap = 7;
constexpr int32_t kSelLeft = 30;
constexpr int32_t kSelRight = 5;
// The combo and list boxes' "selection changed" notification.
constexpr intptr_t kSelChange = 1;
// The text input's codes: next item, a filtered key, previous item.
constexpr intptr_t kGetNext = 1;
constexpr intptr_t kGetFiltered = 2;
constexpr intptr_t kGetPrevious = 3;

CRoomDlgValue Kept(const CPoly& value) { return VhKeepValue(value); }

CPoly DialogPointer(const CRoomDialog& dialog) {
    return CPoly::Pointer(dialog.ScriptHandle(), kAtomRoomdialog);
}

CPoly OwnerValue(const CRoomDialog& dialog) {
    return dialog.Owner() ? *dialog.Owner() : CPoly::Nil();
}

// The text is captured by value because a posted store runs the maker later, after the caller's
// string is gone. The script string itself is made only then, on the thread handed in.
RoomDlgValueMaker StringMaker(std::string strText) {
    return [strText = std::move(strText)](RuntimeThread& thread) {
        return sim::NewStringCopy(thread, strText.data(), uint32_t(strText.size()));
    };
}

// Meant for values that need no allocation on the owning thread; the callers pass integers and
// booleans.
RoomDlgValueMaker ImmediateMaker(CPoly value) {
    return [value](RuntimeThread&) { return value; };
}

// A routine's answer other than NIL ends the run with it.
void EndUnlessNil(CRoomDialog& dialog, const std::optional<CPoly>& result) {
    // An empty optional, from a missing routine or a failed call, leaves the dialog running just
    // as NIL does.
    if (result && !result->IsNil()) EndRoomDlgRun(dialog, Kept(*result));
}

}  // namespace

IRoomDlgDrawer* RoomDlgDrawer() { return g_pDrawer; }
IRoomDlgDrawer* SetRoomDlgDrawer(IRoomDlgDrawer* pDrawer) {
    return std::exchange(g_pDrawer, pDrawer);
}

RoomDlgControlMaker SetRoomDlgControlMaker(RoomDlgControlMaker fnMaker) {
    return std::exchange(ControlMaker(), std::move(fnMaker));
}

// With entries {"a", "b", "b"}, "b" gives 1, the first match, an empty text gives 0, and "c" gives
// -1: a text that matches nothing selects nothing instead of falling back to the first entry.
int32_t RoomDlgInitialEntry(const std::vector<std::string>& entries, const std::string& strInit) {
    if (entries.empty()) return -1;
    if (strInit.empty()) return 0;
    auto it = std::find(entries.begin(), entries.end(), strInit);
    return it == entries.end() ? -1 : int32_t(it - entries.begin());
}

// Routine 0 stands for "none", so handlers can call this without checking first. An empty answer
// covers a missing routine, a refused call and an exception alike; callers cannot tell them apart.
std::optional<CPoly> CallRoomDlgRoutine(uint32_t nRoutine, std::vector<CPoly> args) {
    if (!nRoutine) return std::nullopt;
    RuntimeThread& thread = CurrentRuntimeThread();
    // The arguments stay rooted while the routine runs and collects.
    std::vector<std::unique_ptr<CPolyRoot>> roots;
    for (const CPoly& arg : args) roots.push_back(std::make_unique<CPolyRoot>(thread, arg));
    CPolyRoot result(thread, CPoly::Nil());
    try {
        if (!SimCallFunction(nRoutine, result.Value(), uint32_t(args.size()), args.data(), thread))
            return std::nullopt;
    } catch (...) {
        // Exceptions stop here, so a script error does not unwind through the event handler that
        // made the call.
        DebugLogText("C RDI call\n");
        return std::nullopt;
    }
    // The root for the result ends with this function. A caller that holds the value any longer
    // has to keep it itself, as EndUnlessNil does through Kept.
    return result.Value();
}

// The result goes into the record before the run is ended, so it is in place for whoever goes on
// after the end. Without a record the value is dropped and the run still ends.
void EndRoomDlgRun(CRoomDialog& dialog, CRoomDlgValue value) {
    if (dialog.Record()) dialog.Record()->SetResult(std::move(value));
    dialog.EndRun();
}

bool StoreRoomDlgValue(CRoomDialog& dialog, const CRoomDlgValue& ref, uint32_t nThread,
                       RoomDlgValueMaker fnMake) {
    // A missing reference counts as NIL, so it fails the tag check below and takes the same type
    // error path as a wrong value.
    CPoly refValue = ref ? *ref : CPoly::Nil();
    if (refValue.Tag() != kPolyPointer || refValue.PtrClass() != kAtomRef) {
        // The runtime reports it; its abort ends nothing but the store.
        try {
            if (refValue.Tag() != kPolyPointer)
                refValue.TypeError(kPolyPointer);
            else
                refValue.PtrClassError(kAtomRef);
        } catch (...) {}
        return false;
    }
    RuntimeThread& main = CurrentRuntimeThread();
    // The reference is only meaningful on the thread that owns the variable, hence the comparison
    // of serials before the slot is looked up.
    if (nThread == main.m_nSerial) {
        CPoly* pSlot = RefSlot(main, refValue);
        if (!pSlot) {
            DebugLogText("RoomDlg store dropped: reference refused\n");
            return false;
        }
        *pSlot = fnMake(main);
        return true;
    }
    // Another thread's variable is written on that thread while it waits in this dialog's run.
    const std::shared_ptr<CRoomDlgEvent>& pEvent = dialog.RunEvent();
    // Posting needs a run event, the variable's own thread as its waiter, and an event that
    // accepts the work. The checks short-circuit in that order, so fnMake is moved away only when
    // a post is really tried.
    const bool bPosted =
        pEvent && pEvent->Waiter() == nThread &&
        pEvent->Post([refValue, fnMake = std::move(fnMake)](RuntimeThread& thread) {
            // The slot is looked up and the value built inside the posted function, so both happen
            // on the owning thread and not on this one.
            CPoly* pSlot = RefSlot(thread, refValue);
            if (!pSlot) {
                DebugLogText("RoomDlg store dropped: reference refused\n");
                return;
            }
            *pSlot = fnMake(thread);
        });
    if (!bPosted) DebugLogText("RoomDlg store dropped: its thread waits in no run of the dialog\n");
    // True for a post means only that it was accepted: if the owning thread refuses the reference
    // later, the trace line is the only sign.
    return bPosted;
}

// Kinds that share a class are told apart again in its constructor, which derives m_nKind from the
// same description. A kind outside the enumeration gives null, so the caller has to check.
std::unique_ptr<CRoomDlgItem> MakeRoomDlgItem(const CRoomDlgItemDesc& desc) {
    switch (desc.m_kind) {
        case ERoomDlgItem::Text:
            return std::make_unique<CTextItem>(desc);
        case ERoomDlgItem::Sel:
        case ERoomDlgItem::ValSel:
        case ERoomDlgItem::ExecSel:
            return std::make_unique<CSelItem>(desc);
        case ERoomDlgItem::HotSpot:
            return std::make_unique<CHotSpotItem>(desc);
        case ERoomDlgItem::Figure:
            return std::make_unique<CFigureItem>(desc);
        case ERoomDlgItem::Picture:
            return std::make_unique<CDlgPictureItem>(desc);
        case ERoomDlgItem::ExitButton:
        case ERoomDlgItem::ExecButton:
            return std::make_unique<CButtonItem>(desc);
        case ERoomDlgItem::CheckBox:
            return std::make_unique<CCheckBoxItem>(desc);
        case ERoomDlgItem::ComboBox:
            return std::make_unique<CComboBoxItem>(desc);
        case ERoomDlgItem::ListBox:
            return std::make_unique<CListBoxItem>(desc);
        case ERoomDlgItem::ExitGet:
        case ERoomDlgItem::GetToVar:
        case ERoomDlgItem::GetToVarFilter:
            return std::make_unique<CGetItem>(desc);
        case ERoomDlgItem::HTOutput:
            return std::make_unique<CHTOutputItem>(desc);
        case ERoomDlgItem::RichEdit:
            return std::make_unique<CRichEditItem>(desc);
        case ERoomDlgItem::Slider:
            return std::make_unique<CSliderItem>(desc);
    }
    return nullptr;
}

// ---- texts ----

CTextItem::CTextItem(const CRoomDlgItemDesc& desc)
    : CRoomDlgItem({desc.m_rect[0], desc.m_rect[1], 0, 0}),
      m_strText(desc.m_strText),
      m_nColor(desc.m_nColor),
      m_nColorBk(desc.m_nColorBk),
      m_nFont(desc.m_nFont) {}

// The constructor leaves right and bottom at 0, so Contains finds no point at non-negative
// coordinates and the text takes no clicks; the drawer gets only its left and top from the
// rectangle.
int CTextItem::Paint(const CRoomDlgPicture& picture) {
    if (g_pDrawer) g_pDrawer->PaintText(picture, *this);
    return 1;
}

// The text is replaced without a look at what the request carries, so an empty one blanks the
// item. The 1 asks for a redraw.
int CTextItem::Change(const CRoomDlgRequest& request) {
    m_strText = request.m_strText;
    return 1;
}

// ---- selection lists ----

CSelItem::CSelItem(const CRoomDlgItemDesc& desc)
    : CRoomDlgItem(desc.m_rect),
      m_nKind(desc.m_kind == ERoomDlgItem::Sel       ? 1
              : desc.m_kind == ERoomDlgItem::ExecSel ? 4
              : desc.m_bFlag                         ? 3
                                                     : 2),
      m_nStyle(desc.m_nStyle),
      m_ref(desc.m_ref),
      m_nThread(desc.m_nThread),
      m_nRoutine(desc.m_nRoutine) {
    // The bands stay 0 to 0 until Attach measures the texts.
    for (const std::string& strText : desc.m_entries) m_entries.push_back({0, 0, strText});
}

// Stacks the entries into bands, each holding its text height plus the gap. With the item's top at
// 100 and texts 16 and 32 high, the first band is 107 to 130 and the second 130 to 169. Nothing is
// clipped to the item's bottom; EntryAt checks the rectangle separately.
int CSelItem::Attach(CRoomDialog& dialog) {
    CRoomDlgItem::Attach(dialog);
    // Must agree with EntryBand, or texts would be measured at one width and drawn at another: an
    // item from 0 to 200 gives 165 here and a band from 30 to 195 there.
    const int32_t nWidth = (m_rect[2] - kSelRight) - (m_rect[0] + kSelLeft);
    int32_t y = m_rect[1] + kSelTop;
    for (CEntry& entry : m_entries) {
        const int32_t nHeight =
            g_pDrawer ? g_pDrawer->TextHeight(kRoomDlgEntryFont, entry.m_strText, nWidth) : 0;
        entry.m_nTop = y;
        entry.m_nBottom = y + nHeight + kSelGap;
        y = entry.m_nBottom;
    }
    return 1;
}

int CSelItem::Paint(const CRoomDlgPicture& picture) {
    if (g_pDrawer) g_pDrawer->PaintSel(picture, *this, false, {});
    return 1;
}

// Both band ends count as inside, so the shared border of two entries, 130 in the example at
// Attach, goes to the upper one. The strip above the first entry and any space below the last give
// -1. The insets play no part: a click on the bullet's side hits the entry too.
int32_t CSelItem::EntryAt(int32_t x, int32_t y) const {
    if (!Contains(x, y)) return -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].m_nTop <= y && y <= m_entries[i].m_nBottom) return int32_t(i);
    return -1;
}

// An index out of range, -1 included, throws from at(), so callers filter first as OnMouseMove
// does.
std::array<int32_t, 4> CSelItem::EntryBand(int32_t nEntry) const {
    const CEntry& entry = m_entries.at(size_t(nEntry));
    return {m_rect[0] + kSelLeft, entry.m_nTop, m_rect[2] - kSelRight, entry.m_nBottom};
}

// Repaints only the entry that loses the highlight and the one that gains it. Moving from entry 0
// to entry 2 paints both; moving from 0 to no entry paints just 0.
void CSelItem::OnMouseMove(uint32_t, int32_t x, int32_t y) {
    const int32_t nUnder = EntryAt(x, y);
    if (nUnder == m_nHighlight) return;
    // The highlight is recorded before the checks that may stop the drawing, so the next full
    // paint still works from the current state.
    const int32_t nPrevious = std::exchange(m_nHighlight, nUnder);
    if (!m_pDialog || !g_pDrawer) return;
    std::vector<int32_t> changed;
    for (int32_t n : {nPrevious, nUnder})
        if (n >= 0) changed.push_back(n);
    const CRoomDlgPicture picture = m_pDialog->Picture();
    // A stale picture gets no partial drawing; the highlight stays in the item for the paint that
    // renews the picture.
    if (picture.m_pBits && !m_pDialog->Stale()) {
        g_pDrawer->PaintSel(picture, *this, true, changed);
        if (IRoomDlgWindow* pWindow = m_pDialog->Window()) pWindow->Redraw(false);
    }
}

void CSelItem::OnButtonDown(uint32_t, int32_t x, int32_t y) {
    if (!m_pDialog) return;
    CRoomDialog& dialog = *m_pDialog;
    // A point inside the item but on no entry gives -1, which is returned, stored or passed on
    // like an index, so scripts have to expect it.
    const CPoly entry = CPoly::Int(EntryAt(x, y));
    switch (m_nKind) {
        case 1:
            EndRoomDlgRun(dialog, Kept(entry));
            break;
        case 2:
        case 3:
            StoreRoomDlgValue(dialog, m_ref, m_nThread, ImmediateMaker(entry));
            // The result stays as it was.
            if (m_nKind == 3) dialog.EndRun();
            break;
        default:
            // Kind 4 leaves the decision to the routine: it gets the index, and an answer other
            // than NIL becomes the dialog's result and ends the run.
            EndUnlessNil(dialog, CallRoomDlgRoutine(m_nRoutine, {entry}));
            break;
    }
}

// ---- hot spots and figures ----

CHotSpotItem::CHotSpotItem(const CRoomDlgItemDesc& desc)
    : CRoomDlgItem(desc.m_rect), m_nDown(desc.m_nRoutine), m_nUp(desc.m_nRoutineUp) {}

// The capture is taken even when there is no routine for the press, and is held under this item's
// index until OnButtonUp clears it with -1.
void CHotSpotItem::OnButtonDown(uint32_t, int32_t, int32_t) {
    if (!m_pDialog) return;
    CallRoomDlgRoutine(m_nDown, {});
    m_pDialog->SetCapture(m_nIndex);
}

void CHotSpotItem::OnButtonUp(uint32_t, int32_t, int32_t) {
    if (!m_pDialog) return;
    CallRoomDlgRoutine(m_nUp, {});
    m_pDialog->SetCapture(-1);
}

CFigureItem::CFigureItem(const CRoomDlgItemDesc& desc)
    : CRoomDlgItem(RectOf(desc.m_figure)),
      m_figure(desc.m_figure),
      m_nDown(desc.m_nRoutine),
      m_nUp(desc.m_nRoutineUp) {}

// For {x 10, y 20, w 50, h 60}, type 2 gives {10, 20, 50, 60} and the other types give {10, 20,
// 60, 80}. The sums are made in 64 bits so that huge script values do not overflow a signed 32-bit
// addition before the cast cuts them back.
std::array<int32_t, 4> CFigureItem::RectOf(const CRoomDlgFigure& f) {
    if (f.m_nType == 2) return {f.m_nX, f.m_nY, f.m_nW, f.m_nH};
    return {f.m_nX, f.m_nY, int32_t(int64_t(f.m_nX) + f.m_nW), int32_t(int64_t(f.m_nY) + f.m_nH)};
}

int CFigureItem::Paint(const CRoomDlgPicture& picture) {
    if (g_pDrawer) g_pDrawer->PaintFigure(picture, *this);
    return 1;
}

void CFigureItem::OnButtonDown(uint32_t, int32_t, int32_t) {
    if (!m_pDialog) return;
    // Unlike a hot spot's, a figure's routines are told the dialog and the item's index, so one
    // routine can serve many figures.
    CallRoomDlgRoutine(m_nDown, {DialogPointer(*m_pDialog), CPoly::Int(m_nIndex)});
    m_pDialog->SetCapture(m_nIndex);
}

void CFigureItem::OnButtonUp(uint32_t, int32_t, int32_t) {
    if (!m_pDialog) return;
    CallRoomDlgRoutine(m_nUp, {DialogPointer(*m_pDialog), CPoly::Int(m_nIndex)});
    m_pDialog->SetCapture(-1);
}

// Merges the request into the figure field by field. A field that still holds its
// default-constructed value means "leave as it is", so a request cannot set a field to that
// default. Without a figure the answer is 0 and nothing is redrawn.
int CFigureItem::Change(const CRoomDlgRequest& request) {
    if (!request.m_figure) return 0;
    const CRoomDlgFigure& in = *request.m_figure;
    const CRoomDlgFigure unchanged;
    if (in.m_nType != unchanged.m_nType) m_figure.m_nType = in.m_nType;
    if (in.m_nX != unchanged.m_nX) m_figure.m_nX = in.m_nX;
    if (in.m_nY != unchanged.m_nY) m_figure.m_nY = in.m_nY;
    if (in.m_nW != unchanged.m_nW) m_figure.m_nW = in.m_nW;
    if (in.m_nH != unchanged.m_nH) m_figure.m_nH = in.m_nH;
    if (in.m_nThickness != unchanged.m_nThickness) m_figure.m_nThickness = in.m_nThickness;
    if (in.m_nBorder != unchanged.m_nBorder) m_figure.m_nBorder = in.m_nBorder;
    if (in.m_nInterior != unchanged.m_nInterior) m_figure.m_nInterior = in.m_nInterior;
    // Hit testing uses m_rect, so it has to follow the moved or resized figure.
    m_rect = RectOf(m_figure);
    return 1;
}

// ---- pictures ----

CDlgPictureItem::CDlgPictureItem(const CRoomDlgItemDesc& desc)
    : CRoomDlgItem(desc.m_rect), m_strName(desc.m_strText), m_bTransparent(desc.m_bFlag) {}

// Gives back the reference taken in Attach. The texture manager is fetched again and checked
// because it may be gone before the item, and an item that loaded nothing holds -1.
CDlgPictureItem::~CDlgPictureItem() {
    CTexMan* pTexMan = TheTexMan();
    if (pTexMan && pTexMan->Valid(m_nTexture)) pTexMan->ReleaseTex(m_nTexture);
}

// Answers 0 without a texture manager, without a name or when loading fails; the dialog is
// remembered in each case.
int CDlgPictureItem::Attach(CRoomDialog& dialog) {
    CRoomDlgItem::Attach(dialog);
    CTexMan* pTexMan = TheTexMan();
    if (!pTexMan || m_strName.empty()) return 0;
    m_nTexture = pTexMan->LoadTex(m_strName, false, -1);
    if (!pTexMan->Valid(m_nTexture)) {
        // Paint tests for a negative index, so a failed load is brought down to the one value that
        // means "no texture".
        m_nTexture = -1;
        return 0;
    }
    pTexMan->AddRefTex(m_nTexture);
    return 1;
}

int CDlgPictureItem::Paint(const CRoomDlgPicture& picture) {
    if (m_nTexture < 0) return 1;
    std::optional<CRoomDlgSource> source = RoomDlgTextureSource(m_nTexture);
    if (!source) return 1;
    // A width or height of 1 or less means the whole picture's, decided for each axis alone. A
    // rectangle {10, 10, 10, 10} on a 400 by 300 picture becomes {10, 10, 410, 310}, and the
    // stretch clips what hangs over.
    const int32_t nWidth = m_rect[2] - m_rect[0] > 1 ? m_rect[2] - m_rect[0] : picture.m_nWidth;
    const int32_t nHeight = m_rect[3] - m_rect[1] > 1 ? m_rect[3] - m_rect[1] : picture.m_nHeight;
    StretchRoomDlgSource(picture, {m_rect[0], m_rect[1], m_rect[0] + nWidth, m_rect[1] + nHeight},
                         *source, m_bTransparent);
    return 1;
}

// Scales by picking one source pixel for each target pixel, without blending. Null bits, empty
// sizes and depths other than 8 or 16 bits draw nothing.
void StretchRoomDlgSource(const CRoomDlgPicture& picture, const std::array<int32_t, 4>& rect,
                          const CRoomDlgSource& source, bool bKey) {
    const int64_t nW = int64_t(rect[2]) - rect[0], nH = int64_t(rect[3]) - rect[1];
    if (!picture.m_pBits || nW <= 0 || nH <= 0 || !source.m_pBits || source.m_nWidth <= 0 ||
        source.m_nHeight <= 0 || (source.m_nBits != 16 && source.m_nBits != 8))
        return;
    // Clipping only limits the loops. Source positions are still computed from the unclipped
    // rectangle, so a picture partly outside shows its proper part instead of being squeezed into
    // the visible area.
    const int32_t y0 = std::max(0, rect[1]),
                  y1 = int32_t(std::min<int64_t>(picture.m_nHeight, rect[3]));
    const int32_t x0 = std::max(0, rect[0]),
                  x1 = int32_t(std::min<int64_t>(picture.m_nWidth, rect[2]));
    for (int32_t y = y0; y < y1; ++y) {
        // The product is 64-bit and nH is positive here, so the result stays between 0 and the
        // source height minus 1: 50 rows over 100 lines give row 0 for the first line and 99 * 50
        // / 100 = 49 for the last.
        const int64_t sy = (int64_t(y) - rect[1]) * source.m_nHeight / nH;
        // Both bitmaps store the bottom row first, so row 0 counted from the top lies at height
        // minus 1, in the source and in the target alike.
        const uint8_t* pSrc =
            source.m_pBits + size_t(source.m_nHeight - 1 - sy) * size_t(source.m_nStride);
        auto* pDst = reinterpret_cast<uint16_t*>(
            picture.m_pBits + size_t(picture.m_nHeight - 1 - y) * size_t(picture.m_nStride));
        for (int32_t x = x0; x < x1; ++x) {
            const int64_t sx = (int64_t(x) - rect[0]) * source.m_nWidth / nW;
            uint16_t nPixel = 0;
            if (source.m_nBits == 16)
                nPixel = uint16_t(pSrc[sx * 2] | pSrc[sx * 2 + 1] << 8);
            else
                nPixel = RoomDlgPaletteColour(pSrc[sx]);
            // Compared after the palette lookup, so an 8-bit pixel whose colour comes out as the
            // key is left out as well.
            if (bKey && nPixel == kRoomDlgKey565) continue;
            pDst[x] = nPixel;
        }
    }
}

// ---- control items ----

CControlItem::CControlItem(const CRoomDlgItemDesc& desc)
    : CRoomDlgItem(desc.m_rect, desc.m_strText), m_desc(desc) {}

// Overrides start from this result and change only what their kind needs. Attach calls it once,
// after the control id has been taken.
CRoomDlgControlSpec CControlItem::Spec() {
    CRoomDlgControlSpec spec;
    spec.m_kind = m_desc.m_kind;
    spec.m_rect = m_rect;
    spec.m_nId = m_nControlId;
    spec.m_strText = m_desc.m_strText;
    return spec;
}

// The order matters: the id is taken before Spec copies it, m_rect then follows the spec because a
// button sets its own size, and Attached runs last since it may use m_pControl. Without a maker,
// or when the maker gives null, the answer is 0 and the item stays without a control.
int CControlItem::Attach(CRoomDialog& dialog) {
    CRoomDlgItem::Attach(dialog);
    dialog.TakeControlId(*this);
    const CRoomDlgControlSpec spec = Spec();
    m_rect = spec.m_rect;
    if (ControlMaker()) m_pControl = ControlMaker()(dialog, *this, spec);
    if (!m_pControl) return 0;
    return Attached();
}

// The picture is left alone: the control draws itself and is only told to refresh.
int CControlItem::Paint(const CRoomDlgPicture&) {
    if (m_pControl) m_pControl->Refresh();
    return 1;
}

void CControlItem::Refresh() {
    if (m_pControl) m_pControl->Refresh();
}

// The id is taken before the control is made, so it is reported only when a control really exists.
uint32_t CControlItem::GetControl() { return m_pControl ? uint32_t(m_nControlId) : 0; }

CButtonItem::CButtonItem(const CRoomDlgItemDesc& desc)
    : CControlItem(desc),
      m_nKind(desc.m_kind == ERoomDlgItem::ExitButton ? 1
              : desc.m_value                          ? 5
                                                      : 4) {}

// Keeps the script's left and top and replaces right and bottom with the measured size. At {20,
// 30} a caption measuring 80 by 24 gives {20, 30, 100, 54}.
CRoomDlgControlSpec CButtonItem::Spec() {
    CRoomDlgControlSpec spec = CControlItem::Spec();
    // The skinned button's own size, whatever the script gave.
    CSkinSize size;
    if (g_pDrawer)
        size = CalcButtonSize(m_desc.m_strText, SkinButtonMetricsFromStyle(), *g_pDrawer);
    spec.m_rect = {m_rect[0], m_rect[1], m_rect[0] + size.cx, m_rect[1] + size.cy};
    return spec;
}

// Kind 1 ends the run with the described value without calling a routine. Kinds 4 and 5 call the
// routine, without arguments or with that value, and the dialog stays open while the answer is
// NIL.
void CButtonItem::OnControl(intptr_t) {
    if (!m_pDialog) return;
    CRoomDialog& dialog = *m_pDialog;
    if (m_nKind == 1) return EndRoomDlgRun(dialog, m_desc.m_value);
    std::vector<CPoly> args;
    if (m_nKind == 5 && m_desc.m_value) args.push_back(*m_desc.m_value);
    EndUnlessNil(dialog, CallRoomDlgRoutine(m_desc.m_nRoutine, std::move(args)));
}

CCheckBoxItem::CCheckBoxItem(const CRoomDlgItemDesc& desc) : CControlItem(desc) {}

CRoomDlgControlSpec CCheckBoxItem::Spec() {
    CRoomDlgControlSpec spec = CControlItem::Spec();
    spec.m_bChecked = m_desc.m_bFlag;
    return spec;
}

int CCheckBoxItem::Attached() {
    m_pControl->SetChecked(m_desc.m_bFlag);
    return 1;
}

// The box never ticks itself: every notification flips what it shows.
void CCheckBoxItem::OnControl(intptr_t) {
    if (!m_pDialog || !m_pControl) return;
    // The new state is worked out from what the control shows, not from a copy in the item. The
    // control is flipped even when the store is dropped, so box and variable can differ then.
    const bool bOn = !m_pControl->Checked();
    StoreRoomDlgValue(*m_pDialog, m_desc.m_ref, m_desc.m_nThread,
                      ImmediateMaker(CPoly::Bool(bOn ? 1 : 0)));
    m_pControl->SetChecked(bOn);
}

CComboBoxItem::CComboBoxItem(const CRoomDlgItemDesc& desc) : CControlItem(desc) {}

CRoomDlgControlSpec CComboBoxItem::Spec() {
    CRoomDlgControlSpec spec = CControlItem::Spec();
    spec.m_entries = m_desc.m_entries;
    return spec;
}

// The switch belongs to the dialog, so a single combo box, text input or rich edit turns key
// forwarding off for all of its items.
int CComboBoxItem::Attached() {
    m_pDialog->SetKeyForwarding(false);
    return 1;
}

// Only a selection change with an entry really selected counts; other notifications and a cleared
// selection neither store nor call.
void CComboBoxItem::OnControl(intptr_t nCode) {
    if (nCode != kSelChange || !m_pDialog || !m_pControl || !m_pControl->HasSelection()) return;
    CRoomDialog& dialog = *m_pDialog;
    const std::string strText = m_pControl->Text();
    // The store comes before the routine, so a routine that reads a main-thread variable finds the
    // new text; for another thread's variable the store is only posted. The routine's answer is
    // ignored and cannot end the dialog.
    StoreRoomDlgValue(dialog, m_desc.m_ref, m_desc.m_nThread, StringMaker(strText));
    if (!m_desc.m_nRoutine) return;
    RuntimeThread& main = CurrentRuntimeThread();
    CallRoomDlgRoutine(
        m_desc.m_nRoutine,
        {sim::NewStringCopy(main, strText.data(), uint32_t(strText.size())), OwnerValue(dialog)});
}

int32_t CComboBoxItem::ListControl(CRoomDlgRequest& request) {
    return m_pControl ? m_pControl->List(request) : -1;
}

CListBoxItem::CListBoxItem(const CRoomDlgItemDesc& desc) : CControlItem(desc) {}

CRoomDlgControlSpec CListBoxItem::Spec() {
    CRoomDlgControlSpec spec = CControlItem::Spec();
    spec.m_entries = m_desc.m_entries;
    return spec;
}

// A list box writes no variable: the choice reaches the script only through the routine, and
// without one a selection has no effect here.
void CListBoxItem::OnControl(intptr_t nCode) {
    if (nCode != kSelChange || !m_pDialog || !m_pControl || !m_pControl->HasSelection()) return;
    if (!m_desc.m_nRoutine) return;
    const std::string strText = m_pControl->Text();
    RuntimeThread& main = CurrentRuntimeThread();
    CallRoomDlgRoutine(m_desc.m_nRoutine,
                       {sim::NewStringCopy(main, strText.data(), uint32_t(strText.size())),
                        OwnerValue(*m_pDialog)});
}

void CListBoxItem::TakeFocus() {
    if (m_pControl) m_pControl->Focus();
}

void CListBoxItem::AddEntry(const std::string& strText) {
    if (m_pControl) m_pControl->AddEntry(strText);
}

int32_t CListBoxItem::ListControl(CRoomDlgRequest& request) {
    return m_pControl ? m_pControl->List(request) : -1;
}

CGetItem::CGetItem(const CRoomDlgItemDesc& desc)
    : CControlItem(desc),
      m_nKind(desc.m_kind == ERoomDlgItem::ExitGet    ? 1
              : desc.m_kind == ERoomDlgItem::GetToVar ? 2
                                                      : 4) {}

CRoomDlgControlSpec CGetItem::Spec() {
    CRoomDlgControlSpec spec = CControlItem::Spec();
    // The flag asks for several lines only with kind 2; the other kinds stay single-line whatever
    // it says.
    spec.m_bMultiLine = m_nKind == 2 && m_desc.m_bFlag;
    return spec;
}

int CGetItem::Attached() {
    m_pDialog->SetKeyForwarding(false);
    return 1;
}

void CGetItem::TakeFocus() {
    if (m_pControl) m_pControl->Focus();
}

bool CGetItem::OnChar(uint32_t nChar, bool bShift) {
    // Tab is handled before the filter, so a filter routine does not get to see or block it.
    if (nChar == '\t') {
        OnControl(bShift ? kGetPrevious : kGetNext);
        return false;
    }
    // Held in 64 bits and signed, so that a negative answer from the filter can be told from a
    // character.
    int64_t nCode = nChar;
    if (m_nKind == 4 && m_pDialog) {
        std::optional<CPoly> result = CallRoomDlgRoutine(
            m_desc.m_nRoutine,
            {DialogPointer(*m_pDialog), CPoly::Int(m_nIndex), CPoly::Int(int32_t(nChar))});
        if (result) {
            // An answer that is no number is the runtime's report; the key goes on as typed.
            try {
                // The answer decides but does not replace the character. For a typed 97, an answer
                // of 13 acts as Enter, a negative one swallows the key, and 65 still lets the edit
                // take 97.
                nCode = result->AsInt();
            } catch (...) {
                nCode = nChar;
            }
        }
    }
    if (nCode == 13) {
        OnControl(kGetNext);
        return false;
    }
    // The key is withheld from the edit, but OnControl still runs, so a filtering input stores its
    // current text on a refused key too.
    if (nCode < 0) {
        OnControl(kGetFiltered);
        return false;
    }
    return true;
}

// Kind 1 writes no variable: kGetNext moves the focus, kGetFiltered does nothing, and any other
// code, kGetPrevious included, ends the run with the text. The other kinds store the text on every
// code and then move the focus if the code asks for it.
void CGetItem::OnControl(intptr_t nCode) {
    if (!m_pDialog || !m_pControl) return;
    CRoomDialog& dialog = *m_pDialog;
    const int32_t nIndex = m_nIndex;
    if (m_nKind == 1) {
        if (nCode == kGetNext) return dialog.FocusNext(nIndex);
        if (nCode == kGetFiltered) return;
        const std::string strText = m_pControl->Text();
        RuntimeThread& main = CurrentRuntimeThread();
        EndRoomDlgRun(dialog,
                      Kept(sim::NewStringCopy(main, strText.data(), uint32_t(strText.size()))));
        return;
    }
    StoreRoomDlgValue(dialog, m_desc.m_ref, m_desc.m_nThread, StringMaker(m_pControl->Text()));
    if (nCode == kGetNext) dialog.FocusNext(nIndex);
    if (nCode == kGetPrevious) dialog.FocusPrevious(nIndex);
}

CHTOutputItem::CHTOutputItem(const CRoomDlgItemDesc& desc) : CControlItem(desc) {}

// Only the control gets the new text; the description keeps the initial one.
void CHTOutputItem::Say(const std::string& strText) {
    if (m_pControl) m_pControl->SetText(strText);
}

CRichEditItem::CRichEditItem(const CRoomDlgItemDesc& desc)
    : CControlItem(desc), m_nColor(desc.m_nColor), m_nColorBk(desc.m_nColorBk) {}

// More than a description: it also fills m_doc and may clear m_bOpened, which Attached reads
// afterwards. The flag decides whether the item's text is the content itself or the name of a file
// to read.
CRoomDlgControlSpec CRichEditItem::Spec() {
    CRoomDlgControlSpec spec = CControlItem::Spec();
    spec.m_bMultiLine = true;
    spec.m_bReadOnly = m_desc.m_bReadOnly;
    if (!m_desc.m_bFlag) {
        m_doc = PlainRichText(m_desc.m_strText);
    } else {
        std::string strError;
        std::optional<CRichTextDoc> doc = ReadRichTextFile(m_desc.m_strText, &strError);
        if (doc) {
            m_doc = std::move(*doc);
        } else {
            // The control is still made, with the document left as it was; the failure shows only
            // in Attached's answer of 0.
            m_bOpened = false;
            // Matches the reader's error wording exactly. If that wording changes, only the choice
            // of trace line is affected.
            if (strError == "cannot be opened")
                DebugLogF("CRichEditItem couldn't open %s\n", m_desc.m_strText.c_str());
            else
                DebugLogF("CRichEditItem refused %s: %s\n", m_desc.m_strText.c_str(),
                          strError.c_str());
        }
    }
    // Points into the item, so the document stays valid for the control as long as the item lives
    // and m_doc is not replaced.
    spec.m_pDoc = &m_doc;
    return spec;
}

int CRichEditItem::Attached() {
    m_pDialog->SetKeyForwarding(false);
    return m_bOpened ? 1 : 0;
}
