#pragma once

// The options dialog's windows: the skinned dialog (template 496) with the topic tree (1271) and
// beside it, on the placeholder's rectangle (1273), the selected topic's page, each page a panel
// made from its template. The rules live in COptionsBook and the pages' models (Options.h).
#include <wx/panel.h>

#include <functional>
#include <memory>
#include <vector>

#include "ui/toolkit/dialogs/CveltoDialog_ui.h"
#include "ui/windows/options/Options.h"

class wxTreeCtrl;
class wxTreeEvent;

// A page's window: the panel of its template, answering the model's exchange.
class COptionsPageWnd : public wxPanel, public IOptionsControls {
public:
    COptionsPageWnd(COptionsPage& page) : m_page(page) {}
    bool Create(wxWindow* pParent, std::string* pstrError);
    COptionsPage& Page() { return m_page; }

    bool GetCheck(int nId) override;
    void SetCheck(int nId, bool bOn) override;
    std::string GetText(int nId) override;
    void SetText(int nId, const std::string& strText) override;
    void Enable(int nId, bool bEnable) override;
    int GetPos(int nId) override;
    void SetPos(int nId, int nPos) override;
    void SetRange(int nId, int nMin, int nMax) override;
    void SetItems(int nId, const std::vector<std::string>& items) override;
    void ShowControl(int nId, bool bShow) override;

private:
    void OnPaint(wxPaintEvent& event);

    COptionsPage& m_page;
};

class COptionsDlg : public CveltoDialog {
public:
    COptionsDlg(COptionsBook& book, wxWindow* pParent);
    ~COptionsDlg() override;

    bool OnInitDialog() override;
    using CveltoDialog::OnInitDialog;
    // The page of the selected item deactivates (the dialog's window goes).
    void DeactivateSelected();

    wxTreeCtrl* Tree() const { return m_pTree; }
    // The page window of a tree item, in display order.
    COptionsPageWnd* ItemPage(size_t nItem) const;
    size_t ItemCount() const { return m_items.size(); }
    // Selects the item as the user's click does.
    void SelectItem(size_t nItem);
    // The page shown now; null before the user picked one.
    COptionsPageWnd* ShownPage() const;
    const wxRect& PageRect() const { return m_rcPage; }
    bool Ready() const { return m_bReady != 0; }

private:
    void OnSelChanging(wxTreeEvent& event);
    void OnSelChanged(wxTreeEvent& event);
    COptionsPageWnd* WindowOf(COptionsPage* pPage) const;

    COptionsBook& m_book;
    wxTreeCtrl* m_pTree = nullptr;
    int32_t m_bReady = 0;
    wxRect m_rcPage;
    std::vector<COptionsPageWnd*> m_windows;  // children of the client: wx destroys them
    std::vector<COptionsPageWnd*> m_items;    // each tree item's page window
};

// The dialog of the run in progress (tests and the voice pages); null outside one.
COptionsDlg* RunningOptionsDlg();
