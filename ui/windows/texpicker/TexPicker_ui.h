#pragma once

// The texture picker's window, and its start and end: the drag cursor, the no-texture text, the
// rotator's start and the six knob pictures the room dialogs' sliders take.
#include <wx/choice.h>
#include <wx/event.h>
#include <wx/window.h>

#include <cstdint>
#include <optional>
#include <string>

#include "ui/toolkit/style/UIStyle.h"
#include "ui/windows/texpicker/TexPicker.h"

int RegisterTexPicker();
int UnregisterTexPicker();
bool TexPickerRegistered();
const std::string& TexPickerNoTextureText();
uint32_t TexPickerDragCursor();

// Knob n (0..5) of the pictures the start loaded: the picture, the source column of its cell
// and its size; a null picture before the start or when the pack lacks it.
struct CTexPickerKnob {
    StyleDIB m_pDIB;
    int32_t m_xSrc = 0;
    int32_t m_nWidth = 0, m_nHeight = 0;
};
CTexPickerKnob TexPickerKnob(int32_t n);

// The picker's notice 1538 to its parent: the name or none, and the flag (0 a choice, 1 a press
// that starts a drag). Delivered synchronously, as a sent message is.
class CTexPickerEvent;
wxDECLARE_EVENT(EVT_TEXPICKER_NOTICE, CTexPickerEvent);
class CTexPickerEvent : public wxCommandEvent {
public:
    CTexPickerEvent(int nId, CTexPickerNotice notice);
    const CTexPickerNotice& Notice() const { return m_notice; }
    wxEvent* Clone() const override { return new CTexPickerEvent(*this); }

private:
    CTexPickerNotice m_notice;
};

// The picker window (class "VeltoTexPicker"): the paint picture above a drop-down list of the
// agency's paints. Its messages keep their numbers.
class CTexPickerWnd : public wxWindow {
public:
    CTexPickerWnd(wxWindow* pParent, const wxPoint& pt, int32_t nId, uint32_t nFlags,
                  bool bArrowCursor);
    ~CTexPickerWnd() override;

    // 1636: select a name, or without one clear the selection.
    void OnMsg1636(const std::optional<std::string>& name);
    // 1637: remove a name from the list.
    void OnMsg1637(const std::string& strName);
    // 1639: refill the list.
    void OnMsg1639();
    bool Show(bool bShow = true) override;

    wxChoice* List() const { return m_pList; }
    const CTexPickerLogic& Logic() const { return m_logic; }

private:
    void Notify(const CTexPickerNotice& notice);
    void SyncList();
    void OnPaint();
    void OnListChange();
    void OnPress(wxMouseEvent& event);

    CTexPickerLogic m_logic;
    wxChoice* m_pList = nullptr;
};

// A visible child of pParent at pt, 102 × 129; nValue has no effect. With bArrowCursor the
// picker shows the arrow, otherwise the drag cursor.
CTexPickerWnd* CreateTexPicker(wxWindow* pParent, const wxPoint& pt, int32_t nId, uint32_t nFlags,
                               uint32_t nValue, bool bArrowCursor);
