#pragma once

// The knob slider's arithmetic without a display: where the knob of a value goes, which value
// lies under a point, which knob picture an index takes, and the slider item of room dialogs,
// whose knob slider window the window library makes.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/windows/roomdialog/RoomDlgItem.h"

// The style's pictures of the six knobs run 0..5; a negative index takes the style's default.
inline constexpr int32_t kKnobDefault = -1;
inline constexpr int32_t kKnobLast = 5;
// The style's sub-picture of the default knob (thumb of sliders and rotators).
inline constexpr int32_t kKnobStylePicture = 18;
// The scroll code a report carries: a horizontal thumb track.
inline constexpr intptr_t kKnobThumbTrack = 5;

// The index a knob choice keeps: negative for the default, above the last → the last.
int32_t KnobIndexOf(int32_t nIndex);

struct CKnobGeometry {
    int32_t m_nWidth = 0, m_nHeight = 0;
    int32_t m_nKnobWidth = 0, m_nKnobHeight = 0;
    int32_t m_nMin = 0, m_nMax = 10;

    int32_t Track() const { return m_nWidth - m_nKnobWidth; }
    // A slider no wider than its knob, or an empty range, has nothing to divide by: its knob
    // stays at the minimum end and it reports nothing.
    bool Inert() const { return Track() <= 0 || m_nMax == m_nMin; }
    // The knob's left for a value; at or above the maximum the track's end.
    int32_t KnobX(int32_t nValue) const;
    int32_t KnobY() const { return (m_nHeight - m_nKnobHeight) / 2; }
    // left, top, right, bottom
    std::array<int32_t, 4> KnobRect(int32_t nValue) const;
    // The value under x, clamped to the range (integer arithmetic).
    int32_t ValueAtX(int32_t x) const;
    // The groove: knob width / 2 .. width − knob width / 2, height / 2 ± 2.
    std::array<int32_t, 4> Groove() const;
};

// What a press, a move or a release does to a slider: the value it now shows and whether it
// reports that value to its dialog.
struct CKnobMouse {
    int32_t m_nValue = 0;
    bool m_bDragging = false;
    bool m_bRedraw = false;
    bool m_bReport = false;
};
enum class EKnobMouse { Down, Move, Up, CaptureLost };
CKnobMouse KnobMouse(const CKnobGeometry& geometry, int32_t nValue, bool bDragging,
                     EKnobMouse what, int32_t x, int32_t y);

// The slider window of an item, made by the window library.
class IKnobSliderControl {
public:
    virtual ~IKnobSliderControl() = default;
    virtual void SetRange(int32_t nMin, int32_t nMax, bool bRedraw) = 0;
    virtual void SetPosition(int32_t nValue) = 0;
    virtual int32_t Position() = 0;
};
struct CKnobSliderSpec {
    uint32_t m_nStyle = 0;
    std::array<int32_t, 4> m_rect{};  // left, top, right, bottom in the dialog
    int32_t m_nId = 0;
    bool m_bDialogBackground = true;
    int32_t m_nKnob = kKnobDefault;
};
class CRoomDialog;
using KnobSliderMaker = std::function<std::unique_ptr<IKnobSliderControl>(
    CRoomDialog& dialog, const CKnobSliderSpec& spec)>;
KnobSliderMaker SetKnobSliderMaker(KnobSliderMaker fnMaker);

struct CRoomDlgItemDesc;

// The slider item: its position goes into the script's variable as INT and to its routine.
class CSliderItem : public CRoomDlgItem {
public:
    explicit CSliderItem(const CRoomDlgItemDesc& desc);
    ~CSliderItem() override;
    int Attach(CRoomDialog& dialog) override;
    void OnControl(intptr_t nCode) override;
    int Change(const CRoomDlgRequest& request) override;
    uint32_t GetControl() override;
    IKnobSliderControl* Control() const { return m_pControl.get(); }

    int32_t m_nMin, m_nMax, m_nKnob, m_nInit;
    CRoomDlgValue m_ref;
    uint32_t m_nThread;
    uint32_t m_nRoutine;

private:
    std::unique_ptr<IKnobSliderControl> m_pControl;
};
