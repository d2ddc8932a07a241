/*
 * Puts the display-free dialogs on screen with wxWidgets. CWxModalRunner::Run wraps a CModalDlg in
 * a window built from its template; that window is also the dialog's IDialogView, so events go to
 * the logic and the logic's calls come back to the controls. End only notes the result, and the
 * modal loop is left once the handler has returned. The stack of running dialogs supplies the
 * parent for nested dialogs, message boxes and the save-file dialog. InstallToolkitDialogs plugs
 * all this into the toolkit, and RemoveToolkitDialogs takes it out.
 */
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"
#include "ui/toolkit/ToolkitWindowsPort_ui.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>

#include <memory>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "platform/threads/TaskQueue.h"
#include "platform/text/Text1252.h"
#include "ui/toolkit/dialogs/DialogTemplate_ui.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/dialogs/SaveFileDlg.h"
#include "ui/toolkit/ToolkitWindowsPort_ui.h"

namespace {

// The dialogs running now, innermost last: a dialog opened from a dialog belongs to it.
std::vector<wxWindow*> g_running;

// The low four bits of a box type choose the buttons and the next four the icon: 0x45 is Retry and
// Cancel with the information icon.
constexpr uint32_t kBoxTypeMask = 0xF;
constexpr uint32_t kBoxIconMask = 0xF0;
constexpr uint32_t kOkCancel = 1;
constexpr uint32_t kYesNoCancel = 3;
constexpr uint32_t kRetryCancel = 5;

// The program's texts are 8-bit ANSI; they pass through UTF-8 on the way in here and on the way
// out in FromWx.
wxString ToWx(const std::string& strAnsi) {
    return wxString::FromUTF8(platform::AnsiToUtf8(strAnsi));
}
std::string FromWx(const wxString& text) { return platform::Utf8ToAnsi(text.utf8_string()); }

// Templates number OK and Cancel 1 and 2, while the toolkit has stock ids for them and ties Esc to
// wxID_CANCEL. Ids from events are translated here before the logic sees them; WxId is the
// inverse, used to look controls up.
int TemplateId(int nWxId) {
    if (nWxId == wxID_OK) return kIdOK;
    if (nWxId == wxID_CANCEL) return kIdCancel;
    return nWxId;
}

int WxId(int nId) {
    if (nId == kIdOK) return wxID_OK;
    if (nId == kIdCancel) return wxID_CANCEL;
    return nId;
}

wxWindow* RunningParent() {
    if (!g_running.empty()) return g_running.back();
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

}  // namespace

CModalDlgWnd::CModalDlgWnd(CModalDlg& dlg, wxWindow* pParent)
    : CModalDlgBase(dlg.Template(), pParent), m_dlg(dlg) {}

CModalDlgWnd::~CModalDlgWnd() = default;

int CModalDlgWnd::Run() {
    std::string strError;
    // A template that cannot be built counts as cancelled, with the reason in the log.
    if (!Create(&strError)) {
        DebugLogF("E %s\n", strError.c_str());
        return kDlgCancel;
    }
    // The handlers are bound before the set-up, so an event raised during it reaches the logic.
    // EndWhenDone then finds no modal loop and leaves the ending to the test after OnInitDialog.
    Bind(wxEVT_BUTTON, &CModalDlgWnd::OnButton, this);
    // A click on a radio button is its command, as a button's.
    Bind(wxEVT_RADIOBUTTON, &CModalDlgWnd::OnButton, this);
    Bind(wxEVT_TEXT, &CModalDlgWnd::OnEdit, this);
    Bind(wxEVT_ACTIVATE, &CModalDlgWnd::OnActivate, this);
    Bind(wxEVT_INIT_DIALOG, &CModalDlgWnd::OnShowInit, this);
    Bind(wxEVT_LISTBOX, &CModalDlgWnd::OnListSelect, this);
    Bind(wxEVT_LISTBOX_DCLICK, &CModalDlgWnd::OnListDblClk, this);
    OnCreated();
    // The set-up runs before the window shows, so a dialog that ends in it never appears.
    m_dlg.OnInitDialog(*this);
    if (Ended()) return m_nResult;
    // On the stack only during ShowModal: a dialog opened from a handler gets this one as its
    // parent, while one opened in the set-up gets the window that was in front before.
    g_running.push_back(this);
    int nResult = ShowModal();
    g_running.pop_back();
    // A result given through End wins. Without one the toolkit closed the window itself and its id
    // is translated, wxID_CANCEL becoming 2.
    return m_nResult ? m_nResult : TemplateId(nResult);
}

// Null when the template has no such control; the view methods then do nothing or answer empty, 0,
// false or kListNone.
wxWindow* CModalDlgWnd::Control(int nId) const { return FindWindow(WxId(nId)); }

// The skinned dialog keeps its texts as the program's 8-bit bytes.
void CModalDlgWnd::SetTitle(const std::string& strTitle) {
    CModalDlgBase::SetTitle(wxString::From8BitData(strTitle.c_str()));
}

void CModalDlgWnd::SetSkinCaption(const std::string& strCaption) {
    Skin().m_strCaption = strCaption;
    Refresh();
}

// The order of the casts matters: a text entry can be a wxControl too and would otherwise get a
// label instead of a value. Buttons take the text raw, so an "&" in it still marks a mnemonic.
void CModalDlgWnd::SetText(int nId, const std::string& strText) {
    wxWindow* pWnd = Control(nId);
    if (!pWnd) return;
    // A value set by the dialog is no change by the user.
    if (auto* pEdit = dynamic_cast<wxTextEntry*>(pWnd))
        pEdit->ChangeValue(ToWx(strText));
    else if (auto* pControl = dynamic_cast<wxControl*>(pWnd);
             pControl && !dynamic_cast<wxButton*>(pWnd))
        pControl->SetLabelText(ToWx(strText));  // a message's "&" is no mnemonic
    else
        pWnd->SetLabel(ToWx(strText));
}

std::string CModalDlgWnd::Text(int nId) const {
    wxWindow* pWnd = Control(nId);
    if (!pWnd) return {};
    if (auto* pEdit = dynamic_cast<wxTextEntry*>(pWnd)) return FromWx(pEdit->GetValue());
    if (auto* pControl = dynamic_cast<wxControl*>(pWnd)) return FromWx(pControl->GetLabelText());
    return FromWx(pWnd->GetLabel());
}

void CModalDlgWnd::SetChecked(int nId, bool bChecked) {
    if (auto* pBox = dynamic_cast<wxCheckBox*>(Control(nId))) pBox->SetValue(bChecked);
    // A radio button goes out only when another of its group is checked.
    if (auto* pRadio = dynamic_cast<wxRadioButton*>(Control(nId)); pRadio && bChecked)
        pRadio->SetValue(true);
}

bool CModalDlgWnd::IsChecked(int nId) const {
    if (auto* pRadio = dynamic_cast<wxRadioButton*>(Control(nId))) return pRadio->GetValue();
    auto* pBox = dynamic_cast<wxCheckBox*>(Control(nId));
    return pBox && pBox->GetValue();
}

void CModalDlgWnd::Show(int nId, bool bShow) {
    if (wxWindow* pWnd = Control(nId)) pWnd->Show(bShow);
}

void CModalDlgWnd::Enable(int nId, bool bEnable) {
    if (wxWindow* pWnd = Control(nId)) pWnd->Enable(bEnable);
}

void CModalDlgWnd::SetFocus(int nId) {
    // Remembered as well as set, because showing the dialog can move the focus, and OnShowInit
    // then restores it from here.
    m_nFocus = nId;
    if (wxWindow* pWnd = Control(nId)) pWnd->SetFocus();
}

void CModalDlgWnd::BringToFront() { Raise(); }

void CModalDlgWnd::MakeTopmost() { SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP); }

void CModalDlgWnd::SetSystemIcon(int nId, ESystemIcon icon) {
    auto* pPicture = dynamic_cast<wxStaticBitmap*>(Control(nId));
    if (!pPicture) return;
    wxArtID id = wxART_INFORMATION;
    switch (icon) {
        case ESystemIcon::Information:
            id = wxART_INFORMATION;
            break;
        case ESystemIcon::Warning:
            id = wxART_WARNING;
            break;
        case ESystemIcon::Question:
            id = wxART_QUESTION;
            break;
        case ESystemIcon::Error:
            id = wxART_ERROR;
            break;
    }
    pPicture->SetBitmap(wxArtProvider::GetBitmap(id, wxART_MESSAGE_BOX));
}

void CModalDlgWnd::SetIntegerRange(int nId, int32_t nMin, int32_t nMax) {
    wxWindow* pWnd = Control(nId);
    if (!pWnd) return;
    // No variable is bound to the validator: it limits the typing and checks the range, and the
    // logic reads the value through Text. SetValidator keeps a copy of its own, so a local one
    // will do.
    wxIntegerValidator<int32_t> validator;
    validator.SetRange(nMin, nMax);
    pWnd->SetValidator(validator);
}

// The limits passed in go unused, since the validator set by SetIntegerRange holds them. Without a
// validator the control just gets the focus.
void CModalDlgWnd::ReportInvalidInteger(int nId, int32_t, int32_t) {
    wxWindow* pWnd = Control(nId);
    if (!pWnd) return;
    // The validator tells the user the range in the class library's words.
    if (wxValidator* pValidator = pWnd->GetValidator()) pValidator->Validate(this);
    pWnd->SetFocus();
}

void CModalDlgWnd::StartMessagePicture(std::string_view strName) {
    StartPicture(strName, kMessagePictureLeft, kMessagePictureTop, true);
}

void CModalDlgWnd::StartPinPicture(std::string_view strName, int32_t x, int32_t y) {
    StartPicture(strName, x, y, false);
}

void CModalDlgWnd::RedrawPicture() {
    // An x of kNoPicture marks that there is no picture to redraw. The background is not erased
    // first, which spares a flicker.
    if (PictureRect().x != kNoPicture && Client()) Client()->RefreshRect(PictureRect(), false);
}

void CModalDlgWnd::ListReset(int nId) {
    // List boxes and combo boxes share wxItemContainer, so one cast serves both; a control without
    // a list is left alone.
    if (auto* pList = dynamic_cast<wxItemContainer*>(Control(nId))) pList->Clear();
}

void CModalDlgWnd::ListAdd(int nId, const std::string& strText) {
    if (auto* pList = dynamic_cast<wxItemContainer*>(Control(nId))) pList->Append(ToWx(strText));
}

int32_t CModalDlgWnd::ListCount(int nId) const {
    auto* pList = dynamic_cast<wxItemContainer*>(Control(nId));
    return pList ? int32_t(pList->GetCount()) : 0;
}

std::string CModalDlgWnd::ListText(int nId, int32_t nIndex) const {
    auto* pList = dynamic_cast<wxItemContainer*>(Control(nId));
    // Checked here because the toolkit asserts on an index out of range. The negative test comes
    // first, as the unsigned cast would turn -1 into a huge number.
    if (!pList || nIndex < 0 || unsigned(nIndex) >= pList->GetCount()) return {};
    return FromWx(pList->GetString(unsigned(nIndex)));
}

int32_t CModalDlgWnd::ListFind(int nId, const std::string& strText) const {
    auto* pList = dynamic_cast<wxItemContainer*>(Control(nId));
    if (!pList) return kListNone;
    int nFound = pList->FindString(ToWx(strText), true);
    return nFound == wxNOT_FOUND ? kListNone : int32_t(nFound);
}

int32_t CModalDlgWnd::ListSelection(int nId) const {
    auto* pList = dynamic_cast<wxItemContainer*>(Control(nId));
    if (!pList) return kListNone;
    int nSel = pList->GetSelection();
    return nSel == wxNOT_FOUND ? kListNone : int32_t(nSel);
}

void CModalDlgWnd::ListSelect(int nId, int32_t nIndex) {
    auto* pList = dynamic_cast<wxItemContainer*>(Control(nId));
    if (!pList) return;
    // wxNOT_FOUND clears the selection. Setting one from code raises no list event, so OnSelChange
    // is not called for it.
    if (nIndex < 0 || unsigned(nIndex) >= pList->GetCount())
        pList->SetSelection(wxNOT_FOUND);
    else
        pList->SetSelection(nIndex);
}

CRectL CModalDlgWnd::ControlRect(int nId) const {
    wxWindow* pWnd = Control(nId);
    if (!pWnd) return {};
    // Controls live in the content panel: their rectangle there is the client rectangle.
    wxRect rc = pWnd->GetRect();
    // Right and bottom lie one past the last pixel: x 10 with width 80 gives 10 to 90. MoveControl
    // subtracts them again, so a rectangle survives the round trip.
    return {rc.x, rc.y, rc.x + rc.width, rc.y + rc.height};
}

void CModalDlgWnd::MoveControl(int nId, const CRectL& rc) {
    if (wxWindow* pWnd = Control(nId))
        pWnd->SetSize(rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop);
}

// The set-up runs before the content has its final size: the template's is the one it takes.
CRectL CModalDlgWnd::ClientRect() const {
    const wxSize& size = TemplateClientSize();
    return {0, 0, size.x, size.y};
}

void CModalDlgWnd::RedrawControl(int nId) {
    if (wxWindow* pWnd = Control(nId)) pWnd->Refresh(false);
}

void CModalDlgWnd::OnListDblClk(wxCommandEvent& event) {
    m_dlg.OnListDblClk(TemplateId(event.GetId()), *this);
    EndWhenDone();
}

void CModalDlgWnd::OnListSelect(wxCommandEvent& event) {
    m_dlg.OnSelChange(TemplateId(event.GetId()), *this);
    EndWhenDone();
}

void CModalDlgWnd::End(int nResult) {
    // The first result counts and later calls change nothing. 0 stands for no result yet, so a
    // result must be non-zero.
    if (!m_nResult) m_nResult = nResult;
}

void CModalDlgWnd::OnButton(wxCommandEvent& event) {
    m_dlg.OnCommand(TemplateId(event.GetId()), *this);
    EndWhenDone();
}

void CModalDlgWnd::OnEdit(wxCommandEvent& event) {
    m_dlg.OnEditChange(TemplateId(event.GetId()), *this);
    EndWhenDone();
}

void CModalDlgWnd::OnActivate(wxActivateEvent& event) {
    event.Skip();
    if (event.GetActive()) m_dlg.OnActivate(*this);
}

void CModalDlgWnd::OnShowInit(wxInitDialogEvent& event) {
    // The skinned dialog's own set-up follows; the values are the dialog logic's, and only
    // the focus it asked for is put back once shown.
    event.Skip();
    // 0 means that no focus was asked for. CallAfter puts the call behind the event now being
    // handled, and the control is looked up again at that time.
    if (m_nFocus)
        CallAfter([this] {
            if (wxWindow* pWnd = Control(m_nFocus)) pWnd->SetFocus();
        });
}

void CModalDlgWnd::EndWhenDone() {
    // EndModal is valid only inside ShowModal, and calling it after the handler keeps the window
    // usable for the rest of that handler.
    if (Ended() && IsModal()) EndModal(m_nResult);
}

int CWxModalRunner::Run(CModalDlg& dlg) {
    // The window lives for this one run, while dlg belongs to the caller, who can read its fields
    // afterwards.
    CModalDlgWnd wnd(dlg, RunningParent());
    return wnd.Run();
}

// Boxes with Retry, Abort or Ignore borrow the OK and Cancel or the Yes, No and Cancel layout.
// ShowWxMessageBox relabels the buttons and MessageBoxAnswer maps the ids back, so the three must
// change together.
long MessageBoxWxStyle(uint32_t nType) {
    long nStyle = 0;
    switch (nType & kBoxTypeMask) {
        case kOkCancel:
        case kRetryCancel:
            nStyle = wxOK | wxCANCEL;
            break;
        case MB_ABORTRETRYIGNORE:
        case kYesNoCancel:
            nStyle = wxYES_NO | wxCANCEL;
            break;
        case MB_YESNO:
            nStyle = wxYES_NO;
            break;
        default:
            nStyle = wxOK;
            break;
    }
    switch (nType & kBoxIconMask) {
        case MB_ICONERROR:
            nStyle |= wxICON_ERROR;
            break;
        case MB_ICONQUESTION:
            nStyle |= wxICON_QUESTION;
            break;
        case MB_ICONWARNING:
            nStyle |= wxICON_WARNING;
            break;
        case kBoxIconInformation:
            nStyle |= wxICON_INFORMATION;
            break;
        default:
            nStyle |= wxICON_NONE;
            break;
    }
    return nStyle;
}

int MessageBoxAnswer(uint32_t nType, int nWxAnswer) {
    switch (nType & kBoxTypeMask) {
        case kOkCancel:
            return nWxAnswer == wxID_OK ? IDOK : IDCANCEL;
        case kRetryCancel:
            return nWxAnswer == wxID_OK ? IDRETRY : IDCANCEL;
        case MB_ABORTRETRYIGNORE:
            // Abort sits on Yes, Retry on No and Ignore on Cancel, in the order of the labels
            // ShowWxMessageBox sets.
            return nWxAnswer == wxID_YES ? IDABORT : nWxAnswer == wxID_NO ? IDRETRY : IDIGNORE;
        case kYesNoCancel:
            return nWxAnswer == wxID_YES ? IDYES : nWxAnswer == wxID_NO ? IDNO : IDCANCEL;
        case MB_YESNO:
            return nWxAnswer == wxID_YES ? IDYES : IDNO;
        default:
            // A box with OK alone answers IDOK however it was closed.
            return IDOK;
    }
}

int ShowWxMessageBox(const std::string& strText, const std::string& strCaption, uint32_t nType) {
    try {
        return platform::MainQueue().Send([&] {
            wxMessageDialog box(RunningParent(), ToWx(strText), ToWx(strCaption),
                                MessageBoxWxStyle(nType));
            uint32_t nButtons = nType & kBoxTypeMask;
            // Abort, Retry and Ignore are no stock buttons of the toolkit: their labels are text.
            if (nButtons == MB_ABORTRETRYIGNORE)
                box.SetYesNoCancelLabels("&Abort", "&Retry", "&Ignore");
            else if (nButtons == kRetryCancel)
                box.SetOKCancelLabels("&Retry", wxID_CANCEL);
            return MessageBoxAnswer(nType, box.ShowModal());
        });
    } catch (const platform::CQueueClosed&) {
        // A queue closed at shut-down answers as a cancelled box, whatever buttons were asked for.
        return IDCANCEL;
    }
}

namespace {

// The toolkit's port before the message box came, put back when it goes.
std::shared_ptr<IToolkitPort> g_pPortBeforeBox;

// The save-file dialog on the main thread, parented like the template dialogs.
std::optional<std::string> ShowWxSaveFileDialog(const CSaveFileRequest& request) {
    try {
        return platform::MainQueue().Send([&]() -> std::optional<std::string> {
            long nStyle = wxFD_SAVE;
            if (request.m_bOverwritePrompt) nStyle |= wxFD_OVERWRITE_PROMPT;
            wxFileDialog dlg(RunningParent(), wxEmptyString, ToWx(request.m_strFolder),
                             ToWx(request.m_strName), "*", nStyle);
            // A cancelled dialog and a closed queue look the same to the caller: no path.
            if (dlg.ShowModal() != wxID_OK) return std::nullopt;
            return FromWx(dlg.GetPath());
        });
    } catch (const platform::CQueueClosed&) {
        return std::nullopt;
    }
}

}  // namespace

// The order counts: InstallMessageDialogs makes sure that a port is there, and that port is then
// remembered while CToolkitWindowsPort takes its place.
void InstallToolkitDialogs() {
    SetModalRunner(std::make_shared<CWxModalRunner>());
    InstallMessageDialogs();
    SetSaveFileChooser(ShowWxSaveFileDialog);
    g_pPortBeforeBox = InstallToolkitPort(std::make_shared<CToolkitWindowsPort>());
}

void RemoveToolkitDialogs() {
    // The earlier port goes back first, because RemoveMessageDialogs takes out its own port only
    // when it finds it installed. In the other order it would find the windows port and leave it,
    // and its own port would then be put back and stay.
    InstallToolkitPort(std::move(g_pPortBeforeBox));
    RemoveMessageDialogs();
    SetSaveFileChooser(nullptr);
    SetModalRunner(nullptr);
}
