/*
 * Places a slider's knob, turns mouse events into values, and wraps such a slider as an item of a
 * room dialog. KnobMouse keeps no state: the caller hands in the value and the dragging flag and
 * takes back the new ones, with flags telling it to redraw or report. CSliderItem gets its control
 * from the registered maker, which must be set before Attach, and passes reported positions on to
 * a script value and a script routine.
 */
#include "ui/windows/roomdialog/KnobSlider.h"

#include <algorithm>
#include <utility>

#include "base/ports/RoomDlgRecords.h"
#include "script/runtime/Poly.h"
#include "ui/windows/roomdialog/RoomDialog.h"
#include "ui/windows/roomdialog/RoomDlgItems.h"

namespace {

KnobSliderMaker& SliderMaker() {
    static KnobSliderMaker fnMaker;
    return fnMaker;
}

// Window styles of the slider: a child, visible; not wider than high adds the vertical bit.
constexpr uint32_t kSliderStyle = 0x10;
constexpr uint32_t kSliderStyleTall = 0x12;

}  // namespace

// The two ends differ: a negative index selects the default knob, while one past the end becomes
// the last.
int32_t KnobIndexOf(int32_t nIndex) {
    if (nIndex < 0) return kKnobDefault;
    return std::min(nIndex, kKnobLast);
}

int32_t CKnobGeometry::KnobX(int32_t nValue) const {
    if (Inert()) return 0;
    const int32_t nTrack = Track();
    if (nValue >= m_nMax) return nTrack;
    if (nValue <= m_nMin) return 0;
    // The tests above leave only values strictly between the limits, so the divisor is positive.
    // The result is cut to whole pixels: value 5 of 0 to 10 on a track of 85 gives 42.
    const double dScale = 1.0 / (double(m_nMax) - double(m_nMin));
    return int32_t((double(nValue) - double(m_nMin)) * dScale * double(nTrack));
}

std::array<int32_t, 4> CKnobGeometry::KnobRect(int32_t nValue) const {
    const int32_t x = KnobX(nValue), y = KnobY();
    return {x, y, x + m_nKnobWidth, y + m_nKnobHeight};
}

int32_t CKnobGeometry::ValueAtX(int32_t x) const {
    if (Inert()) return m_nMin;
    // The product is taken in 64 bits because a wide range times x can exceed 32. For 0 to 10 on a
    // track of 80, x = 45 gives 450 / 80 = 5.
    const int64_t nValue = int64_t(x) * (int64_t(m_nMax) - m_nMin) / Track() + m_nMin;
    // std::clamp needs its limits in order, so a range given backwards is sorted first.
    const int64_t nLow = std::min(m_nMin, m_nMax), nHigh = std::max(m_nMin, m_nMax);
    return int32_t(std::clamp(nValue, nLow, nHigh));
}

std::array<int32_t, 4> CKnobGeometry::Groove() const {
    // A band four pixels high that starts and ends half a knob in: width 100, height 24 and knob
    // width 20 give {10, 10, 90, 14}.
    return {m_nKnobWidth / 2, m_nHeight / 2 - 2, m_nWidth - m_nKnobWidth / 2, m_nHeight / 2 + 2};
}

CKnobMouse KnobMouse(const CKnobGeometry& geometry, int32_t nValue, bool bDragging,
                     EKnobMouse what, int32_t x, int32_t y) {
    CKnobMouse result{nValue, bDragging, false, false};
    // An inert slider drops any drag and neither redraws nor reports.
    if (geometry.Inert()) {
        result.m_bDragging = false;
        return result;
    }
    switch (what) {
        case EKnobMouse::Down: {
            const std::array<int32_t, 4> knob = geometry.KnobRect(nValue);
            // A press on the knob starts a drag and leaves the value alone. A press beside it
            // jumps there and reports at once, without a drag.
            if (x >= knob[0] && x < knob[2] && y >= knob[1] && y < knob[3]) {
                result.m_bDragging = true;
            } else {
                result.m_nValue = geometry.ValueAtX(x);
                result.m_bRedraw = result.m_bReport = true;
            }
            break;
        }
        case EKnobMouse::Move:
            if (bDragging) {
                result.m_nValue = geometry.ValueAtX(x);
                // Moves only redraw; the value is reported once, on release.
                result.m_bRedraw = true;
            }
            break;
        case EKnobMouse::Up:
            if (bDragging) {
                result.m_nValue = geometry.ValueAtX(x);
                result.m_bDragging = false;
                result.m_bRedraw = result.m_bReport = true;
            }
            break;
        case EKnobMouse::CaptureLost:
            // The value stays where the last move put it and is not reported.
            result.m_bDragging = false;
            break;
    }
    return result;
}

KnobSliderMaker SetKnobSliderMaker(KnobSliderMaker fnMaker) {
    return std::exchange(SliderMaker(), std::move(fnMaker));
}

CSliderItem::CSliderItem(const CRoomDlgItemDesc& desc)
    : CRoomDlgItem(desc.m_rect),
      m_nMin(desc.m_nMin),
      m_nMax(desc.m_nMax),
      m_nKnob(desc.m_nVisual),
      m_nInit(desc.m_nInit),
      m_ref(desc.m_ref),
      m_nThread(desc.m_nThread),
      m_nRoutine(desc.m_nRoutine) {}

CSliderItem::~CSliderItem() = default;

int CSliderItem::Attach(CRoomDialog& dialog) {
    CRoomDlgItem::Attach(dialog);
    // The id has to be taken before the spec copies it.
    dialog.TakeControlId(*this);
    CKnobSliderSpec spec;
    const bool bWide = m_rect[2] - m_rect[0] > m_rect[3] - m_rect[1];
    spec.m_nStyle = bWide ? kSliderStyle : kSliderStyleTall;
    spec.m_rect = m_rect;
    spec.m_nId = m_nControlId;
    spec.m_bDialogBackground = true;
    spec.m_nKnob = m_nKnob;
    if (SliderMaker()) m_pControl = SliderMaker()(dialog, spec);
    if (!m_pControl) return 0;
    // The range goes in before the position, so the initial value meets the item's own limits.
    m_pControl->SetRange(m_nMin, m_nMax, true);
    m_pControl->SetPosition(m_nInit);
    return 1;
}

void CSliderItem::OnControl(intptr_t nCode) {
    if (!m_pDialog) return;
    const int32_t nPosition = int32_t(nCode);
    // The value is handed over for storing before the routine is called; either target may be
    // absent.
    if (m_ref)
        StoreRoomDlgValue(*m_pDialog, m_ref, m_nThread,
                          [nPosition](RuntimeThread&) { return CPoly::Int(nPosition); });
    if (m_nRoutine) CallRoomDlgRoutine(m_nRoutine, {CPoly::Int(nPosition)});
}

int CSliderItem::Change(const CRoomDlgRequest& request) {
    // Tests whether a value was given, not what it is, so a request for position 0 still counts.
    if (!m_pControl || !request.m_value) return 0;
    m_pControl->SetPosition(*request.m_value);
    return 1;
}

// Zero stands for no control, as when Attach got none from the maker.
uint32_t CSliderItem::GetControl() { return m_pControl ? uint32_t(m_nControlId) : 0; }
