/*
 * Builds the chat entry bar from a dialog template, adds a history edit at the placeholder's
 * position and links the bar to the program through callbacks. Create loads the panel, makes the
 * edit, reads the accelerators and binds the events, so it must succeed before the bar is used.
 * Keys reach OnCharHook first and go on to the edit if no accelerator matches; Enter and the send
 * button both end in OnOk. The functions from MainBarCalls look at g_pMainBar at each call and
 * give false or an empty result without a main bar.
 */
#include "ui/windows/TextEntry_ui.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/stattext.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <memory>

#include "app/frame/HistoryEdit_ui.h"
#include "base/errors/LogFile.h"
#include "platform/files/ResourcePack.h"
#include "platform/text/Text1252.h"
#include "ui/toolkit/controls/ChatEntry_ui.h"
#include "ui/toolkit/dialogs/DialogTemplate_ui.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/skin/SkinDialogControls_ui.h"
#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"

namespace {

// Does not own the bar. Set after a successful Create and cleared by the bar's destructor, so it
// does not outlive the window.
CTextEntry* g_pMainBar = nullptr;


// Translates wx key codes into the codes the accelerator table uses; WXK_F4 gives 0x70 + 3 = 0x73,
// which is kVkF4. The answer 0 means the key cannot be an accelerator.
uint32_t VirtualKey(int nKeyCode) {
    if (nKeyCode >= 'A' && nKeyCode <= 'Z') return uint32_t(nKeyCode);
    if (nKeyCode >= '0' && nKeyCode <= '9') return uint32_t(nKeyCode);
    if (nKeyCode >= WXK_F1 && nKeyCode <= WXK_F24) return uint32_t(0x70 + nKeyCode - WXK_F1);
    switch (nKeyCode) {
    case WXK_INSERT: return kVkInsert;
    case WXK_DELETE: return kVkDelete;
    case WXK_BACK: return kVkBack;
    default: return 0;
    }
}

wxWindow* MainFrameWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

}  // namespace

// Fills a panel that has been constructed but not yet created; LoadPanel creates its window under
// pParent. On failure it returns false with the reason in pstrError, if given.
bool LoadPanelTemplate(wxPanel* pPanel, wxWindow* pParent, uint32_t nTemplate,
                       std::string* pstrError) {
    const std::string strName = std::to_string(nTemplate);
    std::optional<std::string> xml = platform::ResourceDataOrEnglish("DIALOG", strName);
    auto fail = [&](const std::string& strText) {
        if (pstrError) *pstrError = strText;
        return false;
    };
    if (!xml) return fail("no dialog template " + strName);
    wxXmlResource* pRes = wxXmlResource::Get();
    pRes->InitAllHandlers();
    // Keeps wx from showing its own error messages until the function returns; failures are
    // reported through pstrError instead.
    wxLogNull noLog;
    wxMemoryInputStream in(xml->data(), xml->size());
    auto pDoc = std::make_unique<wxXmlDocument>();
    if (!pDoc->Load(in) || !pDoc->IsOk()) return fail("dialog template " + strName + " is no XML document");
    const wxString docName = "tesspanel:" + strName;
    // Removes a document still loaded under this name, so the panel is built from the data just
    // read.
    pRes->Unload(docName);
    // release hands the document to the resource object, which owns it from here on.
    if (!pRes->LoadDocument(pDoc.release(), docName))
        return fail("dialog template " + strName + " is no XRC document");
    const bool bOk = pRes->LoadPanel(pPanel, pParent, wxString::FromUTF8(strName));
    // The finished panel no longer needs the document. Unloading before the result is checked
    // drops it after a failure too.
    pRes->Unload(docName);
    if (!bOk) return fail("dialog template " + strName + " holds no panel named " + strName);
    NumberTemplateControls(pPanel);
    return true;
}

CTextEntry::~CTextEntry() {
    // Bars other than the main one are destroyed as well and must leave the pointer alone.
    if (g_pMainBar == this) g_pMainBar = nullptr;
}

bool CTextEntry::Create(wxWindow* pParent, int nId, std::string* pstrError) {
    if (!LoadPanelTemplate(this, pParent, kTextEntryTemplate, pstrError)) return false;
    SetId(nId);
    // OnPaint draws the whole background, so the system must not erase it first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    MarkDialogTileOrigin(this);
    SkinDialogControls(this);
    // The one-pixel size is provisional; LayoutControls at the end of Create gives the edit its
    // place. As a child window it is deleted with the bar.
    m_pEdit = new CHistoryEdit(this, kTextEntryEditId, wxPoint(0, 0), wxSize(1, 1));
    m_pEdit->SetHistoryFile(kTextEntryHistory);
    m_accel = LoadAccelTable(kTextEntryAccel);
    // The send button is always enabled.
    if (wxWindow* pButton = FindWindow(wxID_OK)) {
        pButton->Enable(true);
        pButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    }
    m_pEdit->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnOk(); });
    // An edit repaints at once when it gains or loses the focus.
    auto repaint = [this](wxFocusEvent& event) {
        m_pEdit->Refresh();
        m_pEdit->Update();
        event.Skip();
    };
    m_pEdit->Bind(wxEVT_SET_FOCUS, repaint);
    m_pEdit->Bind(wxEVT_KILL_FOCUS, repaint);
    Bind(wxEVT_SIZE, &CTextEntry::OnSize, this);
    Bind(wxEVT_PAINT, &CTextEntry::OnPaint, this);
    Bind(wxEVT_CHAR_HOOK, &CTextEntry::OnCharHook, this);
    // Fixes the least height and leaves the width free.
    SetMinSize(wxSize(-1, TextEntryBarHeight()));
    // Runs after the edit is made, because it colours the children that exist at that moment.
    ApplyStyle();
    LayoutControls();
    return true;
}

void CTextEntry::SetLogView(CLogView* pView) {
    // A non-null view switches the layout to that of a log frame, with the button hidden and the
    // edit across, so the controls are placed again.
    m_pLogView = pView;
    LayoutControls();
}

void CTextEntry::LayoutControls() {
    wxWindow* pPlaceholder = FindWindow(kTextEntryPlaceholder);
    wxWindow* pButton = FindWindow(wxID_OK);
    // Leaves everything as it is if Create has not run or the template lacks one of these
    // controls.
    if (!pPlaceholder || !pButton || !FindWindow(kTextEntryControl1278) || !m_pEdit) return;
    const wxRect rcHolder = pPlaceholder->GetRect();
    // The button's top is kept and its left computed anew from the client width, so repeated
    // layouts do not make it drift.
    const wxRect rcButton = pButton->GetRect();
    const wxSize size = pButton->GetBestSize();
    const CTextEntryLayout layout = LayoutTextEntry(
        GetClientSize().x, {rcHolder.x, rcHolder.y, rcHolder.width, rcHolder.height},
        {rcButton.x, rcButton.y, rcButton.width, rcButton.height}, size.x, size.y,
        m_pLogView != nullptr);
    pButton->Show(layout.bButtonShown);
    if (layout.bButtonShown)
        pButton->SetSize(layout.button.x, layout.button.y, layout.button.cx, layout.button.cy);
    // A narrow bar can give a negative width, and -1 would mean "default" to SetSize, hence the
    // lower limit of 1.
    m_pEdit->SetSize(layout.edit.x, layout.edit.y, std::max(layout.edit.cx, 1), layout.edit.cy);
}

void CTextEntry::ApplyStyle() {
    const bool bTile = StyleSwitch(SS_TILEDIALOGS);
    for (wxWindow* pChild : GetChildren()) {
        // Text and list controls get the edit colours; other children, the button among them, are
        // coloured as static controls.
        if (wxDynamicCast(pChild, wxTextCtrl) || wxDynamicCast(pChild, wxListBox)) {
            pChild->SetForegroundColour(StyleWxColour(StyleColor(SC_EDITTEXT)));
            pChild->SetBackgroundColour(StyleWxColour(StyleColor(SC_EDITBK)));
            continue;
        }
        const CCtlColour look = ClassifyCtlColour(ECtlKind::Static, "Static", false, bTile);
        pChild->SetForegroundColour(StyleWxColour(StyleColor(look.nText)));
        pChild->SetFont(StyleWxFont(SF_DIALOG));
        // A transparent look brings no background colour of its own, so none is set.
        if (!look.bTransparent) pChild->SetBackgroundColour(StyleWxColour(StyleColor(look.nBack)));
    }
    Refresh();
}

// Returns true if the key was an accelerator and its command has been run or posted; OnCharHook
// then stops the key from reaching the edit.
bool CTextEntry::TryAccelerator(const wxKeyEvent& event) {
    uint32_t nMods = 0;
    if (event.ControlDown()) nMods |= kAccelCtrl;
    if (event.ShiftDown()) nMods |= kAccelShift;
    if (event.AltDown()) nMods |= kAccelAlt;
    const uint32_t nKey = VirtualKey(event.GetKeyCode());
    if (nKey == 0) return false;
    std::optional<int32_t> command = FindAccel(m_accel, nMods, nKey);
    if (!command) return false;
    RunCommand(*command);
    return true;
}

void CTextEntry::RunCommand(int32_t nCommand) {
    switch (nCommand) {
    case kCmdEditCopy: m_pEdit->Copy(); break;
    case kCmdEditCut: m_pEdit->Cut(); break;
    case kCmdEditPaste: m_pEdit->Paste(); break;
    case kCmdEditUndo: m_pEdit->Undo(); break;
    default:
        // Commands the edit does not handle go to the top window as menu events. wxPostEvent
        // queues a copy, so they are handled after this key event and the local object may go.
        if (wxWindow* pMain = MainFrameWindow()) {
            wxCommandEvent command(wxEVT_MENU, nCommand);
            command.SetEventObject(this);
            wxPostEvent(pMain, command);
        }
        break;
    }
}

void CTextEntry::OnSize(wxSizeEvent& event) {
    LayoutControls();
    event.Skip();
}

void CTextEntry::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PaintDialogBackground(dc, this, GetClientRect());
}

void CTextEntry::OnCharHook(wxKeyEvent& event) {
    // Without Skip the key would end here and ordinary typing would never reach the edit.
    if (!TryAccelerator(event)) event.Skip();
}

void CTextEntry::OnOk() {
    // A callback, if set, replaces the default, which posts an OK button event to the parent.
    if (m_fnOk) return m_fnOk();
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(this);
    if (GetParent()) wxPostEvent(GetParent(), ok);
}

CTextEntry* MainTextEntry() { return g_pMainBar; }

CEntryWindowCalls MainBarCalls() {
    CEntryWindowCalls calls;
    calls.m_fnCreateMainBar = [](wxWindow* pParent) {
        // Refuses a second main bar while one exists.
        if (!pParent || g_pMainBar) return false;
        auto pBar = std::make_unique<CTextEntry>();
        std::string strError;
        // On failure the unique_ptr deletes the half-made bar, and g_pMainBar stays null because
        // it is set after this check.
        if (!pBar->Create(pParent, kTextEntryBarId, &strError)) {
            DebugLogF("F CTextEntry %s\n", strError.c_str());
            return false;
        }
        g_pMainBar = pBar.release();  // the frame's window owns it now
        return true;
    };
    calls.m_fnMainHistory = []() -> CEditHistory* {
        return g_pMainBar ? &g_pMainBar->Edit()->History() : nullptr;
    };
    calls.m_fnTakeMainLine = []() -> std::string {
        if (!g_pMainBar) return {};
        CHistoryEdit* pEdit = g_pMainBar->Edit();
        // Text beyond 960 characters is dropped: the history and the caller get the same shortened
        // line, and the edit is emptied.
        std::string strText = pEdit->Text().substr(0, kTextEntryLineMax);
        pEdit->AddLine(strText);
        pEdit->SetText("");
        return strText;
    };
    calls.m_fnStartMainLine = [](const std::string& strText, int32_t nCaret, int32_t nLimit) {
        if (!g_pMainBar) return false;
        StartChatEdit(g_pMainBar, strText, nCaret, nLimit);
        return true;
    };
    calls.m_fnPostToMainLine = [](bool bChar, uint32_t nKey) {
        if (!g_pMainBar) return false;
        CHistoryEdit* pEdit = g_pMainBar->Edit();
        // Writes printable ANSI codes and leaves out control codes and 0x7F. Other keys change
        // nothing, yet the answer is still true because it tells that a bar exists.
        if (bChar && nKey >= 0x20 && nKey <= 0xFF && nKey != 0x7F) {
            // Taking the focus may select the whole line: the character goes in at the caret.
            const long nAt = pEdit->GetInsertionPoint();
            if (!pEdit->HasFocus()) pEdit->SetFocus();
            pEdit->SetInsertionPoint(nAt);
            // nKey is an ANSI byte, so it is converted to its Unicode character before it is
            // written.
            pEdit->WriteText(wxString(wxUniChar(platform::AnsiToUnicode(uint8_t(nKey)))));
        }
        return true;
    };
    return calls;
}
