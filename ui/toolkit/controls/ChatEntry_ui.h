#pragma once

// The chat line's start on a chat pane window: the shell's hook for BeginChatEntry.
#include <wx/window.h>

#include <string>

// Edit 101 of the pane gets the text, the caret at nCaret (shown), the focus and the limit.
// Nothing without the pane or the edit.
void StartChatEdit(wxWindow* pChatPane, const std::string& strText, int32_t nCaret, int32_t nLimit);
