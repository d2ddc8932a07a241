// The order of the real start-up: no step calls a port member before the port's owner has
// installed it, where the call would get the Null form's "none" answer instead of the owner's.
// A recording layer lies over every port's Null object (app/tests/NullPortLayer.h), so the start
// runs as the client's does and each call the Null form answers is seen with its step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "actors/world/Actor.h"
#include "app/ClientStart.h"
#include "app/InitInstance.h"
#include "app/Startup.h"
#include "app/TessarandDoc.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/FrameOwner.h"
#include "app/frame/MainFrame.h"
#include "app/frame/tests/IdleFrameWindow.h"
#include "app/tests/NullPortLayer.h"
#include "app/tests/StartPlace.h"
#include "base/errors/AppException.h"
#include "base/ports/Ports.h"
#include "base/ports/ShellPort.h"
#include "base/ports/WindowsPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "net/Porter.h"
#include "platform/files/Path.h"
#include "platform/net/Socket.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/TaskQueue.h"
#include "spaces/User.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace startordertest {

namespace fs = std::filesystem;
using nullportlayer::CNullCall;

const uint32_t kOwnAddress = platform::MakeAddress(127, 0, 0, 2);

// Members whose Null answer the client gives on purpose (base/ports/PortsAwaiting.txt, "by
// design"): a call before the owner gets the answer it would get after.
std::set<std::pair<std::string, std::string>> ByDesignMembers() {
    std::set<std::pair<std::string, std::string>> members;
    std::ifstream in(TESS_PORTS_AWAITING);
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (strLine.empty() || strLine[0] == '#') continue;
        std::istringstream line(strLine);
        std::string strName, strKind;
        std::getline(line, strName, '\t');
        std::getline(line, strKind, '\t');
        const size_t nDot = strName.find('.');
        if (strKind == "by design" && nDot != std::string::npos)
            members.insert({strName.substr(0, nDot), strName.substr(nDot + 1)});
    }
    return members;
}

// Members the start calls before their owner on purpose, each with why the Null form's answer
// is the right one then.
const struct {
    const char* pszPort;
    const char* pszMember;
    const char* pszWhy;
} kAnsweredByTheNullForm[] = {
    {"IActorsPort", "SyscallTSInit",
     "the function registry starts before the actors' owner, which registers the actor table "
     "itself when it installs the port (ActorsWorldInit)"},
    {"IToolkitPort", "ShowBusyCursor",
     "a module's wait cursor: the start shows its own wait cursor until its listeners run, and "
     "the busy cursor needs the toolkit's windows"},
};

// The windows' part of the client's start, without a display: the frame is its logic over an
// idle window, which makes the own actor as the client's frame window does.
struct CFrameWindows {
    CIdleFrameWindow window;
    std::unique_ptr<CMainFrame> pFrame;
    std::unique_ptr<CTessarandDoc> pDoc;

    CAppWindowSteps Steps() {
        CAppWindowSteps steps;
        steps.fnCreateFrame = [this] {
            pDoc = std::make_unique<CTessarandDoc>();
            pFrame = std::make_unique<CMainFrame>(window);
            FrameCreateOwner();
            return true;
        };
        // As the client's first idle turn posts it.
        steps.fnOfflineStart = [] { PostOfflineStart(); };
        return steps;
    }
    void End() {
        pFrame.reset();
        pDoc.reset();
    }
};

class StartOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_mainThread = std::this_thread::get_id();
    }

    // What the start is doing: its step, and inside the modules' start the module's step.
    std::string Where() const {
        if (std::this_thread::get_id() != m_mainThread) return "another thread";
        const std::vector<std::string>& steps = InitInstanceSteps();
        if (steps.empty()) return "before the start";
        std::string strWhere = steps.back();
        if (strWhere == "InitApp" && !StartedSteps().empty())
            strWhere += " / " + StartedSteps().back();
        return strWhere;
    }

    // The client's start with the layer over the ports, up to its first idle turn; the calls
    // the Null forms answered.
    std::vector<CNullCall> StartRecorded(const CStartupOptions& options) {
        std::vector<std::unique_ptr<nullportlayer::CLayer>> layers =
            nullportlayer::LayOverNullPorts();
        EXPECT_FALSE(layers.empty());
        nullportlayer::NullCallLog().Start([this] { return Where(); });
        const bool bStarted = InitInstance(m_windows.Steps(), options);
        EXPECT_TRUE(bStarted) << InitInstanceError();
        platform::MainQueue().RunPending();
        nullportlayer::NullCallLog().Stop();
        m_bWindowsInstalled = WindowsPortInstalled();
        if (UserProfileActive) LogoutUser();
        SetClientOnline(false);
        m_windows.End();
        ExitInstance(0);
        ReleaseStartHooks();
        ExitSystem = 0;
        ZombieMode = 0;
        platform::MainQueue().RunPending();
        return nullportlayer::NullCallLog().Take();
    }

    // The calls that came before their port's owner was installed, one line each, without the
    // by-design members.
    std::vector<std::string> EarlyCalls(const std::vector<CNullCall>& calls) const {
        const std::set<std::pair<std::string, std::string>> byDesign = ByDesignMembers();
        // A program without the windows' module (as this one) has no owner of the windows port;
        // the client's owner installs it at the step "WindowsInit", so only calls before it are
        // early.
        const std::vector<CStartStep> steps = StartSteps();
        auto itWindows = std::find_if(steps.begin(), steps.end(), [](const CStartStep& step) {
            return std::string_view(step.pszName) == "WindowsInit";
        });
        std::set<std::string> beforeWindows;
        for (auto it = steps.begin(); it != itWindows; ++it)
            beforeWindows.insert(std::string("InitApp / ") + it->pszName);
        std::map<std::string, int> lines;
        for (const CNullCall& call : calls) {
            if (byDesign.contains({call.strPort, call.strMember})) continue;
            if (std::any_of(std::begin(kAnsweredByTheNullForm), std::end(kAnsweredByTheNullForm),
                            [&](const auto& allowed) {
                                return call.strPort == allowed.pszPort &&
                                       call.strMember == allowed.pszMember;
                            }))
                continue;
            const bool bBeforeApp =
                call.strWhere.find(" / ") == std::string::npos &&
                call.strWhere != "another thread" &&
                std::find(InitInstanceSteps().begin(), InitInstanceSteps().end(), call.strWhere) <
                    std::find(InitInstanceSteps().begin(), InitInstanceSteps().end(), "InitApp");
            if (call.strPort == "IWindowsPort" && !m_bWindowsInstalled &&
                !beforeWindows.contains(call.strWhere) && !bBeforeApp)
                continue;
            ++lines[call.strPort + "::" + call.strMember + " in " + call.strWhere];
        }
        std::vector<std::string> early;
        for (const auto& [strLine, nCount] : lines)
            early.push_back(strLine +
                            (nCount > 1 ? " (" + std::to_string(nCount) + " calls)" : ""));
        return early;
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_temp{"startorder"};
    CStartPlace m_place{m_temp.Path(), kOwnAddress};
    CFrameWindows m_windows;
    std::thread::id m_mainThread;
    bool m_bWindowsInstalled = false;
};

// The layer records a call the Null form answers and gives the Null form's answer, and leaves the
// port not installed, so an owner installs over it as without it.
TEST_F(StartOrderTest, TheLayerRecordsTheNullFormsCallsAndKeepsItsAnswers) {
    {
        std::vector<std::unique_ptr<nullportlayer::CLayer>> layers =
            nullportlayer::LayOverNullPorts();
        ASSERT_EQ(layers.size(), AllPorts().size());
        nullportlayer::NullCallLog().Start([] { return "here"; });
        EXPECT_FALSE(ShellPortInstalled());
        EXPECT_EQ(ShellPort()->ViewMode(), CNullShellPort().ViewMode());
        EXPECT_FALSE(ShellPort()->MainFrameRect().has_value());
        EXPECT_EQ(ShellPort()->UpdateLevel(), CNullShellPort().UpdateLevel());
        nullportlayer::NullCallLog().Stop();
        EXPECT_EQ(ShellPort()->ViewMode(), CNullShellPort().ViewMode()) << "not recorded";
        const std::vector<CNullCall> calls = nullportlayer::NullCallLog().Take();
        std::vector<std::string> names;
        for (const CNullCall& call : calls) names.push_back(call.strPort + "::" + call.strMember);
        EXPECT_EQ(names,
                  (std::vector<std::string>{"IShellPort::ViewMode", "IShellPort::MainFrameRect",
                                            "IShellPort::UpdateLevel"}));
        EXPECT_FALSE(ShellPortInstalled());
    }
    // Without the layer nothing is recorded.
    nullportlayer::NullCallLog().Start([] { return "here"; });
    ShellPort()->ViewMode();
    nullportlayer::NullCallLog().Stop();
    EXPECT_TRUE(nullportlayer::NullCallLog().Take().empty());
}

// The client's start with a community server (the start page) and its first start without one
// (the shipped content copied, the own actor made, a local user's house entered): no step calls
// a member of a port before the port's owner has installed it.
TEST_F(StartOrderTest, NoStepCallsAPortBeforeItsOwnerInstallsIt) {
    struct CCase {
        const char* pszName;
        const char* pszServer;
        bool bFirstStart;
    };
    const CCase cases[] = {
        {"a start with a community server", "http://community.example/", false},
        {"the first start without a server", "", true},
    };
    const fs::path previousBase = platform::BaseFolder();
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        testsupport::CTempFolder base("startorder-base");
        platform::SetBaseFolder(base.Path());
        RegPutProductString("Communication", "ServerURL1", c.pszServer);
        RegPutProductString("Communication", "ServerURL2", "");
        CStartupOptions options = c.bFirstStart ? ClientStartupOptions() : CStartupOptions{};
        options.m_bCopyShippedContent = c.bFirstStart;
        options.m_rendererFolder = m_temp.Path() / "plugins";
        const std::vector<CNullCall> calls = StartRecorded(options);
        const std::vector<std::string> early = EarlyCalls(calls);
        std::string strList;
        for (const std::string& strLine : early) strList += "\n  " + strLine;
        EXPECT_TRUE(early.empty())
            << "port members called before their owner installed the port:" << strList;
        platform::SetBaseFolder(previousBase);
    }
}

}  // namespace startordertest
