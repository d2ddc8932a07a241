// The chat line over the real start-up: the real log view of the windows library, the owner's
// say reaching a visitor's connection as MG_CHAT, and hooks that are FUNCTIONs of a store the
// test compiles. One trail in the scripts' global dictionary records, in order, what the hooks
// saw and what the visitor received.
#include "app/chat/ChatSay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Startup.h"
#include "base/crypt/Scrambler.h"
#include "base/errors/AppException.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "net/OwnAddress.h"
#include "net/wire/PeerWire.h"
#include "platform/crypto/Guid.h"
#include "platform/threads/TaskQueue.h"
#include "scene/SceneEnter.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/tests/MockRenderer.h"
#include "script/compiler/Akasha.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/ScriptSystem.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/testing/VisSockRecorder.h"
#include "spaces/vhcall/VhHooks.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/windows/LogView.h"
#include "ui/windows/WindowsPortImpl.h"

namespace {

// The input hook collects garbage before it notes its argument: an argument not held as a root
// of the calling thread would be stale by then.
constexpr const char* kHooks =
    "FUNCTION Note(s)\nDictGlobalPut(#trail, DictGlobalGet(#trail) + s + \";\")\nRETURN 0\n"
    "FUNCTION Trail\nRETURN DictGlobalGet(#trail)\n"
    "FUNCTION Reset\nDictGlobalPut(#trail, \"\")\nRETURN 0\n"
    "FUNCTION SetAnswer(v)\nDictGlobalPut(#answer, v)\nRETURN 0\n"
    "FUNCTION Get(k)\nRETURN DictGlobalGet(k)\n"
    "FUNCTION In(s)\nCollect()\nNote(\"in:\" + s)\nDictGlobalPut(#in_main, IsMainThread())\n"
    "RETURN DictGlobalGet(#answer)\n"
    "FUNCTION Chat(a, s)\nDictGlobalPut(#chat_actor, a)\nNote(\"chat:\" + s)\nRETURN FALSE\n"
    "FUNCTION OwnerTagHook(s)\nNote(\"tag:\" + s)\nRETURN FALSE\n"
    // The hooks of a script thread note in that thread's dictionary; its second line, ignored
    // by the log, carries their trail to the visitor.
    "FUNCTION Speaker\nDictGlobalPut(#trail, \"\")\nOwnerSay(\"far|away <x>\")\nOwnerSay(\"~\" + "
    "DictGlobalGet(#trail))\n"
    "RETURN 0\n"
    "FUNCTION StartSpeaker\nRETURN Thread(\"Speaker\")\n";

// The visitor's address for the recorder; it has to differ from the own address that Start sets.
constexpr uint32_t kPeer = 0x0500000Au;

std::string CallText(const char* pszName, std::vector<CPoly> args = {}) {
    CPoly result;
    if (!SimCallFunction(Symbols.Add(pszName), result, uint32_t(args.size()), args.data(),
                         CurrentRuntimeThread()))
        return "<none>";
    return result.AsText();
}

void CallWithText(const char* pszName, const std::string& strText) {
    RuntimeThread& thread = CurrentRuntimeThread();
    // The new string lives in the thread's script heap and only this root holds it. The call below
    // gets the address of the rooted value itself, so the string survives a collection that the
    // called function sets off.
    CPolyRoot text(thread, sim::NewStringCopy(thread, strText.data(), uint32_t(strText.size())));
    CPoly result;
    SimCallFunction(Symbols.Add(pszName), result, 1, &text.Value(), thread);
}

// A visitor's connection that notes each chat it receives in the scripts' trail, so that the
// say takes its place among the hooks' calls.
class CChatRecorder : public spacestest::CVisSockRecorder {
public:
    using CVisSockRecorder::CVisSockRecorder;
    // Lets the base class record the raw message, then writes its text into the trail through
    // Note. A chat message has its type at offset 8 and its scrambled text from offset 14 on. The
    // text is read as a C string, so it ends at its zero byte.
    bool SendMsg(const uint8_t* pMessage, size_t nLength) override {
        CVisSockRecorder::SendMsg(pMessage, nLength);
        std::vector<uint8_t> bytes(pMessage, pMessage + nLength);
        // Another kind of message, or one with nothing after the 14 bytes, leaves "other;" in the
        // trail. No expected trail holds that, so a stray message fails the comparison. The empty
        // line still counts as a chat: its trail ends in "said:;", so its message must be longer
        // than 14 bytes.
        if (wire::GetU16(bytes, 8) != wire::MG_CHAT || nLength <= 14) {
            CallWithText("Note", "other");
            return true;
        }
        // Scrambling with the same key a second time gives the plain text back. It is done on the
        // copy, so the message kept by the recorder stays as it was sent.
        ScrambleBytes(bytes.data() + 14, bytes.size() - 14, ScramblerKeyText());
        CallWithText("Note",
                     "said:" + std::string(reinterpret_cast<const char*>(bytes.data() + 14)));
        return true;
    }
};

// Starts and stops the whole program around each test. Start and Stop are apart from SetUp and
// TearDown so that a test can stop the program and start it again with other options.
class ChatSayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both switches are process-wide and the table test changes them, so their values are kept
        // here and written back in TearDown.
        m_nShow = ShowInternal.load();
        m_bUser = UserProfileActive.load();
        Start({});
    }
    void TearDown() override {
        Stop();
        ShowInternal = m_nShow;
        UserProfileActive = m_bUser;
    }

    // Brings the program up in dependent steps: the application, its settings, the windows
    // library, the log view, the compiled hooks, and last the space with its visitor. A failed
    // ASSERT only leaves this function, so nothing that needs a complete start may follow the call
    // in SetUp.
    void Start(const CStartupOptions& options) {
        std::string strError;
        ASSERT_TRUE(AppInit(options, strError)) << strError;
        // The settings are written before WindowsStartup and ReadSettings run. The logs and trails
        // expected below hold the bare lines, with no speaker's name in front.
        RegPutString("Settings", "ChatShowName", "0");
        RegPutString("Settings", "LogWindowWrite", "0");
        ASSERT_EQ(WindowsStartup(), 1);
        m_pView = std::make_unique<CLogView>(true);
        m_pView->ReadSettings(true, true);
        // Only the plain pointer is registered and the fixture stays the owner, so Stop has to
        // unregister the view before it destroys it.
        SetMainLogView(m_pView.get());
        // The hooks are named by symbols, so the store with their code has to be open before the
        // first line is said.
        Load();
        SetVhHookRoutine(EVhHook::TextInput, Symbols.Add("In"));
        SetVhHookRoutine(EVhHook::Chat, Symbols.Add("Chat"));
        // A space of the own house on screen with one visitor: the say goes to that visitor.
        CSpaceMan* pMan = TheSpaceMan();
        ASSERT_NE(pMan, nullptr);
        auto pRecord = std::make_unique<CSpaceRecord>(Symbols.Add("ChatHall"), platform::NewGuid());
        pRecord->m_nRefCount = 2;
        // The record moves into the manager here; from now on only the returned pointer may be
        // used.
        CSpaceRecord* pSpace = pMan->AddSpace(std::move(pRecord));
        // The fixture shares the connection with the manager so that the tests can read what was
        // sent.
        m_pSock = std::make_shared<CChatRecorder>(41, kPeer);
        m_pSock->m_pSpace = pSpace;
        ASSERT_EQ(pMan->AddVisitor(pSpace, m_pSock), 0);
        SceneLocation().pCurrentSpace = pSpace;
        // Messages are built only with an address of our own.
        SetOwnAddress(0x0100000Au);
        // Note appends to #trail, so the entry must hold a string first. This also drops whatever
        // was noted during the start.
        CallText("Reset");
    }
    // Undoes Start from the outside in. The scene location is cleared while the space it points to
    // still exists, and the log view is unregistered before it is destroyed.
    void Stop() {
        SetOwnAddress(LoopbackAddress());
        SceneLocation() = CSceneLocation{};
        SetMainLogView(nullptr);
        WindowsExit();
        m_pView.reset();
        AppExit();
        ReleaseStartHooks();
    }
    // Writes the hook source, compiles it into a fresh store and opens that store for the script
    // system.
    void Load() {
        std::filesystem::path file = m_folder.Write("chat.uni", kHooks);
        std::filesystem::path store = m_folder.Path() / "TARN2.AKA";
        // A test that calls Start twice finds the store of the first start in the same folder, so
        // it is removed before the new one is created.
        std::filesystem::remove(store);
        {
            // The block closes and destroys the creator before the script system opens the same
            // file.
            CAkasha creator;
            ASSERT_GT(creator.CreateNew(store, file), 0u);
            creator.Close();
        }
        std::string strError;
        ASSERT_TRUE(ScriptSystemOpenStore(store, "", strError)) << strError;
    }
    // Gives the shown entries in display order: ShownSlots holds indexes into the ring, whose own
    // order may differ.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        for (int32_t nSlot : m_pView->ShownSlots())
            lines.push_back(m_pView->Ring()[size_t(nSlot)].m_strText);
        return lines;
    }

    // The registry scope and the folder are declared first, so they are destroyed last and outlive
    // the view and the connection.
    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_folder{"chat"};
    std::unique_ptr<CLogView> m_pView;
    std::shared_ptr<CChatRecorder> m_pSock;
    uint32_t m_nShow = 0;
    bool m_bUser = false;
};

TEST_F(ChatSayTest, LinesGoThroughTheStepsInTheirOrder) {
    // The line has 39 + 1 + 9 + 1 + 10 = 60 characters. Its blanks are at 39 and 49, and the
    // second one becomes the line break, which leaves a first line of 49 characters.
    const std::string strLong =
        std::string(39, 'x') + " " + std::string(9, 'x') + " " + std::string(10, 'x');
    const std::string strLongBroken =
        std::string(39, 'x') + " " + std::string(9, 'x') + "\n" + std::string(10, 'x');
    // One line with the state it is said in, the log entries expected and the trail expected. The
    // answer is what the input hook returns.
    struct Case {
        const char* pszName;
        std::string strLine;
        bool bUser;
        uint32_t nShowInternal;
        CPoly answer;
        const char* pszInputHook;
        bool bRemoteEntry;
        std::vector<std::string> log;
        std::string strTrail;
        // Without a box to answer, the runtime's report of a type error aborts the line.
        bool bAborts = false;
    };
    // The trails show the order: input hook, breaking of the line, chat hook, send, then one tag
    // hook call for each tag. The log shows a long line unbroken but splits at a bar. "!1+2" is
    // evaluated only with an active user and the switch at 1; otherwise it is said like any text.
    // Nil and TRUE from the input hook let the line pass, FALSE ends it after the log, and an INT
    // raises a type error. A remote entry leaves no log and no trail.
    const Case cases[] = {
        {"empty line", "", false, 0, CPoly::Nil(), "In", false, {}, "in:;chat:;said:;"},
        {"internal expression", "!1+2", true, 1, CPoly::Nil(), "In", false, {"!1+2", "3"}, ""},
        {"internal switch off",
         "!1+2",
         true,
         0,
         CPoly::Nil(),
         "In",
         false,
         {"!1+2"},
         "in:!1+2;chat:!1+2;said:!1+2;"},
        {"no user active",
         "!1+2",
         false,
         1,
         CPoly::Nil(),
         "In",
         false,
         {"!1+2"},
         "in:!1+2;chat:!1+2;said:!1+2;"},
        {"long line",
         strLong,
         false,
         0,
         CPoly::Nil(),
         "In",
         false,
         {strLong},
         "in:" + strLong + ";chat:" + strLongBroken + ";said:" + strLongBroken + ";"},
        {"vertical bar",
         "a|b",
         false,
         0,
         CPoly::Nil(),
         "In",
         false,
         {"a", "b"},
         "in:a|b;chat:a\nb;said:a\nb;"},
        {"input hook TRUE",
         "hi",
         false,
         0,
         CPoly::Bool(1),
         "In",
         false,
         {"hi"},
         "in:hi;chat:hi;said:hi;"},
        {"input hook FALSE", "hi", false, 0, CPoly::Bool(0), "In", false, {"hi"}, "in:hi;"},
        {"input hook INT", "hi", false, 0, CPoly::Int(1), "In", false, {"hi"}, "in:hi;", true},
        {"input hook missing",
         "hi",
         false,
         0,
         CPoly::Nil(),
         "NoSuchHook",
         false,
         {"hi"},
         "chat:hi;said:hi;"},
        {"two tags",
         "<wave> hi <smile>",
         false,
         0,
         CPoly::Nil(),
         "In",
         false,
         {"<wave> hi <smile>"},
         "in:<wave> hi <smile>;chat:<wave> hi <smile>;said:<wave> hi <smile>;tag:wave;"
         "tag:smile;"},
        {"empty tag", "<>", false, 0, CPoly::Nil(), "In", false, {"<>"}, "in:<>;chat:<>;said:<>;"},
        {"unclosed tag",
         "a<b",
         false,
         0,
         CPoly::Nil(),
         "In",
         false,
         {"a<b"},
         "in:a<b;chat:a<b;said:a<b;"},
        {"remote entry", "<wave>|!1", true, 1, CPoly::Nil(), "In", true, {}, ""},
    };
    // The rows share one running program, so the log, the trail, the sent messages and each switch
    // are set anew for every row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pView->ClearAll();
        CallText("Reset");
        m_pSock->m_sent.clear();
        UserProfileActive = c.bUser;
        ShowInternal = c.nShowInternal;
        CallText("SetAnswer", {c.answer});
        SetVhHookRoutine(EVhHook::TextInput, Symbols.Add(c.pszInputHook));
        SceneLocation().bRemoteEntry = c.bRemoteEntry;

        // ChatSayText rewrites the line it is given, so it gets a copy and the row keeps its text.
        std::string strLine = c.strLine;
        if (c.bAborts)
            EXPECT_THROW(ChatSayText(strLine), CAppException);
        else
            ChatSayText(strLine);

        // Cleared before the checks so that the last row, which sets it, does not leave it on for
        // the rest of the test.
        SceneLocation().bRemoteEntry = false;
        EXPECT_EQ(LogLines(), c.log);
        EXPECT_EQ(CallText("Trail"), c.strTrail);
        const bool bSaid = c.strTrail.find("said:") != std::string::npos;
        EXPECT_EQ(m_pSock->m_sent.size(), bSaid ? 1u : 0u) << "one MG_CHAT or none";
    }
    // Reset clears only the trail, so these entries survive from earlier rows. The last row calls
    // no hook; the actor comes from the row before it.
    EXPECT_EQ(CallText("Get", {CPoly::Symbol(Symbols.Add("chat_actor"))}),
              std::string(CPoly::Pointer(0, kAtomActor).AsText()))
        << "the own actor as a null ACTOR";
    EXPECT_EQ(CallText("Get", {CPoly::Symbol(Symbols.Add("in_main"))}), "TRUE");
}

// The caller sees its line broken as it was said.
TEST_F(ChatSayTest, TheCallersLineIsBrokenInPlace) {
    std::string strLine = "one|two";
    ChatSayText(strLine);
    EXPECT_EQ(strLine, "one\ntwo");
}

// OwnerSay on a script thread reaches the line through the shell port's member: the hooks run
// on that thread with their arguments in its heap, and the log entries arrive on the main
// thread, which sends the say.
TEST_F(ChatSayTest, AScriptThreadsLineRunsThereAndItsLogArrivesOnTheMainThread) {
    // The count before the start is the mark for the second wait, whatever other script threads
    // are running.
    const int nThreadsBefore = ScriptPort()->ScriptThreadCount();
    const std::string strThread = CallText("StartSpeaker");
    EXPECT_NE(strThread, "-1");
    // Both loops share this limit. If the script thread hangs, the loops end and the comparisons
    // below fail instead of the test standing still.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The thread's own trail ends in ";" and Note adds another when the visitor receives it, so
    // ";;" appears only once the second line has arrived.
    while (CallText("Trail").find(";;") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        // The thread's says and log entries wait in the main queue. This thread has to run them
        // itself, or nothing would arrive while it waits.
        platform::MainQueue().RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    while (ScriptPort()->ScriptThreadCount() > nThreadsBefore &&
           std::chrono::steady_clock::now() < deadline) {
        platform::MainQueue().RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Takes what the thread queued just before it ended, after the loop's last pass.
    platform::MainQueue().RunPending();
    // The thread noted "in:far|away <x>" with the bar. That trail was then said as a line itself,
    // so its bar became a line break as well.
    EXPECT_EQ(CallText("Trail"),
              "said:far\naway <x>;said:~in:far\naway <x>;chat:far\naway <x>;tag:x;;");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"far", "away <x>"}));
}

// With the renderer plug-in bound only "|" breaks the balloon's lines.
TEST_F(ChatSayTest, WithThePluginBoundOnlyTheBarBreaks) {
    // The fixture has already started the program without a plug-in, so that start is undone and
    // repeated with the mock's folder in the options.
    Stop();
    RegistryInit();
    mockrenderer::AskFor("MockRaster.so");
    CStartupOptions options;
    options.m_rendererFolder = mockrenderer::Mock("complete");
    Start(options);
    // Without the plug-in the line would also break at its width, so the comparison below means
    // something only when this holds.
    ASSERT_NE(RendererPlugin(), nullptr);
    // The same 60 characters that break at the second blank in the table above, with a bar added.
    // Here that blank stays and only the bar becomes a line break.
    const std::string strLong =
        std::string(39, 'x') + " " + std::string(9, 'x') + " " + std::string(10, 'x') + "|y";
    std::string strLine = strLong;
    ChatSayText(strLine);
    EXPECT_EQ(strLine, std::string(39, 'x') + " " + std::string(9, 'x') + " " +
                           std::string(10, 'x') + "\ny");
}

}  // namespace
