/*
 * Brings up a complete cooperation host for each test and takes it down again. SetUp starts the
 * script system, spaces, puppet table and user before the cooperation manager, then loads the soul
 * scripts. A test makes a session with LocalSession, adds visitors with Visit and builds their
 * messages with Frame. What happened is read back through Frames for what a visitor was sent,
 * ManagerTexts for what the local window ran, and Trail for the soul's calls.
 */
#pragma once

// The cooperation layer over the real script system, space manager and puppet table: one space
// hosted and current, the active user "Host" holding the cooperation right, recording windows,
// visitors as recording connections, and a soul class whose methods leave a trail.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/ActorDescRecord.h"
#include "actors/world/PuppetMaster.h"
#include "base/errors/LogFile.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "net/coop/CoopMessages.h"
#include "net/coop/CoopSession.h"
#include "net/coop/CoopWindow.h"
#include "net/testing/CoopWindowViewFake.h"
#include "platform/threads/Thread.h"
#include "scene/SceneEnter.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/User.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/VisSockRecorder.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace cooptest {

using spacestest::CVisSockRecorder;

// The soul: every call leaves "Method(args)" on the trail; titles and sizes are fixed.
inline constexpr const char* kSoulScripts =
    "FUNCTION Reset\nDictGlobalPut(#trail, \"\")\nRETURN 0\n"
    "FUNCTION Note(s)\nDictGlobalPut(#trail, DictGlobalGet(#trail) + s + \";\")\nRETURN 0\n"
    "FUNCTION Trail\nRETURN DictGlobalGet(#trail)\n"
    "CLASS Board\npCoop\n"
    "ON Board Connect(p)\nSELF.pCoop := p\nNote(\"Connect\")\nRETURN 0\n"
    "ON Board Initialize\nNote(\"Initialize\")\nRETURN 0\n"
    "ON Board GetMngTitle\nRETURN \"Board\"\n"
    "ON Board GetMngURL\nRETURN \"http://h/manager.htm\"\n"
    "ON Board GetMngWidth\nRETURN 400\n"
    "ON Board GetMngHeight\nRETURN 300\n"
    "ON Board ManagerMessage(s)\nNote(\"ManagerMessage(\" + s + \")\")\nRETURN 0\n"
    "ON Board ClientMessage(n, s)\nNote(\"ClientMessage(\" + n + \",\" + s + \")\")\nRETURN 0\n"
    "ON Board ClientJoined(n, f)\nNote(\"ClientJoined(\" + n + \",\" + AsString(f) + \")\")\n"
    "RETURN 0\n"
    "ON Board ClientLeft(n, f)\nNote(\"ClientLeft(\" + n + \",\" + AsString(f) + \")\")\n"
    "RETURN 0\n"
    "ON Board ClientRefused(n)\nNote(\"ClientRefused(\" + n + \")\")\nRETURN 0\n"
    "ON Board GetClientTitle\nRETURN \"Game\"\n"
    "ON Board GetClientURL\nRETURN \"http://h/client.htm\"\n"
    "ON Board GetClientWidth\nRETURN 200\n"
    "ON Board GetClientHeight\nRETURN 100\n";

inline constexpr uint32_t kAddrAnn = 0x0A00000Au;
inline constexpr uint32_t kAddrBob = 0x0B00000Au;

// A peer description carrying the nickname.
inline ActorDescRecord DescNamed(const std::string& strName) {
    // The zeroed array puts the end mark behind the name and leaves the other fields zero; the
    // name must be shorter than the nickname field.
    std::array<uint8_t, kActorDescRecordSize> bytes{};
    std::memcpy(bytes.data() + ActorDescRecord::kNickname, strName.data(), strName.size());
    return *ActorDescRecord::FromBytes(bytes);
}

// The members exist before SetUp and go after TearDown, so the port fakes and the recording views
// cover both.
class CCoopTest : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        // Window records may be used on the main thread only, so the test's own thread is made
        // that one.
        platform::SetMainThreadId(platform::CurrentThreadId());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        m_actors.Set(&basetest::CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        // A failed ASSERT here leaves SetUp and skips the test body, but TearDown still runs.
        ASSERT_EQ(SpaceManInit(), 1);
        PuppetMasterInit();
        ASSERT_EQ(ActivateUser(kUserRightCoop, "Host", "Hut", 0x0100007Fu, "01", 0x0100007Fu,
                               nullptr),
                  1);
        // After the user's activation, which switches the logs by the settings.
        m_prevNet = SetProgramLog(
            EProgramLog::Net,
            std::make_shared<CLogFile>((m_base.Path() / "net.log").c_str(), kLogNoStamp, true,
                                       kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                                       kLogTrimRunning, false));
        m_pSpace = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(1), "hall");
        ASSERT_NE(m_pSpace, nullptr);
        SceneLocation().pCurrentSpace = m_pSpace;
        ASSERT_EQ(CoopManInit(), 1);
        Load(kSoulScripts);
        // Puts an empty text under #trail, to which Note appends; it must run before the first
        // soul call.
        Call("Reset");
        MarkLogs();
    }
    void TearDown() override {
        // Sessions and windows go before the manager, and the visitors and the current-space
        // pointer are dropped before the spaces they refer to are stopped.
        CoopSessionsReset();
        CoopWindowsReset();
        CoopManExit();
        m_visitors.clear();
        SceneLocation() = CSceneLocation{};
        PuppetMasterExit();
        spacestest::StopSpaces();
        // Restored after the spaces stop, so net log lines written until then still go to the
        // test's file, and before m_base, where that file lies, is destroyed.
        SetProgramLog(EProgramLog::Net, m_prevNet);
        CScriptSystemTest::TearDown();
    }

    // A visitor of the hosted space, registered with the manager.
    std::shared_ptr<CVisSockRecorder> Visit(const std::string& strName, uint32_t dwAddr) {
        // The counter gives each visitor of a test its own socket number, 100 for the first.
        auto pSock = std::make_shared<CVisSockRecorder>(m_nNextSocket++, dwAddr);
        pSock->m_pSpace = m_pSpace;
        pSock->m_desc = DescNamed(strName);
        pSock->m_strNickName = strName;
        // EXPECT reports a refused visitor without ending the test; the share kept in m_visitors
        // holds the connection until TearDown.
        EXPECT_GE(TheSpaceMan()->AddVisitor(m_pSpace, pSock), 0);
        m_visitors.push_back(pSock);
        return pSock;
    }
    int32_t Space() const { return m_pSpace->Handle(); }
    // A local-manager session of the soul class.
    CCoopServer* LocalSession(const std::string& strId = {}) {
        // An empty strId is passed as no id at all, not as an empty one.
        const uint32_t h = CoopCreateSession("Board", Space(), nullptr,
                                             strId.empty() ? std::nullopt
                                                           : std::optional<std::string>(strId));
        return CoopSessionOfHandle(h);
    }
    // The sub-messages a connection got, read back.
    static std::vector<CCoopFrame> Frames(const CVisSockRecorder& sock) {
        std::vector<CCoopFrame> out;
        // Sent buffers that ReadCoopMG cannot read are left out, so the list may be shorter than
        // m_sent; the order stays.
        for (const std::vector<uint8_t>& frame : sock.m_sent)
            if (std::optional<CCoopFrame> msg = ReadCoopMG(frame)) out.push_back(*msg);
        return out;
    }
    // A frame from a visitor to the host.
    static std::vector<uint8_t> Frame(int nSubCode, uint32_t nA, uint32_t nB,
                                      const CCoopPayload& payload = {}) {
        std::vector<uint8_t> buf(4000);
        const int n = CrCoopMG(buf.data(), buf.size(), nSubCode, nA, nB, payload);
        EXPECT_GT(n, 0);
        // Cuts the 4000-byte buffer to the written length; a negative n becomes 0 and gives an
        // empty frame, which the EXPECT above has already reported.
        buf.resize(size_t(std::max(n, 0)));
        return buf;
    }
    // Note ends each entry with a semicolon, so Connect followed by Initialize reads
    // "Connect;Initialize;".
    std::string Trail() { return Call("Trail"); }
    // The texts the manager's local window ran.
    std::vector<std::string> ManagerTexts(CCoopServer& session) {
        // The session must have its manager window, whose handle picks the entries out of the log.
        return m_views.Log().ExecsOf(session.m_pManager->m_nHandle);
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"coop"};
    basetest::CPortFake<basetest::CActorsPortFake> m_actors;
    basetest::CPortFake<basetest::CSoundPortFake> m_sound;
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    nettest::CScopedCoopViews m_views;
    std::shared_ptr<CLogFile> m_prevNet;
    CSpaceRecord* m_pSpace = nullptr;
    std::vector<std::shared_ptr<CVisSockRecorder>> m_visitors;
    int64_t m_nNextSocket = 100;
};

}  // namespace cooptest
