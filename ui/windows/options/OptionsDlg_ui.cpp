/*
 * Runs the options dialog as a modal window over a COptionsBook and connects each page model with
 * the panel that shows it. Start-up code registers the runner; OnInitDialog then makes one hidden
 * panel for each page, builds the topic tree and ties every item to its panel. A selection change
 * deactivates and hides the old page, then shows the new one. Control events travel from the panel
 * to the model's OnCommand, while the model reads and writes controls by id through the panel. The
 * models outlast the panels, so the run must end by taking their controls away.
 */
#include "ui/windows/options/OptionsDlg_ui.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "app/frame/MainFrame_ui.h"
#include "base/text/FontText_ui.h"
#include "platform/files/ResourcePack.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/dialogs/DialogTemplate_ui.h"
#include "ui/windows/TextEntry_ui.h"
#include "ui/toolkit/skin/SkinDialogControls_ui.h"
#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/controls/GroupLabel_ui.h"
#include "ui/windows/options/OptionsDisplay.h"
#include "ui/windows/options/OptionsGeneral.h"

namespace {

// Set by the dialog's constructor and cleared twice: at the end of the run, because Destroy only
// schedules the deletion, and in the destructor for a dialog that goes another way.
COptionsDlg* g_pRunningDlg = nullptr;

// The item data: the page window of the item.
class CItemPage : public wxTreeItemData {
public:
    explicit CItemPage(COptionsPageWnd* pWnd) : m_pWnd(pWnd) {}
    // Not owned. Null when the page's panel could not be made, so the selection handlers test it
    // before use.
    COptionsPageWnd* m_pWnd;
};


// Blocks until the dialog closes. The result is 1 for OK and 0 for every other way of closing.
int RunOptionsDialog(COptionsBook& book) {
    wxWindow* pParent = CMainFrameWnd::Get();
    if (!pParent && wxTheApp) pParent = wxTheApp->GetTopWindow();
    auto* pDlg = new COptionsDlg(book, pParent);
    const int nResult = pDlg->ShowModal();
    // The page last shown is deactivated while it still has its controls, so this must stay ahead
    // of the loop that takes them away.
    pDlg->DeactivateSelected();
    // The models outlive the windows: they forget their controls.
    for (COptionsPage* pPage : book.CreationOrder()) pPage->SetControls(nullptr);
    // The window goes at the next idle time; the run is over now.
    g_pRunningDlg = nullptr;
    pDlg->Destroy();
    return nResult == wxID_OK ? 1 : 0;
}

// The initializer runs during static initialization: the comma operator makes both registrations
// in turn and then yields true. The variable itself carries no information.
[[maybe_unused]] const bool g_bRegistered =
    (SetOptionsDialogRunner(&RunOptionsDialog),
     SetOptionsFontChooser([](std::string_view strName, std::string_view strDefault) {
         return ChooseFontSetting(strName, strDefault);
     }),
     true);

}  // namespace

// ---- the page windows ----

bool COptionsPageWnd::Create(wxWindow* pParent, std::string* pstrError) {
    // On failure no handler is bound and the model gets no controls, so the caller can simply
    // delete the panel.
    if (!LoadPanelTemplate(this, pParent, m_page.Template(), pstrError)) return false;
    // Tells wxWidgets that OnPaint draws the whole background, so it is not erased first, which
    // would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &COptionsPageWnd::OnPaint, this);
    SkinDialogControls(this);
    FitSkinButtons(this);
    // Command events climb from a child control to its parent, so one handler on the panel serves
    // all check boxes; the event's id is the control's id. The same holds for the other kinds
    // below.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) { m_page.OnCommand(event.GetId()); });
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent& event) { m_page.OnCommand(event.GetId()); });
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { m_page.OnCommand(event.GetId()); });
    Bind(wxEVT_SLIDER, [this](wxCommandEvent& event) { m_page.OnCommand(event.GetId()); });
    // Typing only: the exchange fills boxes without a notice.
    Bind(wxEVT_TEXT, [this](wxCommandEvent& event) { m_page.OnCommand(event.GetId()); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        event.Skip();
        m_page.OnCommand(event.GetId());
    });
    if (auto* pChat = dynamic_cast<COptionsChat*>(&m_page)) {
        // Handlers bound later are tried first, so this one takes the font button before the
        // general button handler above. It does not skip the event, and so OnCommand is not called
        // for that button.
        Bind(wxEVT_BUTTON, [pChat](wxCommandEvent&) { pChat->ChooseFont(ChooseFontText(pChat->m_strFont)); },
             kOptChatFont);
    }
    if (dynamic_cast<COptionsDispAdv*>(&m_page)) {
        if (auto* pStatic = dynamic_cast<wxStaticText*>(FindWindow(kOptDispAdvLabel)))
            CGroupLabel::Attach(pStatic);
    }
    if (dynamic_cast<COptionsStyle*>(&m_page)) {
        // The list fills the page whatever size the dialog gives it.
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            // Lets the panel's own size handling run as well.
            event.Skip();
            if (wxWindow* pList = FindWindow(kOptStyleList)) pList->SetSize(GetClientRect());
        });
    }
    // Comes last, so that whatever the model does with its controls finds the template's children
    // and the handlers in place.
    m_page.SetControls(this);
    return true;
}

void COptionsPageWnd::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PaintDialogBackground(dc, this, GetClientRect());
}

// An id that is missing or belongs to another kind of control reads as off.
bool COptionsPageWnd::GetCheck(int nId) {
    wxWindow* pWnd = FindWindow(nId);
    if (auto* pRadio = dynamic_cast<wxRadioButton*>(pWnd)) return pRadio->GetValue();
    auto* pBox = dynamic_cast<wxCheckBox*>(pWnd);
    return pBox && pBox->GetValue();
}

void COptionsPageWnd::SetCheck(int nId, bool bOn) {
    wxWindow* pWnd = FindWindow(nId);
    if (auto* pRadio = dynamic_cast<wxRadioButton*>(pWnd)) pRadio->SetValue(bOn);
    if (auto* pBox = dynamic_cast<wxCheckBox*>(pWnd)) pBox->SetValue(bOn);
}

// One number stands for a slider's value or for the selected index of a choice or list. No
// selection gives wxNOT_FOUND (-1), while a missing control gives 0, the same as the first item.
int COptionsPageWnd::GetPos(int nId) {
    wxWindow* pWnd = FindWindow(nId);
    if (auto* pSlider = dynamic_cast<wxSlider*>(pWnd)) return pSlider->GetValue();
    if (auto* pChoice = dynamic_cast<wxChoice*>(pWnd)) return pChoice->GetSelection();
    if (auto* pList = dynamic_cast<wxListBox*>(pWnd)) return pList->GetSelection();
    return 0;
}

// An index outside the list clears the selection: with three items, 0 to 2 select, while 3 or -1
// leave nothing selected. The items must therefore be filled in before the position is set.
void COptionsPageWnd::SetPos(int nId, int nPos) {
    wxWindow* pWnd = FindWindow(nId);
    if (auto* pSlider = dynamic_cast<wxSlider*>(pWnd)) pSlider->SetValue(nPos);
    if (auto* pChoice = dynamic_cast<wxChoice*>(pWnd))
        pChoice->SetSelection(nPos >= 0 && unsigned(nPos) < pChoice->GetCount() ? nPos : wxNOT_FOUND);
    if (auto* pList = dynamic_cast<wxListBox*>(pWnd)) {
        if (nPos >= 0 && unsigned(nPos) < pList->GetCount())
            pList->SetSelection(nPos);
        else if (pList->GetSelection() != wxNOT_FOUND)
            pList->Deselect(pList->GetSelection());
    }
}

void COptionsPageWnd::SetRange(int nId, int nMin, int nMax) {
    if (auto* pSlider = dynamic_cast<wxSlider*>(FindWindow(nId))) pSlider->SetRange(nMin, nMax);
}

void COptionsPageWnd::ShowControl(int nId, bool bShow) {
    if (wxWindow* pWnd = FindWindow(nId)) pWnd->Show(bShow);
}

void COptionsPageWnd::SetItems(int nId, const std::vector<std::string>& items) {
    // Choices and list boxes share the wxItemContainer interface, so one pointer can fill either
    // kind. Clearing the items also drops the selection.
    wxItemContainer* pList = dynamic_cast<wxChoice*>(FindWindow(nId));
    if (!pList) pList = dynamic_cast<wxListBox*>(FindWindow(nId));
    if (!pList) return;
    pList->Clear();
    for (const std::string& strItem : items) pList->Append(SkinWxText(strItem));
}

std::string COptionsPageWnd::GetText(int nId) {
    auto* pEdit = dynamic_cast<wxTextCtrl*>(FindWindow(nId));
    return pEdit ? SkinText(pEdit->GetValue()) : std::string();
}

void COptionsPageWnd::SetText(int nId, const std::string& strText) {
    // ChangeValue sends no wxEVT_TEXT. With SetValue, filling a box would call the model's
    // OnCommand as if the user had typed.
    if (auto* pEdit = dynamic_cast<wxTextCtrl*>(FindWindow(nId)))
        pEdit->ChangeValue(SkinWxText(strText));
}

void COptionsPageWnd::Enable(int nId, bool bEnable) {
    if (wxWindow* pWnd = FindWindow(nId)) pWnd->Enable(bEnable);
}

// ---- the dialog ----

COptionsDlg::COptionsDlg(COptionsBook& book, wxWindow* pParent)
    : CveltoDialog(kTplOptionsDlg, pParent), m_book(book) {
    Skin().m_strCaption = platform::ResourceString(kStrOptionsCaption).value_or("");
    g_pRunningDlg = this;
}

COptionsDlg::~COptionsDlg() {
    // The comparison keeps a dialog that is deleted late from clearing the pointer of a newer one.
    if (g_pRunningDlg == this) g_pRunningDlg = nullptr;
}

bool COptionsDlg::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    wxWindow* pClient = Client();
    m_pTree = dynamic_cast<wxTreeCtrl*>(pClient->FindWindow(kOptTree));
    // Without the placeholder the rectangle stays empty, and the pages get no area.
    if (wxWindow* pPlace = pClient->FindWindow(kOptPlaceholder)) m_rcPage = pPlace->GetRect();
    // The pages first, so that each tree item carries its page's window.
    m_book.CreatePages([&](COptionsPage& page) {
        auto* pWnd = new COptionsPageWnd(page);
        std::string strError;
        if (!pWnd->Create(pClient, &strError)) {
            // Only this page is given up; the return leaves the lambda and the other pages are
            // still made. Its tree item is added all the same, with a null window.
            delete pWnd;
            wxLogDebug("%s", strError);
            return;
        }
        pWnd->SetSize(m_rcPage);
        pWnd->Hide();
        m_windows.push_back(pWnd);
    });
    if (m_pTree) {
        auto* pImages = new wxImageList(16, 16);
        // The order of the two images matters: AppendItem below names 0 for the normal state and 1
        // for the selected one.
        pImages->Add(wxArtProvider::GetBitmap(wxART_FOLDER, wxART_OTHER, wxSize(16, 16)));
        pImages->Add(wxArtProvider::GetBitmap(wxART_FOLDER_OPEN, wxART_OTHER, wxSize(16, 16)));
        // Assigning, unlike setting, hands the list to the tree, which deletes it.
        m_pTree->AssignImageList(pImages);
        const wxTreeItemId root = m_pTree->AddRoot("");
        std::vector<wxTreeItemId> parents{root};
        for (const COptionsTreeItem& item : m_book.TreeItems()) {
            // Cuts the path back so that its last entry is the parent for this depth. For depths
            // 0, 1, 1, 0 the first item goes under the root, the next two under the first, and the
            // fourth finds only the root left. An item may be at most one level deeper than the
            // one before it, or the path would be padded with invalid ids.
            parents.resize(size_t(item.nDepth) + 1);
            COptionsPageWnd* pWnd = WindowOf(item.pPage);
            const wxTreeItemId id =
                m_pTree->AppendItem(parents.back(), SkinWxText(item.strText), 0, 1);
            // The tree owns the item data and deletes it with the item; the panel it points to
            // belongs to the client window.
            m_pTree->SetItemData(id, new CItemPage(pWnd));
            parents.push_back(id);
            // Null windows are kept too, so that an index here matches the item's place in the
            // tree.
            m_items.push_back(pWnd);
        }
        m_pTree->ExpandAll();
        m_pTree->Bind(wxEVT_TREE_SEL_CHANGING, &COptionsDlg::OnSelChanging, this);
        m_pTree->Bind(wxEVT_TREE_SEL_CHANGED, &COptionsDlg::OnSelChanged, this);
    }
    ApplyStyleToControls();
    // Until now the selection handlers return early, so selections made while the tree is built
    // neither show nor deactivate a page.
    m_bReady = 1;
    Raise();
    return true;
}

// Matches by the model's address. Null means that the page's panel was not made.
COptionsPageWnd* COptionsDlg::WindowOf(COptionsPage* pPage) const {
    for (COptionsPageWnd* pWnd : m_windows)
        if (&pWnd->Page() == pPage) return pWnd;
    return nullptr;
}

COptionsPageWnd* COptionsDlg::ItemPage(size_t nItem) const {
    return nItem < m_items.size() ? m_items[nItem] : nullptr;
}

// Relies on at most one panel being visible, which holds because the old page is hidden before the
// new one is shown.
COptionsPageWnd* COptionsDlg::ShownPage() const {
    for (COptionsPageWnd* pWnd : m_windows)
        if (pWnd->IsShown()) return pWnd;
    return nullptr;
}

// Counts the items without the root. The tree sends its usual selection events, so the pages
// change through the two handlers below; an index past the end does nothing.
void COptionsDlg::SelectItem(size_t nItem) {
    if (!m_pTree) return;
    wxTreeItemIdValue cookie;
    std::vector<wxTreeItemId> order;
    // Depth first, as the items were added.
    std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
        for (wxTreeItemId id = m_pTree->GetFirstChild(parent, cookie); id.IsOk();
             id = m_pTree->GetNextChild(parent, cookie)) {
            order.push_back(id);
            // All levels of the recursion share one cookie, and the inner walk overwrites it.
            // Without the restore, GetNextChild would continue from the wrong place.
            wxTreeItemIdValue saved = cookie;
            walk(id);
            cookie = saved;
        }
    };
    walk(m_pTree->GetRootItem());
    if (nItem < order.size()) m_pTree->SelectItem(order[nItem]);
}

void COptionsDlg::OnSelChanging(wxTreeEvent& event) {
    event.Skip();
    if (!m_bReady || !m_pTree) return;
    // When the event names no old item, the tree's selection serves instead, as it has not moved
    // yet at this point. Neither exists at the first pick, and then there is no page to leave.
    const wxTreeItemId old = event.GetOldItem().IsOk() ? event.GetOldItem() : m_pTree->GetSelection();
    if (!old.IsOk()) return;
    auto* pData = dynamic_cast<CItemPage*>(m_pTree->GetItemData(old));
    if (!pData || !pData->m_pWnd) return;
    // A failed validation has shown its message; the page is left anyway.
    pData->m_pWnd->Page().KillActive();
    pData->m_pWnd->Hide();
}

void COptionsDlg::OnSelChanged(wxTreeEvent& event) {
    event.Skip();
    if (!m_bReady || !m_pTree || !event.GetItem().IsOk()) return;
    auto* pData = dynamic_cast<CItemPage*>(m_pTree->GetItemData(event.GetItem()));
    if (pData && pData->m_pWnd) pData->m_pWnd->Show();
}

// Closing the dialog is no selection change, so OnSelChanging does not run for the last page; this
// gives it the same KillActive.
void COptionsDlg::DeactivateSelected() {
    if (!m_pTree) return;
    const wxTreeItemId sel = m_pTree->GetSelection();
    if (!sel.IsOk()) return;
    auto* pData = dynamic_cast<CItemPage*>(m_pTree->GetItemData(sel));
    if (pData && pData->m_pWnd) pData->m_pWnd->Page().KillActive();
}

COptionsDlg* RunningOptionsDlg() { return g_pRunningDlg; }
