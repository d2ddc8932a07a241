#include "app/frame/FrameEdit_ui.h"

#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/textentry.h>

#include <memory>
#include <vector>

#include "app/frame/FrameCommands.h"
#include "app/frame/MainFrame.h"
#include "app/html/HtmlView_ui.h"
#include "base/ports/WindowsPort.h"
#include "ui/toolkit/dialogs/MenuTemplate_ui.h"

namespace {

// The chat entry bar's window id.
constexpr int kChatEntryId = 481;

// The toolkit's key of a virtual key code; 0 for one the tables do not use.
int WxKeyOf(uint32_t nKey) {
    if ((nKey >= '0' && nKey <= '9') || (nKey >= 'A' && nKey <= 'Z')) return int(nKey);
    if (nKey >= 0x70 && nKey <= 0x87) return WXK_F1 + int(nKey - 0x70);
    switch (nKey) {
    case 0x08: return WXK_BACK;
    case 0x2D: return WXK_INSERT;
    case 0x2E: return WXK_DELETE;
    default: return 0;
    }
}

// The one-line entry of the focus (an edit, or the edit of a combo box).
wxTextEntry* TextEntryOf(wxWindow* pWindow) {
    if (!pWindow) return nullptr;
    if (auto* pEntry = dynamic_cast<wxTextEntry*>(pWindow)) return pEntry;
    return dynamic_cast<wxTextEntry*>(pWindow->GetParent());
}

class CFrameEditFocus : public IFrameEditFocus {
public:
    explicit CFrameEditFocus(wxFrame& window) : m_window(window) {}

    EEditFocus Focus() override {
        wxWindow* pFocus = wxWindow::FindFocus();
        if (!pFocus || wxGetTopLevelParent(pFocus) != &m_window) return EEditFocus::None;
        const bool bEntry = TextEntryOf(pFocus) != nullptr;
        // The engine's class is not named here: its library loads only with the first page.
        const wxWindow* pPage = nullptr;
        if (CMHtmlView* pView = CMHtmlView::Get())
            if (auto* pWnd = dynamic_cast<CMHtmlViewWnd*>(&pView->Browser()))
                pPage = pWnd->BrowserWindow();
        for (wxWindow* p = pFocus; p && p != &m_window; p = p->GetParent()) {
            if (pPage && p == pPage) return EEditFocus::HtmlView;
            if (p->GetId() == kChatEntryId) return bEntry ? EEditFocus::ChatEntry : EEditFocus::None;
        }
        // The frame's only other one-line entry is the sprite panel's address box.
        return bEntry ? EEditFocus::AddressBox : EEditFocus::None;
    }
    void EditEntry(uint32_t nCmd) override {
        wxTextEntry* pEntry = TextEntryOf(wxWindow::FindFocus());
        if (!pEntry) return;
        switch (nCmd) {
        case kCmdEditCopy: pEntry->Copy(); break;
        case kCmdEditCut: pEntry->Cut(); break;
        case kCmdEditPaste: pEntry->Paste(); break;
        case kCmdEditUndo: pEntry->Undo(); break;
        default: break;
        }
    }

private:
    wxFrame& m_window;
};

std::unique_ptr<CFrameEditFocus> g_pFocus;

}  // namespace

void InstallFrameKeys(wxFrame& window, CMainFrame& frame) {
    std::vector<wxAcceleratorEntry> entries;
    for (const CAccelKey& key : WindowsPort()->AccelTable(kFrameAccelTable)) {
        const int nKey = WxKeyOf(key.nKey);
        if (nKey == 0 || key.nCommand <= 0) continue;
        int nFlags = wxACCEL_NORMAL;
        if (key.nMods & 1) nFlags |= wxACCEL_CTRL;
        if (key.nMods & 2) nFlags |= wxACCEL_SHIFT;
        if (key.nMods & 4) nFlags |= wxACCEL_ALT;
        // The key sends the command as its menu item would.
        entries.emplace_back(nFlags, nKey, MenuIdOfCommand(uint32_t(key.nCommand)));
    }
    window.SetAcceleratorTable(wxAcceleratorTable(int(entries.size()), entries.data()));
    g_pFocus = std::make_unique<CFrameEditFocus>(window);
    frame.SetEditFocus(g_pFocus.get());
}
