#pragma once

// The studio's sub-part deletion dialog (template 542) and its part tree: the owner's parts with
// check boxes over CSubPartTree; OK removes the checked parts from the owner.
#include <wx/treelist.h>

#include <cstdint>
#include <vector>

#include "actors/model/studio/SubPartTree.h"
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"

class CActor;

// The tree tells its parent that the checks changed (the posted click handled).
wxDECLARE_EVENT(EVT_SUBPART_CHANGED, wxCommandEvent);

class CSubPartCtrl : public wxTreeListCtrl {
public:
    CSubPartCtrl(wxWindow* pParent, int nId, const wxPoint& pos, const wxSize& size);

    CSubPartTree& Model() { return m_tree; }
    void Fill(CActor* pActor);
    size_t CountChecked() const { return m_tree.CountChecked(); }
    std::vector<int32_t> CollectChecked(size_t nMax) const { return m_tree.CollectChecked(nMax); }
    int32_t GetPart(int32_t nItem) const { return m_tree.GetPart(nItem); }
    // The control's item of a model item.
    wxTreeListItem ItemOf(int32_t nItem) const;
    // The posted click: the checks read from the control, passed down and protected as the
    // model says, shown again, and the parent told (EVT_SUBPART_CHANGED, code 1).
    void OnCheckClicked();

private:
    void OnItemChecked(wxTreeListEvent& e);

    CSubPartTree m_tree;
    std::vector<wxTreeListItem> m_items;  // by model item
};

class CASDeleteSubPart : public CveltoDialog {
public:
    CASDeleteSubPart(wxWindow* pParent, CActor* pActor);
    ~CASDeleteSubPart() override;

    bool OnInitDialog() override;
    using CveltoDialog::OnInitDialog;

    CSubPartCtrl* Tree() const { return m_pTree; }
    // OK follows whether anything is checked.
    void TreeChanged();

private:
    void OnOK(wxCommandEvent&);

    CActor* m_pActor;
    CSubPartCtrl* m_pTree = nullptr;
};

// Runs the dialog on the owner actor.
void RunDeleteSubPartDialog();
