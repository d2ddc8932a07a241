#pragma once

// A room-dialog manager for tests, filled into a shell port fake: it keeps its dialogs and their
// items as records and answers the requests as the manager does (slots reused after a close,
// item indexes their list positions, 0 for a dialog or item it does not hold). A run calls the
// test's init routine; a run from a script thread keeps its event until DlgStop, Close or
// Destroy ends it. Calls on the main thread only, as the shell's are.
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ports/RoomDlgRecords.h"
#include "base/testing/ShellPortFake.h"

namespace basetest {

class CRoomDlgManagerFake {
public:
    struct CDialog {
        CRoomDlgOpen m_open;
        std::vector<std::shared_ptr<CRoomDlgItemDesc>> m_items;
        std::vector<int32_t> m_codes;  // every request code it got, in order
        std::shared_ptr<CRoomDlgEvent> m_pRunEvent;
        bool m_bModal = false;
        int32_t m_nPalette = -1, m_nTexture = -1;
        std::vector<std::string> m_help, m_confirm, m_said;
        std::vector<std::vector<std::string>> m_listControls;  // per item, its list control
        std::vector<int32_t> m_listSel;                        // per item, -1 none
        std::vector<bool> m_hasControl;
    };

    // The init routine of a run: its atom and the dialog's slot; true lets the dialog run.
    std::function<bool(uint32_t, int32_t)> m_fnInit;
    // The modal run on the main thread: what the user does while the loop runs (DlgStop from an
    // item routine, say); the loop ends when the function returns.
    std::function<void(int32_t)> m_fnModalLoop;
    // The window handle request 17 answers and its screen rectangle (x, y, width, height).
    uint32_t m_nWindow = 0x1234;
    std::array<int32_t, 4> m_windowRect{40, 50, 300, 200};
    // Problem boxes shown: their texts; m_problemEvents keeps the events of request 12.
    std::vector<std::string> m_problems;
    std::vector<std::shared_ptr<CRoomDlgEvent>> m_problemEvents;

    void Install(CShellPortFake& shell) {
        shell.m_fnRoomDlgOpen = [this](const CRoomDlgOpen& open) { return Open(open); };
        shell.m_fnRoomDlgRequest = [this](CRoomDlgRequest& request) { return Request(request); };
        shell.m_fnRoomDlgAlive = [this](int32_t n) { return Find(n) != nullptr; };
    }

    CDialog* Find(int32_t nDialog) {
        if (nDialog < 0 || size_t(nDialog) >= m_slots.size()) return nullptr;
        return m_slots[size_t(nDialog)].get();
    }
    size_t Slots() const { return m_slots.size(); }
    // The dialog's window goes (the user, the program's end): its slot empties and a waiting
    // run is released.
    void Destroy(int32_t nDialog) {
        CDialog* pDialog = Find(nDialog);
        if (!pDialog) return;
        if (pDialog->m_pRunEvent) pDialog->m_pRunEvent->Set();
        m_slots[size_t(nDialog)].reset();
    }
    // A list item's control (a list box) gets its entries; items without one answer 0 to 20.
    void GiveListControl(int32_t nDialog, int32_t nItem, std::vector<std::string> entries = {}) {
        CDialog& dialog = *Find(nDialog);
        Grow(dialog, nItem);
        dialog.m_hasControl[size_t(nItem)] = true;
        dialog.m_listControls[size_t(nItem)] = std::move(entries);
    }

private:
    static void Grow(CDialog& dialog, int32_t nItem) {
        const size_t n = std::max(dialog.m_items.size(), size_t(nItem) + 1);
        dialog.m_listControls.resize(n);
        dialog.m_listSel.resize(n, -1);
        dialog.m_hasControl.resize(n, false);
    }

    std::optional<int32_t> Open(const CRoomDlgOpen& open) {
        auto pDialog = std::make_unique<CDialog>();
        pDialog->m_open = open;
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (!m_slots[i]) {
                m_slots[i] = std::move(pDialog);
                return int32_t(i);
            }
        m_slots.push_back(std::move(pDialog));
        return int32_t(m_slots.size() - 1);
    }

    void EndRun(CDialog& dialog) {
        if (dialog.m_pRunEvent) dialog.m_pRunEvent->Set();
        dialog.m_pRunEvent.reset();
        dialog.m_bModal = false;
    }

    bool RunInit(const CRoomDlgRequest& request) {
        return !request.m_nRoutine || !m_fnInit ||
               m_fnInit(request.m_nRoutine, request.m_pDialog->Dialog());
    }

    int32_t Request(CRoomDlgRequest& request) {
        if (request.m_nCode == kRdProblem || request.m_nCode == kRdProblemThread) {
            m_problems.push_back(request.m_strText);
            if (request.m_pEvent) m_problemEvents.push_back(request.m_pEvent);
            return 0;
        }
        CDialog* pDialog = request.m_pDialog ? Find(request.m_pDialog->Dialog()) : nullptr;
        if (!pDialog) {
            if (request.m_pEvent) request.m_pEvent->Set();
            return 0;
        }
        CDialog& dialog = *pDialog;
        dialog.m_codes.push_back(request.m_nCode);
        const int32_t nItem = request.m_nParam;
        const bool bItem = nItem >= 0 && size_t(nItem) < dialog.m_items.size();
        switch (request.m_nCode) {
            case kRdClose:
                Destroy(request.m_pDialog->Dialog());
                return 1;
            case kRdAddItem:
                dialog.m_items.push_back(request.m_pItem);
                Grow(dialog, int32_t(dialog.m_items.size()) - 1);
                return int32_t(dialog.m_items.size()) - 1;
            case kRdRunThread:
                dialog.m_pRunEvent = request.m_pEvent;
                if (!RunInit(request)) EndRun(dialog);
                return 0;
            case kRdRunModal:
                dialog.m_bModal = true;
                if (RunInit(request) && m_fnModalLoop) m_fnModalLoop(request.m_pDialog->Dialog());
                dialog.m_bModal = false;
                return 0;
            case kRdSetBkPalette:
                dialog.m_nPalette = nItem;
                return 0;
            case kRdSetBkTexture:
                if (nItem >= 0) dialog.m_nTexture = nItem;
                return 0;
            case kRdSetHelp:
                dialog.m_help.push_back(request.m_strText);
                return 0;
            case kRdSetConfirm:
                dialog.m_confirm.push_back(request.m_strText);
                return 0;
            case kRdSay:
                dialog.m_said.push_back(request.m_strText);
                return 0;
            case kRdReplaceItem:
                if (!bItem) return 0;
                dialog.m_items[size_t(nItem)] = request.m_pItem;
                return 1;
            case kRdSelectItem:
                return 1;
            case kRdWindow:
                request.m_windowRect = m_windowRect;
                return int32_t(m_nWindow);
            case kRdStop:
                EndRun(dialog);
                return 0;
            case kRdChangeItem:
                if (!bItem) return 0;
                if (request.m_figure) {
                    dialog.m_items[size_t(nItem)]->m_figure = *request.m_figure;
                    return 1;
                }
                if (request.m_value) {
                    dialog.m_items[size_t(nItem)]->m_nInit = *request.m_value;
                    return 1;
                }
                dialog.m_items[size_t(nItem)]->m_strText = request.m_strText;
                return 1;
            case kRdListBox:
                return ListBox(dialog, request);
            case kRdAddEntry:
                if (bItem) dialog.m_items[size_t(nItem)]->m_entries.push_back(request.m_strText);
                return 0;
            default:  // 4, 14 and 21 change nothing here
                return 0;
        }
    }

    // The list control: -1 for an item without one, else 1 for done, 0 for refused.
    static int32_t ListBox(CDialog& dialog, CRoomDlgRequest& request) {
        const size_t nItem = size_t(request.m_nParam);
        if (request.m_nParam < 0 || nItem >= dialog.m_hasControl.size() ||
            !dialog.m_hasControl[nItem])
            return -1;
        std::vector<std::string>& entries = dialog.m_listControls[nItem];
        int32_t& nSel = dialog.m_listSel[nItem];
        auto find = [&]() -> int32_t {
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i] == request.m_strText) return int32_t(i);
            return -1;
        };
        switch (request.m_list) {
            case ERoomDlgList::Add:
                if (nItem < dialog.m_items.size())
                    dialog.m_items[nItem]->m_entries.push_back(request.m_strText);
                entries.push_back(request.m_strText);
                return 1;
            case ERoomDlgList::Delete: {
                const int32_t n = find();
                if (n < 0) return 0;
                entries.erase(entries.begin() + n);
                // As a list control does: the deleted entry's selection goes with it.
                if (nSel == n) nSel = -1;
                if (nSel > n) --nSel;
                return 1;
            }
            case ERoomDlgList::SelectText:
                nSel = find();
                return 1;
            case ERoomDlgList::SelectIndex:
                nSel = request.m_nEntry >= 0 && size_t(request.m_nEntry) < entries.size()
                           ? request.m_nEntry
                           : -1;
                return 1;
            case ERoomDlgList::CurrentText:
                request.m_strAnswer = nSel >= 0 ? entries[size_t(nSel)] : "";
                return 1;
            case ERoomDlgList::None:
                return 1;
        }
        return 0;
    }

    std::vector<std::unique_ptr<CDialog>> m_slots;
};

}  // namespace basetest
