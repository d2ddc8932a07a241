#pragma once

// The rotator dial's rules, display-free: knob geometry, the angle under the mouse, the edit's
// text, the range sector and the notices to the parent. The window only draws and routes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

constexpr uint32_t ROTM_SETANGLE = 1641;
constexpr uint32_t ROTM_SETRANGE = 1645;
constexpr uint32_t ROTN_ANGLECHANGED = 1647;
constexpr int32_t kRotatorEditId = 101;
constexpr int32_t kRotatorSize = 80;
constexpr int32_t kRotatorBackgroundSize = 82;

struct CRotatorPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const CRotatorPoint&) const = default;
};

struct CRotatorRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const CRotatorRect&) const = default;
};

// (40 + trunc(r sin t), 40 - trunc(r cos t)), t clockwise from the top.
CRotatorPoint RotatorRadialPoint(int32_t nAngle, int32_t nRadius);
CRotatorPoint RotatorKnobCentre(int32_t nAngle);
// The knob picture's rectangle around its centre.
CRotatorRect RotatorKnobRect(int32_t nAngle, int32_t cxKnob, int32_t cyKnob);
// The angle 0..359 under a mouse point given as the message's 16-bit words.
int32_t RotatorAngleAt(uint16_t wX, uint16_t wY);
// The edit's text as an angle: at most 9 characters, a whole number 0..360; otherwise none.
std::optional<int32_t> ParseRotatorEdit(std::string_view strText);
uint32_t PackRotatorNotice(int32_t nId, int32_t nAngle);
// Whether the background shows a range sector.
bool RotatorHasSector(int32_t nStart, int32_t nEnd);

// One rotator's state and its answers to messages. The window supplies the edit, the knob
// drawing and the parent notice; writing the edit is expected to call OnEditChanged, as the
// platform's change notice does.
class CRotator {
public:
    struct CHost {
        std::function<void(const std::string&)> m_fnWriteEdit;
        std::function<void(int32_t nOldKnobAngle, int32_t nNewAngle)> m_fnMoveKnob;
        std::function<void()> m_fnRedrawBackground;
        std::function<void(uint32_t wParam)> m_fnNotifyParent;
    };

    CRotator(int32_t nId, CHost host) : m_nId(nId), m_host(std::move(host)) {}

    void SetAngleMessage(uint32_t wParam);
    void SetRangeMessage(uint32_t wParam, int32_t lParam);
    // True when the press lies on the knob and a drag starts.
    bool ButtonDown(int32_t x, int32_t y, int32_t cxKnob, int32_t cyKnob);
    // True when a drag ended.
    bool ButtonUp();
    void MouseMove(uint16_t wX, uint16_t wY);
    void OnEditChanged(std::string_view strText);

    int32_t Angle() const { return m_nAngle; }
    int32_t KnobAngle() const { return m_nKnobAngle; }
    int32_t RangeStart() const { return m_nRangeStart; }
    int32_t RangeEnd() const { return m_nRangeEnd; }
    static bool Dragging();

private:
    void MoveKnob(int32_t nAngle);
    void WriteEdit();
    void Notify();

    int32_t m_nId;
    CHost m_host;
    int32_t m_nAngle = 0;
    int32_t m_nKnobAngle = 0;
    int32_t m_nRangeStart = -1;
    int32_t m_nRangeEnd = 0;
};
