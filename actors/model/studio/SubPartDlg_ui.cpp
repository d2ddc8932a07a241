/*
 * Lets the user tick parts of an actor in a tree and removes the ticked ones. CSubPartTree holds
 * the hierarchy and the check rules, while the control mirrors it, with m_items mapping each model
 * index to its wx item. A click travels from the control into the model, back to the boxes, and
 * then as EVT_SUBPART_CHANGED to the dialog, which enables OK by the model's count. The model must
 * therefore be filled before the checks mean anything.
 */
#include "actors/model/studio/SubPartDlg_ui.h"

#include "base/ports/ActorsPort.h"
#include "platform/text/Text1252.h"

wxDEFINE_EVENT(EVT_SUBPART_CHANGED, wxCommandEvent);

namespace {

// The notification code the dialog's tree sends when its checks changed.
constexpr int kTreeChanged = 1;

}  // namespace

CSubPartCtrl::CSubPartCtrl(wxWindow* pParent, int nId, const wxPoint& pos, const wxSize& size)
    : wxTreeListCtrl(pParent, nId, pos, size, wxTL_SINGLE | wxTL_CHECKBOX | wxBORDER_SIMPLE) {
    // Leaves 8 pixels of the width free; a control 8 pixels wide or less lets the column size
    // itself.
    AppendColumn(wxString(), size.x > 8 ? size.x - 8 : wxCOL_WIDTH_AUTOSIZE);
    Bind(wxEVT_TREELIST_ITEM_CHECKED, &CSubPartCtrl::OnItemChecked, this);
}

void CSubPartCtrl::Fill(CActor* pActor) {
    DeleteAllItems();
    m_items.clear();
    m_tree.Fill(pActor);
    const std::vector<CSubPartTree::CItem>& items = m_tree.Items();
    // Sized up front because the walk below fills the entries in tree order, not in index order.
    m_items.resize(items.size());
    // Parents first, each level in the model's sorted order.
    std::vector<std::pair<int32_t, wxTreeListItem>> pending;
    // The pending list is popped from its back, so siblings are pushed in reverse: A, B, C go in
    // as C, B, A and are appended as A, B, C.
    for (auto it = m_tree.TopItems().rbegin(); it != m_tree.TopItems().rend(); ++it)
        pending.push_back({*it, GetRootItem()});
    while (!pending.empty()) {
        const auto [nItem, parent] = pending.back();
        pending.pop_back();
        const CSubPartTree::CItem& item = items[size_t(nItem)];
        m_items[size_t(nItem)] =
            AppendItem(parent, wxString::FromUTF8(platform::AnsiToUtf8(item.strName)));
        for (auto it = item.children.rbegin(); it != item.children.rend(); ++it)
            pending.push_back({*it, m_items[size_t(nItem)]});
    }
    // Done once all items exist, since an item can only be opened after its children were
    // appended.
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].children.empty()) Expand(m_items[i]);
}

wxTreeListItem CSubPartCtrl::ItemOf(int32_t nItem) const {
    return nItem >= 0 && size_t(nItem) < m_items.size() ? m_items[size_t(nItem)] : wxTreeListItem();
}

void CSubPartCtrl::OnItemChecked(wxTreeListEvent&) {
    // Answered after the click, as the posted message was, when the box shows its new state.
    CallAfter(&CSubPartCtrl::OnCheckClicked);
}

void CSubPartCtrl::OnCheckClicked() {
    // All boxes are read before the model applies its rules, then all are written back. With
    // propagation on, unticking a child of a ticked parent therefore does not last: the parent's
    // check passes down and the child's box is ticked again.
    for (size_t i = 0; i < m_items.size(); ++i)
        m_tree.SetChecked(int32_t(i), GetCheckedState(m_items[i]) == wxCHK_CHECKED);
    m_tree.OnCheckClicked();
    for (size_t i = 0; i < m_items.size(); ++i)
        CheckItem(m_items[i], m_tree.IsChecked(int32_t(i)) ? wxCHK_CHECKED : wxCHK_UNCHECKED);
    // Queued rather than handled at once, and as a command event it can climb from the control's
    // parent to the dialog that bound it.
    wxCommandEvent changed(EVT_SUBPART_CHANGED, GetId());
    changed.SetInt(kTreeChanged);
    changed.SetEventObject(this);
    GetParent()->GetEventHandler()->AddPendingEvent(changed);
}

CASDeleteSubPart::CASDeleteSubPart(wxWindow* pParent, CActor* pActor)
    : CveltoDialog(kDeleteSubPartTemplate, pParent), m_pActor(pActor) {
    Bind(wxEVT_BUTTON, &CASDeleteSubPart::OnOK, this, wxID_OK);
    Bind(
        EVT_SUBPART_CHANGED,
        [this](wxCommandEvent& e) {
            if (e.GetInt() == kTreeChanged) TreeChanged();
        },
        kIdSubPartTree);
}

CASDeleteSubPart::~CASDeleteSubPart() = default;

bool CASDeleteSubPart::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    // The tree is made only once; a later call keeps the control and just fills it again. Without
    // the placeholder window the 300 by 300 rectangle is used.
    if (!m_pTree) {
        wxRect rc(0, 0, 300, 300);
        if (wxWindow* pPlace = Client()->FindWindow(kIdSubPartPlace)) {
            rc = wxRect(0, pPlace->GetRect().y, pPlace->GetRect().width, pPlace->GetRect().height);
            pPlace->Hide();
        }
        m_pTree = new CSubPartCtrl(Client(), kIdSubPartTree, rc.GetPosition(), rc.GetSize());
    }
    // Set before the user can click: protected items lose their check again on each click, and a
    // ticked part takes its descendants along.
    m_pTree->Model().m_bProtectionOff = false;
    m_pTree->Model().m_bPropagate = true;
    m_pTree->Fill(m_pActor);
    // Stays disabled until TreeChanged finds at least one checked part.
    if (wxWindow* pOK = Client()->FindWindow(wxID_OK)) pOK->Disable();
    return true;
}

void CASDeleteSubPart::TreeChanged() {
    if (wxWindow* pOK = Client()->FindWindow(wxID_OK))
        pOK->Enable(m_pTree && m_pTree->CountChecked() >= 1);
}

void CASDeleteSubPart::OnOK(wxCommandEvent&) {
    if (!m_pTree || m_pTree->CountChecked() < 1) return;
    std::vector<int32_t> parts;
    // CollectChecked returns model item indices, but DeleteSubParts works on template part
    // numbers, so each one is translated first.
    for (int32_t nItem : m_pTree->CollectChecked(kSubPartMax))
        parts.push_back(m_pTree->GetPart(nItem));
    DeleteSubParts(m_pActor, parts);
    EndModal(wxID_OK);
}

void RunDeleteSubPartDialog() {
    CASDeleteSubPart dlg(nullptr, ActorsPort()->OwnerActor());
    dlg.ShowModal();
}
