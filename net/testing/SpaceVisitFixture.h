#pragma once

// The tests of visits to a real space over loopback: the real script system, this thread as the
// main thread, the agency and the spaces below a base folder of the test's own with the space
// manager, the actors' port answering 64 puppet slots, the sound port faked, the visitor sockets
// started with their delays read from the settings, and the visit harness. A test may keep the
// network log in "net.log" of the base folder.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/errors/LogFile.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/SoundPortFake.h"
#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "net/VisSock.h"
#include "net/testing/VisitHarness.h"
#include "platform/net/SocketNotices.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/SpaceMan.h"
#include "spaces/testing/SpacesStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace nettest {

class CSpaceVisitTest : public sysfunctest::CScriptSystemTest {
protected:
    explicit CSpaceVisitTest(const char* pszFolder) : m_base{pszFolder} {}

    void SetUp() override {
        CScriptSystemTest::SetUp();
        platform::SetMainThreadId(platform::CurrentThreadId());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        m_actors.Set(&basetest::CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        ASSERT_EQ(SpaceManInit(), 1);
        ReadSocketDelays();
        VisSockInit();
    }
    void TearDown() override {
        StopNotices();
        EndVisits();
    }

    // The socket notices stopped and what they posted run.
    static void StopNotices() {
        platform::StopSocketNotices();
        platform::MainQueue().RunPending();
    }
    // After StopNotices: the visitor sockets and the message buffer gone, the own address back
    // at loopback, the spaces ended and the network log given back.
    void EndVisits() {
        VisSockExit();
        FreeMGBuffer();
        SetOwnAddress(LoopbackAddress());
        spacestest::StopSpaces();
        if (m_bNetLog) SetProgramLog(EProgramLog::Net, m_prevNet);
        CScriptSystemTest::TearDown();
    }

    // The network log in "net.log" of the base folder until the test ends.
    void KeepNetLog() {
        m_prevNet =
            SetProgramLog(EProgramLog::Net,
                          std::make_shared<CLogFile>(
                              (m_base.Path() / "net.log").c_str(), kLogNoStamp, true, kLogMaxAtOpen,
                              kLogTrimAtOpen, kLogMaxRunning, kLogTrimRunning, false));
        m_bNetLog = true;
    }
    std::string NetLog() {
        std::ifstream in(m_base.Path() / "net.log", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base;
    basetest::CPortFake<basetest::CActorsPortFake> m_actors;
    basetest::CPortFake<basetest::CSoundPortFake> m_sound;
    std::shared_ptr<CLogFile> m_prevNet;
    bool m_bNetLog = false;
    nettest::CVisitHarness m_harness;
};

}  // namespace nettest
