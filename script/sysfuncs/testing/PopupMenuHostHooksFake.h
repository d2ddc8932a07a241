#pragma once

// What lies above the popup-menu host, recorded: "Present x y flags", "Send kind text",
// "ShellOpen path". The presenter keeps the model it was shown and answers m_choice; the soul
// answers m_souls (0 for an atom it lacks); the launcher answers m_nOpenResult.
#include <map>
#include <optional>

#include "base/testing/CallRecorder.h"
#include "script/sysfuncs/PopupMenuHost.h"

namespace sysfunctest {

class CPopupMenuHostHooksFake
    : public basetest::CHooksFake<CPopupMenuHostHooks, &SetPopupMenuHostHooks> {
public:
    CPopupMenuHostHooksFake() {
        CPopupMenuHostHooks hooks;
        hooks.m_fnPresent = [this](const CPopupMenuModel& model, int32_t x, int32_t y,
                                   uint32_t nFlags) {
            m_rec.Record("Present", x, y, nFlags);
            m_shown = model;
            return m_choice;
        };
        hooks.m_fnSelfActions = [this] { return m_actions; };
        hooks.m_fnSoulQuery = [this](uint32_t nAtom) {
            auto it = m_souls.find(nAtom);
            return it == m_souls.end() ? 0 : it->second;
        };
        hooks.m_fnVisiting = [this] { return m_bVisiting; };
        hooks.m_fnSendPeerMessage = [this](int32_t nKind, const std::string& strText) {
            m_rec.Record("Send", nKind, strText);
            return int32_t(strText.size()) + 8;
        };
        hooks.m_fnSpaceFolder = [this] { return m_spaceFolder; };
        hooks.m_fnShellOpen = [this](const std::string& strPath) {
            m_rec.Record("ShellOpen", strPath);
            return m_nOpenResult;
        };
        Install(std::move(hooks));
    }

    std::optional<uint32_t> m_choice;
    CPopupMenuModel m_shown;
    std::vector<CSelfAction> m_actions;
    std::map<uint32_t, int32_t> m_souls;
    bool m_bVisiting = false;
    std::filesystem::path m_spaceFolder;
    int m_nOpenResult = 1;
};

}  // namespace sysfunctest
