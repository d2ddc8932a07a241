#pragma once

// A room to scan and parse description texts in: the symbol table made, every report recorded
// instead of shown, and the room-editor folder in a private runtime folder of the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "rooms/Room.h"
#include "rooms/RoomDesc.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/TempFolder.h"

namespace roomstest {

struct CReport {
    std::string strText;
    std::string strTitle;
    uint32_t nType = 0;
};

class CRoomDescTest : public ::testing::Test {
protected:
    CRoomDescTest() {
        EXPECT_TRUE(SymbolsInit());
        const char* pszOld = getenv("XDG_RUNTIME_DIR");
        m_bHadRuntime = pszOld != nullptr;
        if (pszOld) m_strOldRuntime = pszOld;
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        MainViewWindow = 1;
        m_toolkit.Set(
            &basetest::CToolkitPortFake::m_fnMessageBox,
            [this](const std::string& strText, const std::string& strTitle, uint32_t nType) {
                m_reports.push_back({strText, strTitle, nType});
                if (m_fnOnBox) m_fnOnBox();
                return IDOK;
            });
    }
    ~CRoomDescTest() override {
        MainViewWindow = 0;
        if (m_bHadRuntime)
            setenv("XDG_RUNTIME_DIR", m_strOldRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        m_room.EndScan();
        SymbolsExit();
    }

    // Starts scanning a text that the fixture keeps alive.
    void Scan(std::string strText) {
        m_strText = std::move(strText);
        m_room.BeginScan(m_strText.c_str());
    }
    const CRoomToken& Token() { return m_room.DescState()->m_token; }
    int32_t Line() { return m_room.DescState()->m_nLine; }
    // The texts of the reports since the last call.
    std::vector<std::string> TakeReports() {
        std::vector<std::string> texts;
        for (const CReport& r : m_reports) texts.push_back(r.strText);
        m_reports.clear();
        return texts;
    }

    testsupport::CTempFolder m_runtime{"run"};
    CRoom m_room;
    std::string m_strText;
    std::vector<CReport> m_reports;
    std::function<void()> m_fnOnBox;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    bool m_bHadRuntime = false;
    std::string m_strOldRuntime;
};

}  // namespace roomstest
