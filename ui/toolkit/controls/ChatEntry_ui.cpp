#include "ui/toolkit/controls/ChatEntry_ui.h"

#include <wx/textctrl.h>

#include "platform/text/Text1252.h"

namespace {
constexpr int kChatEditId = 101;
}

void StartChatEdit(wxWindow* pChatPane, const std::string& strText, int32_t nCaret, int32_t nLimit) {
    auto* pEdit = pChatPane ? dynamic_cast<wxTextCtrl*>(pChatPane->FindWindow(kChatEditId)) : nullptr;
    if (!pEdit) return;
    // The focus first: taking it selects the whole line on some desktops, and the next typed
    // character would replace the one just put in.
    pEdit->SetFocus();
    pEdit->SetMaxLength(static_cast<unsigned long>(nLimit));
    pEdit->SetValue(wxString::FromUTF8(platform::AnsiToUtf8(strText)));
    pEdit->SetInsertionPoint(nCaret);
    pEdit->ShowPosition(nCaret);
}
