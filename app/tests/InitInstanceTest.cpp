// The application object's start, idle work and end without windows: the one list of its steps
// run with the real modules, the windows' parts recorded; the porter and the transfer listener
// that the start brings up, served to other processes; a second start that hands over to the
// first.
#include "app/InitInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actors/world/Actor.h"
#include "app/ExitApp.h"
#include "app/Startup.h"
#include "app/TessarandDoc.h"
#include "app/chat/UserSelDlg.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/FrameEndpoint.h"
#include "app/ClientStart.h"
#include "app/frame/FrameMessages.h"
#include "app/frame/FrameOwner.h"
#include "app/frame/MainFrame.h"
#include "app/tests/StartPlace.h"
#include "app/frame/tests/IdleFrameWindow.h"
#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "base/program/AppHooks.h"
#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/text/TextTools.h"
#include "net/Inquiry.h"
#include "net/Porter.h"
#include "net/xfer/FileThing.h"
#include "net/xfer/XferMan.h"
#include "net/xfer/XferWire.h"
#include "platform/desktop/ClientProbe.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/net/Socket.h"
#include "platform/storage/RegistryStore.h"
#include "platform/testing/HostControl.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "spaces/User.h"
#include "script/compiler/SrcEdit.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace initinstancetest {

namespace fs = std::filesystem;

const uint32_t kOwnAddress = platform::MakeAddress(127, 0, 0, 2);
const uint32_t kPeerAddress = platform::MakeAddress(127, 0, 0, 3);
constexpr int kWaitMs = 30000;

bool RunUntil(const std::function<bool()>& fnDone, int nMs = kWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > end) return false;
        platform::MainQueue().RunPending();
        platform::SleepMs(5);
    }
    return true;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The frame's window as the second start's raise request reaches it.
class CRaisedWindow : public CIdleFrameWindow {
public:
    bool RaiseFrame() override {
        ++m_nRaised;
        return true;
    }
    std::atomic<int> m_nRaised{0};
};

// The windows' part of the start, recorded; the frame is its logic over a recording window, and
// the endpoint for other programs is the real one.
struct CRecordedWindows {
    std::vector<std::string> calls;
    CRaisedWindow window;
    std::unique_ptr<CMainFrame> pFrame;
    std::unique_ptr<CTessarandDoc> pDoc;
    std::unique_ptr<CFrameEndpoint> pEndpoint;
    bool bOwner = false;

    CAppWindowSteps Steps() {
        CAppWindowSteps steps;
        steps.fnCursor = [this](bool bWait) { calls.push_back(bWait ? "wait cursor" : "arrow"); };
        steps.fnSplash = [this] { calls.push_back("splash"); };
        steps.fnWindowsStart = [this] {
            calls.push_back("windows");
            pEndpoint = std::make_unique<CFrameEndpoint>(
                FrameMessages(), platform::ClientEndpointFolder(), platform::kClientEndpointName);
        };
        steps.fnWaitProgram = [this] { calls.push_back("wait program"); };
        steps.fnCreateFrame = [this] {
            calls.push_back("frame");
            pDoc = std::make_unique<CTessarandDoc>();
            pFrame = std::make_unique<CMainFrame>(window);
            // The frame's window makes the own actor as it is created.
            if (bOwner) FrameCreateOwner();
            return true;
        };
        steps.fnPlaceFrame = [this](bool bChat) {
            calls.push_back(bChat ? "place, chat pane" : "place");
        };
        steps.fnEndSplash = [this] { calls.push_back("end splash"); };
        steps.fnRaiseFrame = [this] { calls.push_back("raise"); };
        steps.fnStartPage = [this] { calls.push_back("start page"); };
        // As the client's first idle turn posts it.
        steps.fnOfflineStart = [this] {
            calls.push_back("offline start");
            PostOfflineStart();
        };
        return steps;
    }
    void End() {
        pEndpoint.reset();
        pFrame.reset();
        pDoc.reset();
    }
};

class InitInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_options.m_rendererFolder = m_temp.Path() / "plugins";
        // With a community server the start ends with the start page and activates nobody.
        RegPutProductString("Communication", "ServerURL1", "http://community.example/");
    }
    void TearDown() override {
        if (m_bStarted) End();
        for (const char* psz : {"NoSock", "WaitAnim", "SmallScope", "ResourceDLL", "NetLog"})
            RegPutString("Settings", psz, "");
    }
    bool Start() {
        m_bStarted = true;
        return InitInstance(m_windows.Steps(), m_options);
    }
    void End() {
        m_bStarted = false;
        SetClientOnline(false);
        m_windows.End();
        ExitInstance(0);
        ReleaseStartHooks();
        ExitSystem = 0;
        ZombieMode = 0;
        platform::MainQueue().RunPending();
    }
    // This start's part of the trace log, which earlier starts wrote to before it.
    std::string TraceLog() {
        const std::string strLog = ReadText(platform::BaseFolder() / "Q7Error.Log");
        const size_t nAt = strLog.rfind("Tessarand Q7 (");
        return nAt == std::string::npos ? strLog : strLog.substr(nAt);
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_temp{"initinstance"};
    CStartPlace m_place{m_temp.Path(), kOwnAddress};
    CStartupOptions m_options;
    CRecordedWindows m_windows;
    bool m_bStarted = false;
};

TEST_F(InitInstanceTest, TheStartRunsItsStepsInOrderAndServesOtherClients) {
    // A switched-on extra log starts empty; one switched off stays as it was.
    RegPutString("Settings", "NetLog", "1");
    std::ofstream(platform::BaseFolder() / "Q7Net.LOG") << "from the last run\n";
    std::ofstream(platform::BaseFolder() / "Q7Sleep.LOG") << "kept\n";
    ASSERT_TRUE(Start());
    EXPECT_NE(NetLogFile(), nullptr);
    EXPECT_EQ(SleepLogFile(), nullptr);
    EXPECT_EQ(ReadText(platform::BaseFolder() / "Q7Net.LOG").find("from the last run"),
              std::string::npos);
    EXPECT_EQ(ReadText(platform::BaseFolder() / "Q7Sleep.LOG"), "kept\n");
    EXPECT_EQ(InitInstanceSteps(),
              (std::vector<std::string>{
                  "VoiceCodecTable", "ResourceDLL", "CheckRendererPlugin", "UseMSIMG32", "FindRunningInstance",
                  "ExeToStartQ7", "HtmlHost", "CharClassLocale", "StartSettings", "PathName",
                  "WaitCursor", "Temp", "UpdateLevel", "SourceStoreReset", "MainThread",
                  "TimeZone", "Splash", "HostID", "NoSock", "OwnAddress", "InitApp", "ArtItems",
                  "WindowsStart", "StyleInit", "DownloaderQueue", "ExtraLogs", "LastStyle",
                  "BusyThread", "MainWindow", "Placement", "EndSplash", "RaiseFrame", "PorterInit",
                  "StartXferServer", "ArrowCursor", "StartActionLists", "InstallID",
                  "InitHttpRoute", "ShowcaseFrameInit", "StartPage"}));
    EXPECT_EQ(m_windows.calls,
              (std::vector<std::string>{"wait cursor", "splash", "windows", "wait program", "frame",
                                        "place, chat pane", "end splash", "raise", "arrow",
                                        "start page"}));
    EXPECT_TRUE(AppInitialised());
    EXPECT_TRUE(SocketsAvailable());
    EXPECT_FALSE(SecondInstance());
    EXPECT_EQ(RegGetString("Settings", "ExtRenderChecked2", ""), "1") << "the probe ran once";
    EXPECT_EQ(ShellPort()->FeatureFlags() & kFeatureMorphing, kFeatureMorphing);

    // Another process asks the porter, as TessarandPingEx does, and fetches a file the host
    // offers it from the transfer listener.
    SetClientOnline(true);
    const fs::path gift = m_temp.Path() / "gift.txt";
    std::ofstream(gift) << "a gift";
    const int32_t nHandle = CreateFileThingHandle(kPeerAddress, gift.string(), "gift.txt");
    const uint16_t nPorter = m_place.PorterPort();
    const uint16_t nXfer = m_place.XferPort();
    testsupport::CForkedChild child([&] {
        SetPorterPort(nPorter);
        if (RPing(kOwnAddress, 5000, false, true) < 1) return 10;
        platform::CSocket sock(platform::ESocketType::Stream);
        if (!sock.Bind(kPeerAddress, 0, false)) return 11;
        if (!sock.Connect(kOwnAddress, nXfer)) return 12;
        const std::string strRequest = FormatXferHandleRequest("visitor", nHandle);
        if (sock.Send(strRequest.data(), strRequest.size()) != int(strRequest.size())) return 13;
        std::string strGot;
        char buf[512];
        for (int n; (n = sock.Receive(buf, sizeof buf)) > 0;) strGot.append(buf, size_t(n));
        if (!strGot.starts_with(kXferAccepted)) return 14;
        return strGot.ends_with("a gift") ? 0 : 15;
    });
    EXPECT_TRUE(RunUntil([&] { return child.Ended().has_value(); }));
    EXPECT_EQ(child.Ended(), 0);
}

// The user choice as the frame's shell shows it: the names offered, the answer given.
struct CRecordedUserChoice : IModalRunner {
    std::vector<std::vector<std::string>> offered;
    std::string strAnswer;
    int Run(CModalDlg& dlg) override {
        auto& choice = dynamic_cast<CUserSelDlg&>(dlg);
        offered.push_back(choice.m_names);
        choice.m_strChosen = strAnswer;
        return kDlgOK;
    }
};

// Without a community server and without an active user the start goes offline into a local
// user's entry space: the one local user at once, one of several by the user choice; a
// configured server keeps the start page and activates nobody.
TEST_F(InitInstanceTest, WithoutAServerTheStartEntersALocalUsersHouse) {
    struct CCase {
        const char* pszName;
        std::vector<std::string> users;  // local users' folders besides the shipped guest
        const char* pszServer;
        const char* pszAnswer;  // of the user choice, when it shows
        const char* pszActive;  // empty: nobody
    };
    const CCase cases[] = {
        {"one local user", {}, "", "", "Guest"},
        {"an address that is only a scheme", {}, "http://", "", "Guest"},
        {"two local users", {"_Ann", "_Guest"}, "", "Ann", "Ann"},
        {"a configured server", {}, "http://community.example/", "", ""},
    };
    const fs::path previousBase = platform::BaseFolder();
    RegPutProductString("Communication", "ServerURL1", "");
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        testsupport::CTempFolder base("offline-start");
        platform::SetBaseFolder(base.Path());
        for (const std::string& strUser : c.users)
            fs::create_directories(base.Path() / "User" / strUser);
        RegPutProductString("Communication", "ServerURL2", c.pszServer);
        auto pChoice = std::make_shared<CRecordedUserChoice>();
        pChoice->strAnswer = c.pszAnswer;
        SetUserSelWndRunner(pChoice);
        m_options = ClientStartupOptions();
        m_options.m_bCopyShippedContent = true;
        m_options.m_rendererFolder = m_temp.Path() / "plugins";
        m_windows.calls.clear();
        m_windows.bOwner = true;
        ASSERT_TRUE(Start());
        const bool bOffline = *c.pszActive != 0;
        EXPECT_EQ(InitInstanceSteps().back(), bOffline ? "OfflineStart" : "StartPage");
        EXPECT_EQ(m_windows.calls.back(), bOffline ? "offline start" : "start page");
        platform::MainQueue().RunPending();
        EXPECT_EQ(UserProfileActive.load(), bOffline);
        EXPECT_EQ(WorksOffline(), bOffline);
        EXPECT_EQ(ClientOnline(), bOffline) << "visits go and come without a server";
        EXPECT_EQ(pChoice->offered.size(), c.users.empty() ? 0u : 1u);
        if (!c.users.empty()) {
            EXPECT_EQ(pChoice->offered.front(), (std::vector<std::string>{"Ann", "Guest"}));
        }
        if (bOffline) {
            EXPECT_EQ(ActiveUser().m_strName, c.pszActive);
            EXPECT_EQ(ActiveUser().m_nFlags, kLocalUserFlags);
            EXPECT_EQ(ShellPort()->ViewMode(), kViewModeRoom);
            ASSERT_NE(GetCurrentRoomName(), nullptr);
            EXPECT_STREQ(GetCurrentRoomName(), "AmbEntry");
            const CActor* pOwner = OwnerActor();
            ASSERT_NE(pOwner, nullptr);
            EXPECT_TRUE(pOwner->m_bVisible != 0) << "the own actor shows";
            ASSERT_NE(g_pCurrentRoom, nullptr);
            EXPECT_NEAR(pOwner->m_vPos.x, g_pCurrentRoom->m_vStart.x, 1.0f);
            EXPECT_NEAR(pOwner->m_vPos.z, g_pCurrentRoom->m_vStart.z, 1.0f);
            LogoutUser();
        }
        End();
        SetUserSelWndRunner(nullptr);
        SetWorksOffline(false);
        platform::SetBaseFolder(previousBase);
    }
    RegPutProductString("Communication", "ServerURL2", "");
}

// A port another program holds costs the visitors, not the start.
TEST_F(InitInstanceTest, ATakenPorterPortIsReportedOnceAndTheClientRuns) {
    platform::CSocket holder(platform::ESocketType::Stream);
    ASSERT_TRUE(holder.Bind(kOwnAddress, m_place.PorterPort(), false));
    ASSERT_TRUE(holder.Listen(1));
    ASSERT_TRUE(Start());
    EXPECT_FALSE(SocketsAvailable());
    const std::string strLog = TraceLog();
    EXPECT_NE(strLog.find("PorterStart failed\n"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("ProblemDlg 926 'null' 'null' 'BadPortNoWarn' 'BadPortHelp'"),
              std::string::npos)
        << strLog;
    EXPECT_EQ(strLog.find("ProblemDlg 1208"), std::string::npos) << "the transfer port was free";
    EXPECT_EQ(InitInstanceSteps().back(), "StartPage");
    EXPECT_TRUE(AppInitialised());
}

TEST_F(InitInstanceTest, NoSockStartsNeitherListenerNorBox) {
    RegPutString("Settings", "NoSock", "1");
    ASSERT_TRUE(Start());
    const std::vector<std::string>& steps = InitInstanceSteps();
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "PorterInit"), steps.end());
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "StartXferServer"), steps.end());
    EXPECT_FALSE(SocketsAvailable());
    const std::string strLog = TraceLog();
    EXPECT_EQ(strLog.find("ProblemDlg"), std::string::npos) << strLog;
    EXPECT_EQ(strLog.find("PorterStart failed"), std::string::npos) << strLog;
}

// A host without sockets: the box once, unless "NoSock" asked for none; the client goes on.
TEST(StartSockets, NoSocketAtAllIsToldUnlessNoSockAsked) {
    struct Case {
        const char* pszNoSock;
        bool bLimited;  // the host refuses every socket
        const char* pszCalls;
        bool bAvailable;
    };
    testsupport::CRegistryScope registry;
    const std::string strText = LoadResourceString(115).value_or("");
    ASSERT_FALSE(strText.empty());
    for (const Case& c : std::initializer_list<Case>{{"0", false, "", true},
                                                      {"1", false, "", false},
                                                      {"0", true, "MessageBox", false},
                                                      {"1", true, "", false}}) {
        SCOPED_TRACE(std::string(c.pszNoSock) + (c.bLimited ? " refused" : ""));
        RegPutString("Settings", "NoSock", c.pszNoSock);
        const int nCode = testsupport::InChild([&] {
            auto pToolkit = std::make_shared<basetest::CToolkitPortFake>();
            CScopedPort<IToolkitPort> toolkit(InstallToolkitPort, pToolkit);
            if (c.bLimited && !platformtest::MakeSocketsFail()) return 20;
            const bool bAvailable = StartSockets();
            const std::vector<std::string> calls = pToolkit->m_rec.Calls();
            const std::string strCalls = calls.empty() ? "" : calls.front();
            if (strCalls.rfind(c.pszCalls, 0) != 0 || calls.size() > 1) return 21;
            if (*c.pszCalls && strCalls.find(strText) == std::string::npos) return 22;
            return bAvailable == c.bAvailable && SocketsAvailable() == c.bAvailable ? 0 : 23;
        });
        EXPECT_EQ(nCode, 0);
    }
    RegPutString("Settings", "NoSock", "");
}

// A host that refuses every socket: the start goes on without listeners, and box 115 comes once
// the toolkit's windows can show it.
TEST_F(InitInstanceTest, WithoutSocketsTheBoxComesWithTheWindowsAndTheClientRuns) {
    const int nCode = testsupport::InChild([&] {
        if (!platformtest::MakeSocketsFail()) return 20;
        auto pToolkit = std::make_shared<basetest::CToolkitPortFake>();
        CAppWindowSteps steps = m_windows.Steps();
        // The client's windows bring the toolkit's port that shows boxes.
        steps.fnWindowsStart = [&] { InstallToolkitPort(pToolkit); };
        if (!InitInstance(steps, m_options)) return 21;
        const std::vector<std::string> calls = pToolkit->m_rec.Calls();
        if (std::count_if(calls.begin(), calls.end(), [](const std::string& s) {
                return s.starts_with("MessageBox");
            }) != 1)
            return 22;
        if (SocketsAvailable()) return 23;
        const std::vector<std::string>& started = InitInstanceSteps();
        if (std::find(started.begin(), started.end(), "PorterInit") != started.end()) return 24;
        return started.back() == "StartPage" ? 0 : 25;
    });
    EXPECT_EQ(nCode, 0);
}

// The first start's idle work: the windows' steps, then the source editors' one restore and the
// compiler's buffers.
TEST_F(InitInstanceTest, IdleWorkRunsItsStepsInOrder) {
    std::vector<std::string> calls;
    CAppIdleSteps steps;
    steps.fnViewActive = [] { return true; };
    steps.fnViewIdle = [&](long n) { calls.push_back("view " + std::to_string(n)); };
    int nRooms = 2;
    steps.fnRoomsWndState = [&] { return nRooms; };
    steps.fnRoomsPopupIdle = [&](long) { calls.push_back("rooms popup"); };
    steps.fnRoomsPopupClose = [&] { calls.push_back("rooms popup closed"); };
    steps.fnFrameBarHover = [&] { calls.push_back("hover"); };
    EXPECT_TRUE(AppOnIdle(steps, 3, true));
    EXPECT_EQ(calls, (std::vector<std::string>{"view 3", "rooms popup", "hover"}));
    EXPECT_EQ(AppIdleSteps(),
              (std::vector<std::string>{"ViewIdle", "RoomsPopupIdle", "FrameBarHover",
                                        "SrcEditIdle", "CompilerIdleRelease"}));
    calls.clear();
    steps.fnViewActive = [] { return false; };
    nRooms = 1;
    EXPECT_FALSE(AppOnIdle(steps, 0, false));
    EXPECT_EQ(calls, (std::vector<std::string>{"rooms popup closed", "hover"}));
}

// The source editors open when the program last ended are asked for again once, at the first
// idle pass that finds no other request.
TEST(AppIdle, TheSourceEditorsAreRestoredOnce) {
    testsupport::CRegistryScope registry;
    RegPutProductString("Settings", "SourceEdit", "1");
    auto pToolkit = std::make_shared<basetest::CToolkitPortFake>();
    CScopedPort<IToolkitPort> toolkit(InstallToolkitPort, pToolkit);
    // As at a start: no idle pass has run yet.
    SrcEditReset();
    for (int i = 0; i < 3; ++i) AppOnIdle({}, i, false);
    const std::vector<std::string> calls = pToolkit->m_rec.Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& s) { return s.starts_with("SrcEditNewView"); }),
              1);
}

TEST(ResourceLibrary, TheSettingOrTheLocaleChoosesThePack) {
    testsupport::CRegistryScope registry;
    struct Case {
        const char* pszSetting;
        const char* pszLang;
        const char* pszExpect;
    };
    const char* pszKept = std::getenv("LANG");
    const std::string strKept = pszKept ? pszKept : "";
    const char* pszAll = std::getenv("LC_ALL");
    const std::string strAll = pszAll ? pszAll : "";
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    for (const Case& c : std::initializer_list<Case>{{"", "de_DE.UTF-8", "de"},
                                                      {"", "en_US.UTF-8", "en"},
                                                      {"LocDe.dll", "en_US.UTF-8", "de"},
                                                      {"locen.DLL", "de_DE.UTF-8", "en"},
                                                      {"LocXx.dll", "de_DE.UTF-8", "en"}}) {
        SCOPED_TRACE(std::string(c.pszSetting) + " " + c.pszLang);
        setenv("LANG", c.pszLang, 1);
        RegPutString("Settings", "ResourceDLL", c.pszSetting);
        EXPECT_EQ(LoadResourceLibrary(), c.pszExpect);
        EXPECT_EQ(platform::ResourcePackLanguage(), c.pszExpect);
        EXPECT_EQ(RegGetString("Settings", "ResourceDLL", "?"), c.pszSetting) << "kept as stored";
    }
    if (pszKept) setenv("LANG", strKept.c_str(), 1); else unsetenv("LANG");
    if (pszAll) setenv("LC_ALL", strAll.c_str(), 1);
    RegPutString("Settings", "ResourceDLL", "");
    platform::UnloadResourcePack();
}

TEST(StartSettings, WaitAnimKeepsTheSmallScopeOff) {
    testsupport::CRegistryScope registry;
    struct Case {
        const char* pszWaitAnim;
        const char* pszSmallScope;
        bool bSmall;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"1", "1", false}, {"0", "1", true}, {"0", "0", false}, {"", "", false}}) {
        SCOPED_TRACE(std::string(c.pszWaitAnim) + "/" + c.pszSmallScope);
        if (*c.pszWaitAnim) RegPutString("Settings", "WaitAnim", c.pszWaitAnim);
        if (*c.pszSmallScope) RegPutString("Settings", "SmallScope", c.pszSmallScope);
        if (!*c.pszWaitAnim) {
            RegDeleteValue("Settings", "WaitAnim");
            RegDeleteValue("Settings", "SmallScope");
        }
        EXPECT_EQ(ReadStartSettings(), c.bSmall);
        EXPECT_EQ(UserSettings().m_bSmallScope, c.bSmall);
    }
}

// Two processes: the second start finds the first, which comes to the front; the second ends at
// once without writing settings beyond the probe's and without ending a module.
TEST_F(InitInstanceTest, ASecondStartHandsOverToTheRunningClient) {
    const fs::path endpoint = platform::ClientEndpointPath();
    testsupport::CForkedChild second([&] {
        // The first client listens once its windows' start has run.
        for (int i = 0; i < 3000 && !fs::exists(endpoint); ++i) platform::SleepMs(10);
        CRecordedWindows windows;
        CStartupOptions options;
        options.m_rendererFolder = m_options.m_rendererFolder;
        if (InitInstance(windows.Steps(), options)) return 10;
        if (!SecondInstance()) return 11;
        if (InitInstanceSteps().back() != "FindRunningInstance") return 12;
        if (!windows.calls.empty()) return 13;
        ExitInstance(0);
        // The shut-down's first step sets the exiting state.
        return ExitSystem.load() == 0 ? 0 : 14;
    });
    ASSERT_TRUE(Start());
    // What a full start writes, taken away: the second start must not write it again.
    RegPutProductString("Directories", "ExeToStart2", "");
    RegPutString("Settings", "InstallID", "");
    RegPutProductString("Settings", "AkashaUpdate", "5");
    EXPECT_TRUE(RunUntil([&] { return second.Ended().has_value(); }));
    EXPECT_EQ(second.Ended(), 0);
    EXPECT_GE(m_windows.window.m_nRaised.load(), 1);
    EXPECT_EQ(RegGetProductString("Directories", "ExeToStart2", "?"), "");
    EXPECT_EQ(RegGetString("Settings", "InstallID", "?"), "");
    EXPECT_EQ(RegGetProductString("Settings", "AkashaUpdate", "?"), "5");
}

// The document's close ends the program as the frame's does; its save question lets the current
// room run its pending start routine once.
TEST(TessarandDoc, SaveModifiedRunsTheRoomsPendingStartRoutineOnce) {
    CRoom room;
    room.m_bModified = 1;
    g_pCurrentRoom = &room;
    CTessarandDoc doc;
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_EQ(room.m_bModified, 0);
    g_pCurrentRoom = nullptr;

    struct CClosed : CIdleFrameWindow {
        int nClosed = 0;
        void RequestClose() override { ++nClosed; }
    } window;
    EXPECT_FALSE(doc.DoSave()) << "no frame takes the save-as";
    CMainFrame frame(window);
    EXPECT_TRUE(doc.DoSave()) << "the frame's save-as";
    EXPECT_TRUE(doc.OnCommand(kCmdFileClose));
    platform::MainQueue().RunPending();
    EXPECT_EQ(window.nClosed, 1);
}

}  // namespace initinstancetest
