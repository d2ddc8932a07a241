#include "base/shell/Clipboard_ui.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "platform/threads/TaskQueue.h"
#include "platform/text/Text1252.h"

namespace {

bool PutOnClipboardHere(const std::string& strText) {
    wxClipboardLocker locker(wxTheClipboard);
    if (!locker) return false;
    wxString text = wxString::FromUTF8(platform::AnsiToUtf8(strText));
    // The clipboard owns the data object from here on.
    return wxTheClipboard->SetData(new wxTextDataObject(text));
}

}  // namespace

bool PutTextOnClipboard(const std::string& strText) {
    try {
        return platform::MainQueue().Send([&strText] { return PutOnClipboardHere(strText); });
    } catch (const platform::CQueueClosed&) {
        return false;  // shutting down: no clipboard any more
    }
}
