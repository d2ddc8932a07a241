/*
 * Stands in for the window of a source editor in tests by storing what the editor sets and giving
 * it back on request. Controls are told apart by number, and items, selections, enabled states and
 * labels each have a map keyed by it. A test queues answers for the file dialogs, lets the editor
 * run, then reads the public fields; Type plays the user, as opposed to the calls of the editor.
 */
#pragma once

// A source editor's window without a display: it keeps what the editor shows and answers the
// file dialogs from a queue.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "script/compiler/SrcEdit.h"

class CSrcEditViewFake : public ISrcEditView {
public:
    std::string Text() const override { return m_strText; }
    // Clears the modified flag, as a text set by the editor counts as unchanged; Type is the way
    // to a modified one.
    void SetText(const std::string& strText) override {
        m_strText = strText;
        m_bModified = false;
    }
    bool Modified() const override { return m_bModified; }
    void SetModified(bool bModified) override { m_bModified = bModified; }
    std::pair<int, int> Selection() const override { return m_selection; }
    void SetSelection(int nStart, int nEnd) override { m_selection = {nStart, nEnd}; }
    void FocusText() override { m_bFocus = true; }
    bool TextHasFocus() const override { return m_bFocus; }
    void ScrollToCaret() override {}
    // New items drop the selection, so an old index cannot point into the new list.
    void SetItems(int nControl, const std::vector<std::string>& items) override {
        m_items[nControl] = items;
        m_selected[nControl] = -1;
    }
    void SelectItem(int nControl, int nIndex) override { m_selected[nControl] = nIndex; }
    // Gives -1 both for a control without a choice and for one not seen yet.
    int SelectedItem(int nControl) const override {
        auto it = m_selected.find(nControl);
        return it == m_selected.end() ? -1 : it->second;
    }
    void Enable(int nControl, bool bEnable) override { m_enabled[nControl] = bEnable; }
    void CheckKind(int nControl) override { m_nChecked = nControl; }
    void SetLabel(int nControl, const std::string& strText) override {
        m_labels[nControl] = strText;
    }
    std::string Label(int nControl) const override {
        auto it = m_labels.find(nControl);
        return it == m_labels.end() ? std::string() : it->second;
    }
    void SetCaption(const std::string& strCaption) override { m_strCaption = strCaption; }
    void BringToTop(bool) override {}
    // Notes the question before it looks for an answer, so m_asked also holds the dialogs that got
    // none. An empty queue, like a queued nullopt, acts as a cancelled dialog.
    std::optional<std::string> AskFile(bool bSave, const std::string& strFolder,
                                       const std::string& strName) override {
        m_asked.push_back({bSave, strFolder, strName});
        if (m_answers.empty()) return std::nullopt;
        std::optional<std::string> answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    void Destroy() override { m_bDestroyed = true; }
    uint32_t Window() const override { return 0x7001; }

    // What the user does: types a text (it becomes modified), chooses an entry.
    void Type(const std::string& strText) {
        m_strText = strText;
        m_bModified = true;
    }
    // Empty when nothing is chosen or the index lies outside the items, since SelectItem takes an
    // index unchecked.
    std::string SelectedText(int nControl) const {
        auto it = m_items.find(nControl);
        int n = SelectedItem(nControl);
        if (it == m_items.end() || n < 0 || size_t(n) >= it->second.size()) return {};
        return it->second[size_t(n)];
    }

    struct CAsk {
        bool bSave;
        std::string strFolder, strName;
    };
    std::string m_strText;
    bool m_bModified = false;
    std::pair<int, int> m_selection{0, 0};
    bool m_bFocus = false;
    std::map<int, std::vector<std::string>> m_items;
    std::map<int, int> m_selected;
    std::map<int, bool> m_enabled;
    std::map<int, std::string> m_labels;
    int m_nChecked = 0;
    std::string m_strCaption;
    std::deque<std::optional<std::string>> m_answers;
    std::vector<CAsk> m_asked;
    bool m_bDestroyed = false;
};
