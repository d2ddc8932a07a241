/*
 * A text control that puts a CEditHistory behind its Up and Down keys and the "__TextInsert"
 * FUNCTION behind F3. Key-downs arrive in OnKeyDown, HandleKey acts on those it knows, and the
 * rest go on to the control's normal handling.
 */
#include "app/frame/HistoryEdit_ui.h"

#include "ui/toolkit/skin/SkinButton_ui.h"

CHistoryEdit::CHistoryEdit(wxWindow* pParent, wxWindowID nId, const wxPoint& pos,
                           const wxSize& size)
    : wxTextCtrl(pParent, nId, wxEmptyString, pos, size, wxTE_PROCESS_ENTER | wxBORDER_SUNKEN) {
    Bind(wxEVT_KEY_DOWN, &CHistoryEdit::OnKeyDown, this);
}

// The lines go with the field, so they are saved without being emptied.
CHistoryEdit::~CHistoryEdit() { m_history.SaveHistory(0); }

std::string CHistoryEdit::Text() const { return SkinText(GetValue()); }

// ChangeValue, unlike SetValue, sends no text-changed event, so recalling a line does not look
// like typing.
void CHistoryEdit::SetText(std::string_view text) { ChangeValue(SkinWxText(text)); }

bool CHistoryEdit::HandleKey(int nKeyCode) {
    switch (nKeyCode) {
    case WXK_UP:
    case WXK_DOWN: {
        std::optional<std::string> line =
            nKeyCode == WXK_UP ? m_history.RecallOlder() : m_history.RecallNewer();
        if (line) {
            SetText(*line);
            SetInsertionPointEnd();
        }
        return true;
    }
    case WXK_F3:
        switch (CallTextInsert()) {
        case ETextInsert::Nothing:
            break;
        case ETextInsert::PasteAndFocus:
            Paste();
            SetFocus();
            break;
        case ETextInsert::Focus:
            SetFocus();
            break;
        }
        // F3 counts as handled even when there is no FUNCTION to call.
        return true;
    default:
        return false;
    }
}

void CHistoryEdit::OnKeyDown(wxKeyEvent& event) {
    // Up and Down with nothing to recall do nothing at all: the caret stays.
    if (!HandleKey(event.GetKeyCode())) event.Skip();
}
