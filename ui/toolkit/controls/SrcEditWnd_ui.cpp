/*
 * Implements the source editor's window and the view through which the editor's logic drives it.
 * NewSrcEditView loads the window and wraps it in a CSrcEditView; from then on user events go from
 * the window to CSrcEditDlg, and the logic answers through the view. Window and view can each end
 * first, so the Views map links them: the view's Destroy detaches and destroys the window, while
 * the window's destructor tells a remaining view to forget it. The view also converts between 1252
 * text with character offsets and the control's UTF-8 with byte positions.
 */
#include "ui/toolkit/controls/SrcEditWnd_ui.h"

#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/font.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/xrc/xh_styledtextctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <map>
#include <utility>

#include "base/errors/ErrorReport.h"
#include "platform/process/HandleTable.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"
#include "script/sysfuncs/shell/SrcEditConsole.h"
#include "script/sysfuncs/shell/SrcEditConsole.h"
#include "ui/toolkit/dialogs/DialogTemplate_ui.h"

namespace {

constexpr uint32_t kSrcEditTemplate = 156;

constexpr int kKindRadios[] = {kSrcEditKindFunction, kSrcEditKindClass, kSrcEditKindMethod,
                               kSrcEditKindPosture, kSrcEditKindTemplate};
// Every control the logic addresses; a template without one of them is refused.
constexpr int kControls[] = {kSrcEditName,       kSrcEditClass,       kSrcEditText,
                             kSrcEditConsole,    kSrcEditPosition,    kSrcEditMark,
                             kSrcEditFrame,      kSrcEditKindFunction, kSrcEditKindClass,
                             kSrcEditKindMethod, kSrcEditKindPosture, kSrcEditKindTemplate,
                             kSrcEditCompile,    kSrcEditRun,         kSrcEditCall,
                             kSrcEditSyntax,     kSrcEditSaveFile,    kSrcEditImport,
                             kSrcEditExport,     wxID_OK,             wxID_CANCEL};

// The filter of the .UNI dialogs, each pattern also in lower case, since host names keep
// their case.
const char kUniFileFilter[] = "Universe Files (*.UNI)|*.UNI;*.uni|All Files (*.*)|*.*";

wxString ToWx(const std::string& strAnsi) {
    return wxString::FromUTF8(platform::AnsiToUtf8(strAnsi));
}

std::string FromWx(const wxString& text) { return platform::Utf8ToAnsi(text.utf8_string()); }

// Tells the kind buttons from other radio buttons whose events may bubble up to the dialog.
bool IsKindRadio(int nId) {
    return std::find(std::begin(kKindRadios), std::end(kKindRadios), nId) != std::end(kKindRadios);
}

class CSrcEditView;
// The view of each window, told when its window goes first.
std::map<CSrcEditWnd*, CSrcEditView*>& Views() {
    static std::map<CSrcEditWnd*, CSrcEditView*> s_views;
    return s_views;
}

// m_pWnd turns null once the window is gone. From then on the calls do nothing or answer with
// empty text, 0, false or -1, except that labels are still stored and read from m_labels.
class CSrcEditView : public ISrcEditView {
public:
    explicit CSrcEditView(CSrcEditWnd* pWnd) : m_pWnd(pWnd) {}
    // Dropping the view destroys its window too, unless Destroy or Forget has already cleared
    // m_pWnd.
    ~CSrcEditView() override { Destroy(); }

    std::string Text() const override {
        if (!m_pWnd) return {};
        const wxCharBuffer buf = Stc()->GetTextRaw();
        // The length is passed along so that a null character inside the text does not end it
        // early.
        return platform::Utf8ToAnsi(std::string_view(buf.data(), buf.length()));
    }
    void SetText(const std::string& strText) override {
        if (!m_pWnd) return;
        Stc()->SetTextRaw(platform::AnsiToUtf8(strText).c_str());
        // Without this, Undo could bring back the text that was shown before. The save point is
        // set last because replacing the text counts as a modification.
        Stc()->EmptyUndoBuffer();
        SetModified(false);
    }
    bool Modified() const override {
        return m_pWnd && (m_bForcedModified || Stc()->GetModify());
    }
    // The control knows only its save point: a text marked modified without a change is
    // remembered here until the next save point.
    void SetModified(bool bModified) override {
        if (!m_pWnd) return;
        m_bForcedModified = bModified;
        if (!bModified) Stc()->SetSavePoint();
    }
    std::pair<int, int> Selection() const override {
        if (!m_pWnd) return {0, 0};
        return {CharOf(Stc()->GetSelectionStart()), CharOf(Stc()->GetSelectionEnd())};
    }
    // PosOf clamps both offsets into the text, so a negative one becomes the start and never
    // reaches the control, which gives negative positions a meaning of their own.
    void SetSelection(int nStart, int nEnd) override {
        if (m_pWnd) Stc()->SetSelection(PosOf(nStart), PosOf(nEnd));
    }
    void FocusText() override {
        if (m_pWnd) Stc()->SetFocus();
    }
    bool TextHasFocus() const override {
        return m_pWnd && wxWindow::FindFocus() == Stc();
    }
    void ScrollToCaret() override {
        if (m_pWnd) Stc()->EnsureCaretVisible();
    }
    // Replaces the whole list and leaves nothing selected; the caller picks an entry afterwards
    // with SelectItem.
    void SetItems(int nControl, const std::vector<std::string>& items) override {
        wxComboBox* pBox = Combo(nControl);
        if (!pBox) return;
        wxArrayString texts;
        for (const std::string& s : items) texts.Add(ToWx(s));
        pBox->Set(texts);
        pBox->SetSelection(wxNOT_FOUND);
    }
    void SelectItem(int nControl, int nIndex) override {
        wxComboBox* pBox = Combo(nControl);
        if (!pBox) return;
        // An index outside the list, such as -1, clears the selection instead of reaching the
        // control.
        pBox->SetSelection(nIndex >= 0 && unsigned(nIndex) < pBox->GetCount() ? nIndex
                                                                              : wxNOT_FOUND);
    }
    int SelectedItem(int nControl) const override {
        wxComboBox* pBox = Combo(nControl);
        // A missing box and a box without a selection look the same to the caller: wxNOT_FOUND is
        // -1 too.
        return pBox ? pBox->GetSelection() : -1;
    }
    void Enable(int nControl, bool bEnable) override {
        if (wxWindow* p = Control(nControl)) p->Enable(bEnable);
    }
    // SetValue sends no radio button event, so a kind set by the logic does not come back to it as
    // a command.
    void CheckKind(int nControl) override {
        for (int nId : kKindRadios)
            if (auto* p = dynamic_cast<wxRadioButton*>(Control(nId))) p->SetValue(nId == nControl);
    }
    void SetLabel(int nControl, const std::string& strText) override {
        // The text is kept as given, so Label returns it without a round trip through the
        // control's encoding, and does so even for a control that is not a static text.
        m_labels[nControl] = strText;
        if (auto* p = dynamic_cast<wxStaticText*>(Control(nControl))) p->SetLabelText(ToWx(strText));
    }
    std::string Label(int nControl) const override {
        auto it = m_labels.find(nControl);
        return it == m_labels.end() ? std::string() : it->second;
    }
    void SetCaption(const std::string& strCaption) override {
        if (m_pWnd) m_pWnd->SetTitle(ToWx(strCaption));
    }
    // Without bActivate a hidden window is shown but does not take the focus, and a window already
    // on the screen stays where it is in the stacking order.
    void BringToTop(bool bActivate) override {
        if (!m_pWnd) return;
        if (bActivate) {
            m_pWnd->Show();
            m_pWnd->Raise();
        } else if (!m_pWnd->IsShown()) {
            m_pWnd->ShowWithoutActivating();
        }
    }
    // Runs a modal file dialog and returns the chosen full path in 1252, or nothing when the user
    // cancels. When saving, the dialog itself asks before an existing file is overwritten; when
    // opening, the file must exist.
    std::optional<std::string> AskFile(bool bSave, const std::string& strFolder,
                                       const std::string& strName) override {
        if (!m_pWnd) return std::nullopt;
        wxString folder =
            strFolder.empty() ? wxString() : wxString::FromUTF8(platform::HostPath(strFolder).string());
        long nStyle = bSave ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST;
        wxFileDialog dlg(m_pWnd, wxFileSelectorPromptStr, folder, ToWx(strName),
                         wxString::FromUTF8(kUniFileFilter), nStyle);
        if (dlg.ShowModal() != wxID_OK) return std::nullopt;
        return FromWx(dlg.GetPath());
    }
    void Destroy() override {
        if (!m_pWnd) return;
        // The order matters. Clearing m_pWnd first makes a nested call return at once, erasing the
        // map entry keeps the window's destructor from calling back into this view, and Detach
        // stops further events from reaching the logic. wx defers the deletion of a top-level
        // window, so this may run inside one of the window's own handlers.
        CSrcEditWnd* pWnd = std::exchange(m_pWnd, nullptr);
        Views().erase(pWnd);
        pWnd->Detach();
        pWnd->Destroy();
    }
    uint32_t Window() const override { return m_pWnd ? m_pWnd->Handle() : 0; }

    // The window went without the logic (the toolkit's shut-down).
    void Forget() { m_pWnd = nullptr; }

private:
    // Needs a window: the callers check m_pWnd before they come here, and before CharOf or PosOf.
    wxStyledTextCtrl* Stc() const { return m_pWnd->Text(); }
    wxWindow* Control(int nControl) const {
        return m_pWnd ? m_pWnd->FindWindow(nControl) : nullptr;
    }
    wxComboBox* Combo(int nControl) const { return dynamic_cast<wxComboBox*>(Control(nControl)); }
    // Offsets of the logic count characters, those of the control UTF-8 bytes.
    int CharOf(int nPos) const { return Stc()->CountCharacters(0, nPos); }
    // In a text of "ä" and "b", the b is character 1 but byte 2, so PosOf(1) gives 2; any offset
    // from 2 up gives the length, 3 bytes.
    int PosOf(int nChar) const {
        if (nChar <= 0) return 0;
        int nLength = Stc()->GetLength();
        // The control answers 0 for a position beyond the end.
        if (nChar >= Stc()->CountCharacters(0, nLength)) return nLength;
        return Stc()->PositionRelative(0, nChar);
    }

    CSrcEditWnd* m_pWnd;
    bool m_bForcedModified = false;
    std::map<int, std::string> m_labels;
};

}  // namespace

// Accepts the template before connecting anything: m_pEditor is set and events are bound only when
// all the controls were found, so a window that fails here never calls the logic. After a failure
// the native window may already exist, which NewSrcEditView handles.
bool CSrcEditWnd::Create(CSrcEditDlg* pEditor, std::string* pstrError) {
    static bool s_bHandler = false;
    // The handler goes into the global XRC resource, which owns it, so one registration serves all
    // editor windows. It has to be there before the template is loaded.
    if (!s_bHandler) {
        wxXmlResource::Get()->AddHandler(new wxStyledTextCtrlXmlHandler);
        s_bHandler = true;
    }
    // No owner: the editor stays while other windows come and go.
    if (!LoadDialogTemplate(this, nullptr, kSrcEditTemplate, pstrError)) return false;
    for (int nId : kControls)
        if (!FindWindow(nId)) {
            if (pstrError)
                *pstrError = "dialog template 156 lacks control " + std::to_string(nId);
            return false;
        }
    // The check above proves only that the id exists; the control could still be of another class.
    m_pText = dynamic_cast<wxStyledTextCtrl*>(FindWindow(kSrcEditText));
    if (!m_pText) {
        if (pstrError) *pstrError = "control 184 of dialog template 156 is no styled text";
        return false;
    }
    m_pEditor = pEditor;
    // A plain editor: one fixed-width font, no lexer, margins or folding.
    m_pText->SetLexer(wxSTC_LEX_NULL);
    m_pText->StyleSetFont(wxSTC_STYLE_DEFAULT,
                          wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    // Copies the default style to all the others, so the font has to be set before this call.
    m_pText->StyleClearAll();
    for (int nMargin = 0; nMargin < 5; ++nMargin) m_pText->SetMarginWidth(nMargin, 0);
    m_pText->SetUseTabs(true);
    m_pText->SetTabWidth(4);
    // Stored sources end their lines with CR LF; typed lines do the same.
    m_pText->SetEOLMode(wxSTC_EOL_CRLF);
    m_pText->SetWrapMode(wxSTC_WRAP_NONE);

    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent& event) {
        if (IsKindRadio(event.GetId())) OnCommand(event.GetId());
    });
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
        if (event.GetId() == kSrcEditName || event.GetId() == kSrcEditClass)
            OnCommand(event.GetId());
    });
    // The logic knows OK and Cancel by their Windows numbers, so the wx ids are translated. Not
    // skipping the event keeps wxDialog's own button handling from closing the window behind the
    // logic's back.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        int nId = event.GetId();
        OnCommand(nId == wxID_OK ? IDOK : nId == wxID_CANCEL ? IDCANCEL : nId);
    });
    Bind(wxEVT_CLOSE_WINDOW, &CSrcEditWnd::OnClose, this);
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        // Activation can still arrive after Detach, when there is no editor left to tell. Skipping
        // lets wx do its own work on the event.
        if (m_pEditor) m_pEditor->OnActivate(event.GetActive());
        event.Skip();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        wxSize size = GetClientSize();
        LayOut(size.x, size.y);
        event.Skip();
    });
    Bind(wxEVT_CHAR_HOOK, &CSrcEditWnd::OnCharHook, this);
    m_pText->Bind(wxEVT_STC_MODIFIED, &CSrcEditWnd::OnInsertCheck, this);
    // The table's pointer has an empty deleter because the toolkit owns the window; the destructor
    // takes the handle out again.
    m_nHandle = platform::HandleTable().Add(kSrcEditWindowClass,
                                            std::shared_ptr<void>(this, [](void*) {}));
    // The size handler was bound only now, after the template gave the window its size, so the
    // first layout is done by hand.
    wxSize size = GetClientSize();
    LayOut(size.x, size.y);
    return true;
}

CSrcEditWnd::~CSrcEditWnd() {
    if (m_nHandle) platform::HandleTable().Free(m_nHandle);
    // An entry is still there only if the window goes before its view; after the view's Destroy
    // nothing is found.
    auto it = Views().find(this);
    if (it != Views().end()) {
        it->second->Forget();
        Views().erase(it);
    }
}

// Everything below the text hangs from the bottom edge, and the text takes what is left under the
// top 85 pixels. With h = 400 the text spans 85 to 346, the console control starts at 350 and the
// frame at 363. In a small window the sizes stop at 0 instead of going negative.
void CSrcEditWnd::LayOut(int w, int h) {
    if (wxWindow* p = FindWindow(kSrcEditFrame)) p->SetSize(2, h - 37, std::max(w - 3, 0), 30);
    if (wxWindow* p = FindWindow(kSrcEditMark)) p->Move(4, h - 24);
    if (wxWindow* p = FindWindow(kSrcEditPosition)) p->Move(w - 130, h - 24);
    if (wxWindow* p = FindWindow(kSrcEditConsole)) p->Move(2, h - 50);
    if (m_pText) m_pText->SetSize(0, 85, std::max(w - 1, 0), std::max(h - 139, 0));
    Refresh();
}

void CSrcEditWnd::OnCommand(int nControl) {
    // A command may close the editor: the logic then detaches the window.
    if (m_pEditor) m_pEditor->Command(nControl);
}

// Closing is put to the logic as Cancel, and m_pEditor shows the outcome: null means the logic let
// the window go and its destruction is under way. Otherwise the close is vetoed, or, if it cannot
// be, the window detaches and destroys itself, and its destructor informs the view.
void CSrcEditWnd::OnClose(wxCloseEvent& event) {
    OnCommand(IDCANCEL);
    if (!m_pEditor) return;
    if (event.CanVeto()) {
        event.Veto();
        return;
    }
    Detach();
    wxDialog::Destroy();
}

// The text holds at most kSrcEditTextLimit characters: an insertion is cut to what still fits.
void CSrcEditWnd::OnInsertCheck(wxStyledTextEvent& event) {
    event.Skip();
    // This notification comes before the text goes in, which is when ChangeInsertion may still
    // replace it; other modifications pass untouched.
    if (!(event.GetModificationType() & wxSTC_MOD_INSERTCHECK)) return;
    wxString text = event.GetText();
    int nRoom = std::max(kSrcEditTextLimit - m_pText->CountCharacters(0, m_pText->GetLength()), 0);
    if (int(text.length()) <= nRoom) return;
    wxString cut = text.Left(size_t(nRoom));
    const wxScopedCharBuffer utf8 = cut.utf8_str();
    // The control wants the length in UTF-8 bytes, not characters: three umlauts that fit the room
    // count as 6.
    m_pText->ChangeInsertion(int(utf8.length()), cut);
}

// Insert belongs to the source text wherever the focus is: overtype, and with Shift or Ctrl
// the paste and copy of the clipboard.
void CSrcEditWnd::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_INSERT || !m_pText) {
        event.Skip();
        return;
    }
    // The handled combinations do not skip the event, so the focused control does not act on the
    // key as well; other modifiers pass on as usual.
    switch (event.GetModifiers()) {
        case wxMOD_NONE:
            m_pText->SetOvertype(!m_pText->GetOvertype());
            break;
        case wxMOD_SHIFT:
            m_pText->Paste();
            break;
        case wxMOD_CONTROL:
            m_pText->Copy();
            break;
        default:
            event.Skip();
            break;
    }
}

// The map entry made here is what lets the window's destructor reach the view. A window has one
// entry, so a second view on it would displace the first.
std::unique_ptr<ISrcEditView> MakeSrcEditView(CSrcEditWnd* pWnd) {
    auto pView = std::make_unique<CSrcEditView>(pWnd);
    Views()[pWnd] = pView.get();
    return pView;
}

std::unique_ptr<ISrcEditView> NewSrcEditView(CSrcEditDlg& editor) {
    // Held here until Create succeeds, so that an object whose native window was never made is
    // simply deleted on failure.
    auto pWnd = std::make_unique<CSrcEditWnd>();
    std::string strError;
    if (!pWnd->Create(&editor, &strError)) {
        AppErrorStr(__FILE__, __LINE__, strError.c_str());
        // A window made by a half-loaded template goes the toolkit's way.
        if (pWnd->GetHandle()) pWnd.release()->Destroy();
        return nullptr;
    }
    // From here the toolkit owns the window; the view destroys it.
    CSrcEditWnd* pShown = pWnd.release();
    pShown->Show();
    return MakeSrcEditView(pShown);
}

void InstallSrcEditWindow() { InstallSrcEditConsole(); }
