#pragma once

// A modal runner for tests: each DoModal takes the next script, runs the dialog's set-up
// against a recording view and then plays the script's steps (press a button, tick a box,
// type a text, close, check the view) until the dialog ends. Every run is kept with the view
// as it was after the set-up and at the end.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/threads/Thread.h"
#include "ui/toolkit/dialogs/ModalDlg.h"

namespace toolkittest {

struct CScriptedControl {
    std::string m_strText;
    bool m_bChecked = false;
    bool m_bShown = true;
    bool m_bEnabled = true;
};

struct CScriptedList {
    std::vector<std::string> m_entries;
    int32_t m_nSelection = kListNone;
};

// What a dialog made of its view: kept for each run after the set-up and at the end.
struct CViewState {
    // A control the dialog never touched reads as shown, enabled, unticked and empty.
    CScriptedControl Control(int nId) const {
        auto it = m_controls.find(nId);
        return it == m_controls.end() ? CScriptedControl() : it->second;
    }
    bool HasNote(const std::string& strNote) const {
        for (const std::string& s : m_notes)
            if (s == strNote) return true;
        return false;
    }

    std::string m_strTitle;
    std::string m_strCaption;
    int m_nFocus = 0;
    int m_nResult = 0;
    std::map<int, CScriptedControl> m_controls;
    std::map<int, ESystemIcon> m_icons;
    std::vector<std::string> m_notes;
    // The message picture set up; empty for none.
    std::string m_strPicture;
    std::map<int, CScriptedList> m_lists;
    // Control rectangles a test gives; others are empty.
    std::map<int, CRectL> m_rects;
    // The client rectangle a test gives; empty otherwise.
    CRectL m_rcClient;
    // How often each control was asked to be drawn again.
    std::map<int, int> m_redraws;
    // The selected entry's text; empty without a selection.
    std::string Selected(int nId) const {
        auto it = m_lists.find(nId);
        if (it == m_lists.end() || it->second.m_nSelection < 0) return {};
        return it->second.m_entries[size_t(it->second.m_nSelection)];
    }
    std::vector<std::string> Entries(int nId) const {
        auto it = m_lists.find(nId);
        return it == m_lists.end() ? std::vector<std::string>() : it->second.m_entries;
    }
};

class CScriptedView : public IDialogView, public CViewState {
public:
    void SkinnedSetUp() override { Note("SkinnedSetUp"); }
    void SetTitle(const std::string& strTitle) override { m_strTitle = strTitle; }
    void SetSkinCaption(const std::string& strCaption) override { m_strCaption = strCaption; }
    void SetText(int nId, const std::string& strText) override {
        m_controls[nId].m_strText = strText;
    }
    std::string Text(int nId) const override {
        auto it = m_controls.find(nId);
        return it == m_controls.end() ? std::string() : it->second.m_strText;
    }
    void SetChecked(int nId, bool bChecked) override { m_controls[nId].m_bChecked = bChecked; }
    bool IsChecked(int nId) const override {
        auto it = m_controls.find(nId);
        return it != m_controls.end() && it->second.m_bChecked;
    }
    void Show(int nId, bool bShow) override { m_controls[nId].m_bShown = bShow; }
    void Enable(int nId, bool bEnable) override { m_controls[nId].m_bEnabled = bEnable; }
    void SetFocus(int nId) override { m_nFocus = nId; }
    void BringToFront() override { Note("BringToFront"); }
    void MakeTopmost() override { Note("MakeTopmost"); }
    void SetSystemIcon(int nId, ESystemIcon icon) override { m_icons[nId] = icon; }
    void SetIntegerRange(int nId, int32_t nMin, int32_t nMax) override {
        Note("IntegerRange " + std::to_string(nId) + " " + std::to_string(nMin) + ".." +
             std::to_string(nMax));
    }
    void ReportInvalidInteger(int nId, int32_t, int32_t) override {
        Note("Invalid " + std::to_string(nId));
        m_nFocus = nId;
    }
    void StartMessagePicture(std::string_view strName) override {
        m_strPicture = strName;
        Note("Picture " + m_strPicture);
    }
    void StartPinPicture(std::string_view strName, int32_t x, int32_t y) override {
        m_strPicture = strName;
        Note("Picture " + m_strPicture + " " + std::to_string(x) + " " + std::to_string(y));
    }
    void RedrawPicture() override { Note("RedrawPicture"); }
    void ListReset(int nId) override { m_lists[nId] = {}; }
    void ListAdd(int nId, const std::string& strText) override {
        m_lists[nId].m_entries.push_back(strText);
    }
    int32_t ListCount(int nId) const override { return int32_t(Entries(nId).size()); }
    std::string ListText(int nId, int32_t nIndex) const override {
        std::vector<std::string> entries = Entries(nId);
        return nIndex >= 0 && size_t(nIndex) < entries.size() ? entries[size_t(nIndex)] : "";
    }
    int32_t ListFind(int nId, const std::string& strText) const override {
        std::vector<std::string> entries = Entries(nId);
        for (size_t n = 0; n < entries.size(); ++n)
            if (entries[n] == strText) return int32_t(n);
        return kListNone;
    }
    int32_t ListSelection(int nId) const override {
        auto it = m_lists.find(nId);
        return it == m_lists.end() ? kListNone : it->second.m_nSelection;
    }
    void ListSelect(int nId, int32_t nIndex) override {
        CScriptedList& list = m_lists[nId];
        list.m_nSelection =
            nIndex >= 0 && size_t(nIndex) < list.m_entries.size() ? nIndex : kListNone;
    }
    CRectL ControlRect(int nId) const override {
        auto it = m_rects.find(nId);
        return it == m_rects.end() ? CRectL() : it->second;
    }
    void MoveControl(int nId, const CRectL& rc) override { m_rects[nId] = rc; }
    CRectL ClientRect() const override { return m_rcClient; }
    void RedrawControl(int nId) override { ++m_redraws[nId]; }
    void End(int nResult) override {
        if (m_nResult == 0) m_nResult = nResult;
    }
    bool Ended() const override { return m_nResult != 0; }


private:
    void Note(std::string strNote) { m_notes.push_back(std::move(strNote)); }
};

// One step of a script.
struct CDlgStep {
    std::function<void(CModalDlg&, CScriptedView&)> m_fn;

    static CDlgStep Press(int nId) {
        return {[nId](CModalDlg& dlg, CScriptedView& view) { dlg.OnCommand(nId, view); }};
    }
    // Esc and the close box.
    static CDlgStep Close() {
        return {[](CModalDlg& dlg, CScriptedView& view) { dlg.OnCancel(view); }};
    }
    static CDlgStep Tick(int nId, bool bChecked = true) {
        return {[=](CModalDlg&, CScriptedView& view) { view.SetChecked(nId, bChecked); }};
    }
    static CDlgStep Type(int nId, std::string strText) {
        return {[=](CModalDlg& dlg, CScriptedView& view) {
            view.SetText(nId, strText);
            dlg.OnEditChange(nId, view);
        }};
    }
    // The user picks the entry with that text (none when it is missing).
    static CDlgStep Select(int nId, std::string strText) {
        return {[=](CModalDlg& dlg, CScriptedView& view) {
            view.ListSelect(nId, view.ListFind(nId, strText));
            dlg.OnSelChange(nId, view);
        }};
    }
    // A double click on the entry with that text (the click selects it first).
    static CDlgStep DoubleClick(int nId, std::string strText) {
        return {[=](CModalDlg& dlg, CScriptedView& view) {
            view.ListSelect(nId, view.ListFind(nId, strText));
            dlg.OnListDblClk(nId, view);
        }};
    }
    static CDlgStep Activate() {
        return {[](CModalDlg& dlg, CScriptedView& view) { dlg.OnActivate(view); }};
    }
    static CDlgStep Check(std::function<void(CScriptedView&)> fn) {
        return {[fn = std::move(fn)](CModalDlg&, CScriptedView& view) { fn(view); }};
    }
};

struct CDlgRun {
    uint32_t m_nTemplate = 0;
    bool m_bInitResult = false;
    CViewState m_afterInit;
    CViewState m_atEnd;
    int m_nResult = 0;
    // The script ran out before the dialog ended.
    bool m_bUnfinished = false;
    bool m_bOnMainThread = false;
};

class CScriptedDialogRunner : public IModalRunner {
public:
    // A run without a script, or whose script runs out, ends as Cancel and is marked unfinished.
    void AddScript(std::vector<CDlgStep> steps) {
        std::lock_guard lock(m_mutex);
        m_scripts.push_back(std::move(steps));
    }

    int Run(CModalDlg& dlg) override {
        std::vector<CDlgStep> steps;
        {
            std::lock_guard lock(m_mutex);
            if (!m_scripts.empty()) {
                steps = std::move(m_scripts.front());
                m_scripts.pop_front();
            }
        }
        CDlgRun run;
        run.m_nTemplate = dlg.Template();
        run.m_bOnMainThread = platform::IsMainThread();
        auto pView = std::make_unique<CScriptedView>();
        {
            std::lock_guard lock(m_mutex);
            pView->m_rects = m_rects;
        }
        run.m_bInitResult = dlg.OnInitDialog(*pView);
        run.m_afterInit = *pView;
        for (CDlgStep& step : steps) {
            if (pView->Ended()) break;
            step.m_fn(dlg, *pView);
        }
        if (!pView->Ended()) {
            run.m_bUnfinished = true;
            pView->End(kDlgCancel);
        }
        run.m_nResult = pView->m_nResult;
        run.m_atEnd = *pView;
        int nResult = run.m_nResult;
        std::lock_guard lock(m_mutex);
        m_runs.push_back(std::move(run));
        return nResult;
    }

    // The rectangle every later run's view gives for the control.
    void SetControlRect(int nId, const CRectL& rc) {
        std::lock_guard lock(m_mutex);
        m_rects[nId] = rc;
    }

    std::vector<CDlgRun> Runs() const {
        std::lock_guard lock(m_mutex);
        return m_runs;
    }
    // A copy: the list may grow meanwhile.
    CDlgRun LastRun() const {
        std::lock_guard lock(m_mutex);
        return m_runs.empty() ? CDlgRun() : m_runs.back();
    }
    size_t RunCount() const {
        std::lock_guard lock(m_mutex);
        return m_runs.size();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::vector<CDlgStep>> m_scripts;
    std::vector<CDlgRun> m_runs;
    std::map<int, CRectL> m_rects;
};

// Installs a scripted runner for the life of the object.
class CScriptedRunnerScope {
public:
    CScriptedRunnerScope() : m_pRunner(std::make_shared<CScriptedDialogRunner>()) {
        m_pPrev = SetModalRunner(m_pRunner);
    }
    ~CScriptedRunnerScope() { SetModalRunner(std::move(m_pPrev)); }
    CScriptedRunnerScope(const CScriptedRunnerScope&) = delete;
    CScriptedRunnerScope& operator=(const CScriptedRunnerScope&) = delete;
    CScriptedDialogRunner& operator*() { return *m_pRunner; }
    CScriptedDialogRunner* operator->() { return m_pRunner.get(); }

private:
    std::shared_ptr<CScriptedDialogRunner> m_pRunner;
    std::shared_ptr<IModalRunner> m_pPrev;
};

}  // namespace toolkittest
