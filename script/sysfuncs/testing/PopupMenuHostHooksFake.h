/*
 * Lets a test drive the popup-menu host without a real toolkit, actors, peer, spaces or shell
 * behind it. The constructor puts callbacks into five port fakes, and these read the public fields
 * at the moment of each call, so a test can change an answer between calls. Presenting, sending
 * and opening go into one recorder, which keeps their order across ports; plain queries leave no
 * line.
 */
#pragma once

// What lies above the popup-menu host, recorded: "Present x y flags", "Send kind text",
// "ShellOpen path". The presenter keeps the model it was shown and answers m_choice; the soul
// answers m_souls (0 for an atom it lacks); the launcher answers m_nOpenResult.
#include <map>
#include <optional>

#include "base/testing/ActorsPortFake.h"
#include "base/testing/CallRecorder.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"

namespace sysfunctest {

class CPopupMenuHostHooksFake {
public:
    CPopupMenuHostHooksFake() {
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnPresentPopupMenu,
                      [this](const CPopupMenuModel& model, int32_t x, int32_t y, uint32_t nFlags) {
                          m_rec.Record("Present", x, y, nFlags);
                          // Kept as a member so the test can inspect the menu after the host's
                          // call has returned.
                          m_shown = model;
                          return m_choice;
                      });
        m_actors.Set(&basetest::CActorsPortFake::m_fnSelfActions, [this] { return m_actions; });
        m_actors.Set(&basetest::CActorsPortFake::m_fnSoulQuery, [this](uint32_t nAtom) {
            // find rather than operator[], so that asking for an unknown atom does not add it to
            // the test's map.
            auto it = m_souls.find(nAtom);
            return it == m_souls.end() ? 0 : it->second;
        });
        m_peer.Set(&basetest::CPeerPortFake::m_fnVisiting, [this] { return m_bVisiting; });
        m_peer.Set(&basetest::CPeerPortFake::m_fnSendPeerMessage,
                   [this](int32_t nKind, const std::string& strText) {
                       m_rec.Record("Send", nKind, strText);
                       // The answer follows from the text's length: "hello" gives 13.
                       return int32_t(strText.size()) + 8;
                   });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnSpaceFolder, [this] { return m_spaceFolder; });
        m_shell.Set(&basetest::CShellPortFake::m_fnShellOpenFile, [this](const std::string& strPath) {
            m_rec.Record("ShellOpen", strPath);
            return m_nOpenResult;
        });
    }
    // The callbacks hold this object's address, so a copy's ports would still answer from the
    // original.
    CPopupMenuHostHooksFake(const CPopupMenuHostHooksFake&) = delete;
    CPopupMenuHostHooksFake& operator=(const CPopupMenuHostHooksFake&) = delete;
    std::vector<std::string> Calls() const { return m_rec.Calls(); }
    std::vector<std::string> TakeCalls() { return m_rec.TakeCalls(); }

    // Empty until the test sets it, so the presenter answers with no choice.
    std::optional<uint32_t> m_choice;
    CPopupMenuModel m_shown;
    std::vector<CSelfAction> m_actions;
    std::map<uint32_t, int32_t> m_souls;
    bool m_bVisiting = false;
    std::filesystem::path m_spaceFolder;
    int m_nOpenResult = 1;

private:
    // Declared before the port fakes, so it is destroyed after them, as are the answer fields
    // their callbacks read.
    basetest::CCallRecorder m_rec;
    basetest::CPortFake<basetest::CToolkitPortFake>
        m_toolkit;
    basetest::CPortFake<basetest::CActorsPortFake>
        m_actors;
    basetest::CPortFake<basetest::CPeerPortFake>
        m_peer;
    basetest::CPortFake<basetest::CSpacesPortFake>
        m_spaces;
    basetest::CPortFake<basetest::CShellPortFake>
        m_shell;
};

}  // namespace sysfunctest
