// Entering and leaving the actor studio with the real scene, the real script machine (a store
// whose FUNCTIONs note their calls) and recording fakes of the actors in the world, the spaces
// and the shell: the order of the calls, the owner's switch to a default actor file and back,
// the settings, the stage mode, the guards after a failure, and the studio room itself.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorModelPortImpl.h"
#include "actors/model/Template.h"
#include "actors/model/studio/ActorStudio.h"
#include "base/image/Dib.h"
#include "base/settings/Registry.h"
#include "base/testing/SpacesPortFake.h"
#include "base/text/TextTools.h"
#include "platform/files/Path.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "scene/SceneInit.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/raster/SoftRenderer.h"
#include "scene/tests/MockRenderer.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/TemplateCompile.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/core/ScriptSystem.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "script/sysfuncs/shell/PopupMenuSink.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

// The FUNCTIONs the studio calls, each noting its call in the shell's record, so that the
// script calls and the window calls form one sequence.
constexpr const char* kScripts =
    "FUNCTION CamClose\nStudioTestNote(\"CamClose\")\nRETURN 0\n"
    "FUNCTION Cam\nStudioTestNote(\"Cam\")\nRETURN 0\n"
    "FUNCTION __InitializeActorStudioPanel\nStudioTestNote(\"StudioPanel\")\nRETURN 0\n"
    "FUNCTION __InitializeMainPanel\nStudioTestNote(\"MainPanel\")\nRETURN 0\n"
    "FUNCTION Enter\nRETURN StudioTestEnter()\n"
    "FUNCTION EnterWith(f)\nRETURN StudioTestEnter(f)\n";

// Points into the current fixture's shell fake. SetUp sets it and TearDown clears it, so a script
// FUNCTION that runs with no fixture alive finds null and notes nothing.
basetest::CCallRecorder* g_pNotes = nullptr;

// The text is taken by pointer and length, and the entry becomes "script " plus that text, such as
// "script CamClose". The expected lists of the tests use this form.
CPoly SfStudioTestNote(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (g_pNotes) g_pNotes->Record("script", std::string(pArgs[0].Chars(), pArgs[0].Length()));
    return CPoly::Nil();
}

// The script row of the studio belongs to the house module above; scripts here reach the
// studio's entry the same way, with its INT answer.
CPoly SfStudioTestEnter(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Enter passes no argument, which arrives here as nil and counts as TRUE. EnterWith passes its
    // own value, so only an explicit zero asks to leave.
    return CPoly::Int(EnterOrLeaveStudio(pArgs[0].IsNil() || pArgs[0].Word() != 0));
}

// Keeps the calls whose first word is in names, in the order they were made, so
// "EnableFrameBarCamera 0" is found under "EnableFrameBarCamera". A call without arguments has no
// space; find then gives npos and the whole string is compared. Calls outside the set are dropped
// silently, so a comparison says nothing about them.
std::vector<std::string> Only(const std::vector<std::string>& calls,
                              const std::set<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (names.count(c.substr(0, c.find(' ')))) out.push_back(c);
    return out;
}

// Runs the studio against fakes that hold no real actors: the owner is a bare address, and created
// actors are tokens. The tests drive it through Script and read the outcome from the fakes'
// records and from the global scene and studio state, which is why TearDown has to reset that
// state.
class StudioEnterTest : public ::testing::Test {
protected:
    // The order matters: kScripts calls both test functions, so they are registered before the
    // scripts are compiled, and the store is opened before any test calls into it. The scene comes
    // last, once the callbacks it uses are in place.
    void SetUp() override {
        platform::SetBaseFolder(m_base.Path());
        std::string strError;
        ASSERT_TRUE(ScriptSystemInit({}, strError)) << strError;
        // Static, so the record is built once and the same object is registered again by the SetUp
        // of later tests.
        static SysfuncRecord note = SysfuncMake({.name = "StudioTestNote",
                                                 .handler = SfStudioTestNote,
                                                 .args = {kPolyString},
                                                 .result = kPolyNil});
        SysfuncRegister(note);
        // The minimum of 0 arguments is what lets the FUNCTION Enter call this without a value.
        static SysfuncRecord enter = SysfuncMake({.name = "StudioTestEnter",
                                                  .handler = SfStudioTestEnter,
                                                  .args = {kPolyBool},
                                                  .result = kPolyInt,
                                                  .min = 0});
        SysfuncRegister(enter);
        g_pNotes = &m_env.m_pShell->m_rec;
        StudioModuleInit();
        const std::filesystem::path file = m_base.Write("test.uni", kScripts);
        const std::filesystem::path store = m_base.Path() / "TARN2.AKA";
        {
            // The creator is closed and destroyed within this block, so that it has let go of the
            // store file before ScriptSystemOpenStore opens it.
            CAkasha creator;
            ASSERT_GT(creator.CreateNew(store, file), 0u);
            creator.Close();
        }
        ASSERT_TRUE(ScriptSystemOpenStore(store, "", strError)) << strError;
        ASSERT_EQ(ActorFoldersInit(), 1);

        // "Girl" and "Summer" come back in the tests: entering saves them as strConvTemplate and
        // strConvOutfit, and leaving hands them to OwnerSetActorDesc.
        m_desc.Init("House", "Me", "Girl", "Summer", "");
        auto& actors = *m_env.m_pActors;
        actors.m_fnOwnerActor = [this] { return m_bOwner ? Owner() : nullptr; };
        // The single equals sign is an assignment: being asked to create the owner makes it exist
        // from then on, and the callback answers true.
        actors.m_fnOwnerCreateActor = [this] { return m_bOwner = true; };
        actors.m_fnActorDescOf = [this](CActor* p) { return p == Owner() ? &m_desc : nullptr; };
        actors.m_fnActorIsFemale = [this](CActor*) { return m_bFemale; };
        // The actor is only a token. The aliasing constructor shares ownership of the int while
        // showing its address as a CActor, so the last release destroys an int and runs no CActor
        // destructor. The pointer can be compared but not dereferenced.
        actors.m_fnCreateActorForDesc = [](CActorDesc*, const std::string&) {
            auto pToken = std::make_shared<int>(0);
            return std::shared_ptr<CActor>(pToken, reinterpret_cast<CActor*>(pToken.get()));
        };
        // The scene reaches the studio through the actor model's port members.
        actors.m_fnStudioOpen = [] { return CActorModelPort().StudioOpen(); };
        // Through this callback Scene().LeaveSpace() ends the studio session, which is how most
        // tests here leave.
        actors.m_fnLeaveStudio = [] { CActorModelPort().LeaveStudio(); };
        m_env.m_pShell->m_fnUserActive = [] { return true; };
        // Replaces the writing of the last actor by a note in the shell's record, so that a test
        // can tell whether leaving would have written it and where in the sequence.
        StudioDressing().fnWriteLastActor = [this] { m_env.m_pShell->m_rec.Record("WriteLast"); };

        SceneInit();
        m_hDIB = DIBCreate(160, 120, 16);
        // The renderer draws straight into this bitmap. It is held in a member so that it outlives
        // the scene, which TearDown ends before the members are destroyed.
        TheSoftRenderer()->SetTarget(m_hDIB.Lock(), DIBBits(m_hDIB.Lock()), 16);
    }
    // The scene goes first, while the studio's hooks and the script system still exist. The
    // dressing hooks capture this fixture, so they are cleared before it is destroyed, and the
    // base folder is reset before m_base goes.
    void TearDown() override {
        SceneExit();
        StudioDressing() = {};
        StudioState() = CActStudioState{};
        g_pNotes = nullptr;
        ScriptSystemExit();
        platform::SetBaseFolder({});
    }

    // The address of m_nOwner serves as the owner's identity. No CActor lies behind it, so the
    // callbacks may compare it but not read through it.
    CActor* Owner() { return reinterpret_cast<CActor*>(&m_nOwner); }
    CScene& Scene() { return *TheScene(); }
    // Calls a FUNCTION of the store by name and checks that the call itself succeeded. An answer
    // that is not an INT becomes -99, which no test expects, so it cannot pass for the 0 or 1 of
    // the studio's entry.
    int32_t Script(const char* pszName, std::vector<CPoly> args = {}) {
        CPoly result;
        EXPECT_EQ(SimCallFunction(Symbols.Add(pszName), result, uint32_t(args.size()),
                                  args.data(), CurrentRuntimeThread()),
                  1);
        return result.Tag() == kPolyInt ? result.IntValue() : -99;
    }
    // Empties the record as it returns it, so each result holds only the calls since the previous
    // one. A bare Shell() or Actors() in a test discards what came before.
    std::vector<std::string> Shell() { return m_env.m_pShell->m_rec.TakeCalls(); }
    std::vector<std::string> Actors() { return m_env.m_pActors->m_rec.TakeCalls(); }
    // Entering holds back rendering, the main tick and the automatic camera while the room is
    // built. This checks that all three are back, both after a normal entry and after one that
    // threw.
    void ExpectGuardsBack() {
        EXPECT_EQ(SceneState().nRenderGuard, 0);
        EXPECT_TRUE(MainTickRunning());
        EXPECT_TRUE(Scene().m_bAutoCamera);
    }

    // Members are destroyed in reverse order, so m_spaces is released before m_pSpaces, which it
    // was initialised from, and the temporary folder outlasts the environment declared after it.
    // Keep m_pSpaces above m_spaces.
    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"studio"};
    scenetest::CSceneEnv m_env{{{"CamMove", "1"}}};
    std::shared_ptr<basetest::CSpacesPortFake> m_pSpaces =
        std::make_shared<basetest::CSpacesPortFake>();
    CScopedPort<ISpacesPort> m_spaces{&InstallSpacesPort, m_pSpaces};
    CActorDesc m_desc;
    int m_nOwner = 0;
    bool m_bOwner = true;
    bool m_bFemale = false;
    DIBHandle m_hDIB;
};

// The first words that Only keeps for the window sequence. "script" covers the notes of the
// store's FUNCTIONs and "WriteLast" the dressing hook. A new step in the studio stays unseen by
// these comparisons until its name is added here.
const std::set<std::string> kWindowSteps = {
    "BeginBusy", "UpdateMainCaption", "FrameBarCameraChanged", "EnableFrameBarCamera",
    "ShowRightPane", "ChatPaneShown", "ShowChatPane", "script", "EndBusy", "WriteLast"};

TEST_F(StudioEnterTest, EntersOnceConvertsTheOwnerAndLeavesWithItsLookBack) {
    // Both values are filled beforehand, so that the checks below show entering cleared them and
    // not that they were empty from the start.
    RegPutBinary("Owner", "OwnerTplInfoSize", std::vector<uint8_t>{1, 2, 3, 4});
    RegPutString("Owner", "OwnerTplInfoTpl", "Old");
    Shell();
    Actors();
    ASSERT_EQ(Script("Enter"), 1);
    ExpectGuardsBack();
    const CActStudioState& state = StudioState();
    EXPECT_TRUE(state.bInStudio);
    EXPECT_TRUE(CActorModelPort().StudioOpen());
    // The busy text is looked up from the string resource instead of being spelled out; if it
    // cannot be loaded, the expected entry is "BeginBusy " with nothing after it.
    EXPECT_EQ(Only(Shell(), kWindowSteps),
              (std::vector<std::string>{"BeginBusy " + LoadResourceString(132).value_or(""), "UpdateMainCaption", "FrameBarCameraChanged",
                                        "EnableFrameBarCamera 0", "ShowRightPane 2", "ChatPaneShown",
                                        "ShowChatPane 0", "script StudioPanel", "script CamClose",
                                        "UpdateMainCaption", "EndBusy"}));
    const std::string strMale = StudioFolders().strActors + "male.actor";
    // OwnerCreateActor is in the filter but not in the expected list: an owner that already exists
    // must not be created again.
    EXPECT_EQ(Only(Actors(), {"OwnerSetActorFile", "ActorResetScales", "OwnerGoToEntry",
                              "OwnerCreateActor", "SetFollowCamera"}),
              (std::vector<std::string>{"OwnerSetActorFile " + strMale, "ActorResetScales",
                                        "OwnerGoToEntry", "SetFollowCamera 0 70"}));
    EXPECT_TRUE(state.bConverted);
    EXPECT_FALSE(state.bTip);
    EXPECT_EQ(state.strConvTemplate, "Girl");
    EXPECT_EQ(state.strConvOutfit, "Summer");

    // The owner's template information is cleared.
    std::array<uint8_t, 4> size{9, 9, 9, 9};
    // The buffer starts out as nines, so the zeros compared next must have come from the stored
    // value.
    EXPECT_TRUE(RegGetBinary("Owner", "OwnerTplInfoSize", size));
    EXPECT_EQ(size, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    // The default "x" tells a value that is present and empty from one that is missing, which
    // would give "x".
    EXPECT_EQ(RegGetString("Owner", "OwnerTplInfoTpl", "x"), "");
    // Stage mode with the room cameras, saved, and the smooth camera back on.
    EXPECT_TRUE(Scene().m_bRoomCamera);
    EXPECT_EQ(Scene().m_nCameraKind, 2);
    EXPECT_EQ(RegGetString("Owner", "OwnerStageMode", ""), "1");
    EXPECT_EQ(RegGetString("Owner", "OwnerStageModeType", ""), "2");
    EXPECT_EQ(SceneState().dCamMove, 1.0);
    EXPECT_TRUE(Scene().m_bEnteredOnce);
    EXPECT_EQ(SceneLocation().nCurrentPathAtom, 0u);
    EXPECT_EQ(SceneLocation().current, platform::GUID{});
    // Calls() reads the record without emptying it, unlike TakeCalls(), so the record is cleared
    // by hand before the leaving is checked.
    EXPECT_EQ(Only(m_pSpaces->m_rec.Calls(), {"ShowShowcases", "UpdateRoomsWnd"}),
              (std::vector<std::string>{"ShowShowcases 0", "UpdateRoomsWnd"}));

    // A second entry changes nothing.
    EXPECT_EQ(Script("Enter"), 1);
    EXPECT_TRUE(Only(Shell(), kWindowSteps).empty());
    EXPECT_TRUE(Only(Actors(), {"OwnerSetActorFile"}).empty());

    // Leaving without wearing gives the owner its look back and writes nothing.
    m_pSpaces->m_rec.TakeCalls();
    Scene().LeaveSpace();
    EXPECT_FALSE(state.bInStudio);
    EXPECT_EQ(Only(Actors(), {"OwnerSetActorDesc"}),
              (std::vector<std::string>{"OwnerSetActorDesc Girl Summer "}));
    // WriteLast is in the filter and missing from the list, which is how this shows that nothing
    // was written. The script Cam runs before the frame bar's camera is enabled again, and the
    // main panel comes last.
    EXPECT_EQ(Only(Shell(), kWindowSteps),
              (std::vector<std::string>{"ShowRightPane 0", "ShowChatPane 1", "script Cam",
                                        "EnableFrameBarCamera 1", "script MainPanel"}));
    EXPECT_EQ(Only(m_pSpaces->m_rec.Calls(), {"ShowShowcases"}),
              std::vector<std::string>{"ShowShowcases 1"});
    // Leaving another space later does not reach the studio.
    Scene().LeaveSpace();
    EXPECT_TRUE(Only(Shell(), kWindowSteps).empty());
}

TEST_F(StudioEnterTest, TheOwnersGenderPicksItsDefaultFile) {
    // Each turn leaves the studio at its end. Without that the second Enter would find the studio
    // open, change nothing and record no OwnerSetActorFile.
    for (bool bFemale : {true, false}) {
        SCOPED_TRACE(bFemale);
        m_bFemale = bFemale;
        Actors();
        ASSERT_EQ(Script("Enter"), 1);
        EXPECT_EQ(Only(Actors(), {"OwnerSetActorFile"}),
                  std::vector<std::string>{"OwnerSetActorFile " + StudioFolders().strActors +
                                           (bFemale ? "female.actor" : "male.actor")});
        Scene().LeaveSpace();
    }
    // A file-based owner keeps its file and gets the tip.
    m_desc.m_dwFlags = kActorDescFileBased;
    Actors();
    ASSERT_EQ(Script("Enter"), 1);
    EXPECT_TRUE(Only(Actors(), {"OwnerSetActorFile"}).empty());
    EXPECT_TRUE(StudioState().bTip);
    EXPECT_FALSE(StudioState().bConverted);
}

// The setting alone stops the conversion here, since m_desc carries no file-based flag. Two rounds
// are needed because the tip has to survive leaving and a further entry.
TEST_F(StudioEnterTest, WithoutEnforcementTheOwnerStaysAndTheTipStays) {
    RegPutProductString("Settings", "EnforceFileBased", "0");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Actors();
        ASSERT_EQ(Script("Enter"), 1);
        EXPECT_TRUE(Only(Actors(), {"OwnerSetActorFile"}).empty());
        EXPECT_TRUE(StudioState().bTip);
        EXPECT_FALSE(StudioState().bConverted);
        Scene().LeaveSpace();
        // Nothing converted: leaving switches nothing back.
        EXPECT_TRUE(Only(Actors(), {"OwnerSetActorDesc"}).empty());
        EXPECT_TRUE(StudioState().bTip);
    }
}

TEST_F(StudioEnterTest, LeavingAfterAChangeWritesTheLastFileAndFalseLeavesOnlyAnOpenStudio) {
    // With the studio closed, FALSE has nothing to leave: the answer is 0 and the state stays as
    // it was.
    EXPECT_EQ(Script("EnterWith", {CPoly::Bool(0)}), 0);
    EXPECT_FALSE(StudioState().bInStudio);
    ASSERT_EQ(Script("EnterWith", {CPoly::Bool(1)}), 1);
    CActStudioState& state = StudioState();
    // Sets by hand what wearing an edited look would leave behind. Together with the part in the
    // worn list this turns the leaving around: the first test gets its old look back and writes
    // nothing, while here the new look stays and the last file is written.
    state.bWorn = state.bModified = true;
    state.worn.Append(std::make_unique<AsmPart>());
    Shell();
    Actors();
    // FALSE while open takes the Leave command: entering the last location leaves the studio
    // first, whatever becomes of the entry.
    m_pSpaces->m_fnSpaceKeyExists = [](const platform::GUID&) { return true; };
    // Nothing is created at this path, so the entry that follows may well fail. The answer of 1
    // and the closed studio must not depend on it.
    m_pSpaces->m_fnGetSpacePathByGuid = [this](const platform::GUID&) {
        return (m_base.Path() / "entry").string();
    };
    EXPECT_EQ(Script("EnterWith", {CPoly::Bool(0)}), 1);
    // The owner was converted on entry, yet its earlier description is not restored, because a
    // worn look replaces it.
    EXPECT_TRUE(Only(Actors(), {"OwnerSetActorDesc"}).empty());
    EXPECT_FALSE(state.bInStudio);
    std::vector<std::string> calls = Only(Shell(), {"WriteLast"});
    EXPECT_EQ(calls, std::vector<std::string>{"WriteLast"});
}

TEST_F(StudioEnterTest, WithoutASceneThereIsNoStudio) {
    SceneExit();
    EXPECT_EQ(Script("Enter"), 0);
    EXPECT_EQ(Script("EnterWith", {CPoly::Bool(0)}), 0);
    EXPECT_FALSE(StudioState().bInStudio);
    // TearDown calls SceneExit again, so the scene is set up once more to keep the two paired.
    SceneInit();
}

TEST_F(StudioEnterTest, AFailureInTheRoomBuildGivesTheGuardsBack) {
    // The exception starts in a port call in the middle of entering. The entry has to catch it,
    // trace it and answer 0 instead of letting it travel through the script machine.
    m_env.m_pActors->m_fnOwnerClearGroupLink = [] { throw std::runtime_error("no room"); };
    Shell();
    EXPECT_EQ(Script("Enter"), 0);
    EXPECT_TRUE(m_env.m_trace.Has("C ActStudioEnter\n"));
    ExpectGuardsBack();
    EXPECT_FALSE(StudioState().bInStudio);
    std::vector<std::string> calls = Only(Shell(), kWindowSteps);
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // recorded. EndBusy as the last step shows that the busy display ends on the failing path too.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "EndBusy");
}

// The 3-D view's menu in the studio has the one item that moves to the next room camera.
TEST_F(StudioEnterTest, TheContextMenuSwitchesToTheNextCamera) {
    // Gives the actor a body of one part for the scene to work with: a box 40 wide, 180 high and
    // 40 deep that stands on the origin.
    m_env.m_pActors->m_fnActorSceneInfo = [](const CActor*, CActorSceneInfo& info) {
        info.m_vPos = CVector{0.0f, 0.0f, 0.0f};
        info.m_nRegion = 0;
        std::array<CVector, 8> box;
        // The bits of k choose the corner: the lowest sets x, the next z and the highest y. For k
        // = 5 that gives (20, 180, -20). The corners span exactly the m_vMin and m_vMax set below.
        for (int k = 0; k < 8; ++k)
            box[size_t(k)] = CVector{k % 2 ? 20.0f : -20.0f, k >= 4 ? 180.0f : 0.0f,
                                     (k / 2) % 2 ? 20.0f : -20.0f};
        info.m_partCorners = {box};
        info.m_anPartChunks = {-1};
        info.m_anHeadParts = {0};
        info.m_vMin = CVector{-20.0f, 0.0f, -20.0f};
        info.m_vMax = CVector{20.0f, 180.0f, 20.0f};
        return true;
    };
    ASSERT_EQ(Script("Enter"), 1);
    auto pToolkit = std::make_shared<basetest::CToolkitPortFake>();
    CScopedPort<IToolkitPort> toolkit{&InstallToolkitPort, pToolkit};
    // Kept beyond StudioContextMenu, because the commands are sent after that call has returned.
    // The sink therefore has to outlive the call.
    CPopupMenuSink* pSink = nullptr;
    pToolkit->m_fnPopupMenuBegin = [&](CPopupMenuSink* p, int32_t nKind) {
        // Only the view's kind routes the choice to the sink.
        EXPECT_EQ(nKind, kMenuSinkView);
        pSink = p;
        return 1;
    };
    // Returns at once, as if the menu had been shown with nothing picked yet; the test then sends
    // the commands to the sink itself.
    pToolkit->m_fnPopupMenuTrack = [](int32_t, int32_t) { return 1; };
    EXPECT_EQ(StudioContextMenu(Scene(), 30, 40), 1);
    EXPECT_EQ(Only(pToolkit->m_rec.Calls(), {"PopupMenuAddItemRes", "PopupMenuTrack"}),
              (std::vector<std::string>{"PopupMenuAddItemRes 890 890 0 0", "PopupMenuTrack 30 40"}));
    ASSERT_NE(pSink, nullptr);
    const int32_t nCamera = Scene().m_nCurCamera;
    // 891 is not an item of this menu, so it must be refused with 0 and leave the camera alone.
    // Only then is 890 tried, against the same saved camera number.
    EXPECT_EQ(pSink->OnMenuCommand(891), 0);
    EXPECT_EQ(Scene().m_nCurCamera, nCamera);
    EXPECT_EQ(pSink->OnMenuCommand(890), 1);
    EXPECT_NE(Scene().m_nCurCamera, nCamera);
}

// The preview is made from the owner, whose template text (from its first newline) goes to
// "owner.tpl" and is copied to "preview.tpl".
TEST_F(StudioEnterTest, TheOwnersTemplateTextGoesToBothWorkFiles) {
    // The smallest template that will do: a single HEAD part hung from the origin joint, 10 units
    // along each side and free to turn from 0 to 359 on all three axes.
    CompiledTemplate c;
    c.nName = Symbols.Add("Doll");
    TemplatePart part;
    part.nName = part.nJoint = uint16_t(Symbols.Add("HEAD"));
    part.nParent = kJointOrigin;
    part.size = {10, 10, 10};
    part.range = {0, 359, 0, 359, 0, 359};
    c.arrays.parts = {part};
    // The child links are computed from the part list, so this has to follow the assignment of the
    // parts.
    c.links = TemplateChildLinks(c.arrays.parts);
    auto pTemplate = std::make_shared<CTemplate>();
    pTemplate->Fill(c);
    CActorTemplates templates;
    // Only the current template is set. m_pBase stays empty, so its value at the end of the test
    // must have been put there by the studio.
    templates.m_pCurrent = pTemplate;
    m_env.m_pActors->m_fnActorTemplates = [&](CActor* p) { return p == Owner() ? &templates : nullptr; };

    ASSERT_EQ(Script("Enter"), 1);
    // What the panel does when it prepares itself.
    ASSERT_NE(StudioMakePreview(true), nullptr);
    std::string strText(40000, '\0');
    // WriteText answers the length it wrote, and the buffer of 40000 characters is cut down to it
    // so that no padding is compared.
    strText.resize(size_t(pTemplate->WriteText(strText.data(), strText.size())));
    ASSERT_NE(strText.find('\n'), std::string::npos);
    const std::string strExpected = strText.substr(strText.find('\n'));
    // Reads in binary mode, so line ends are compared as they were written. A missing file reads
    // as an empty string, which cannot equal strExpected because that begins with a newline.
    auto read = [](const std::string& strPath) {
        std::ifstream in(platform::HostPath(strPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(StudioFolders().strOwnerTpl), strExpected);
    EXPECT_EQ(read(StudioFolders().strPreviewTpl), strExpected);
    // The owner was given a template of its own first.
    EXPECT_EQ(templates.m_pBase, pTemplate);
}

TEST_F(StudioEnterTest, TheStudioRoomHasItsFloorRegionAndFourCameras) {
    ASSERT_EQ(Script("Enter"), 1);
    CRoom* pRoom = Scene().Room();
    ASSERT_NE(pRoom, nullptr);
    EXPECT_EQ(pRoom->m_strName, "ActorStudio");
    EXPECT_EQ(g_pCurrentRoom, pRoom);
    ASSERT_EQ(pRoom->m_pVertices.size(), 4u);
    // The absolute values accept either sign, so the test fixes the extent of the floor but not
    // the order of its corners.
    for (const CVector& v : pRoom->m_pVertices) {
        EXPECT_EQ(std::fabs(v.x), 500.0f);
        EXPECT_EQ(v.y, 500.0f);
        EXPECT_EQ(std::fabs(v.z), 500.0f);
    }
    ASSERT_EQ(pRoom->m_Materials.size(), 1u);
    // The shifts bind tighter than the ors, so this is 64 in each of the three colour bytes,
    // 0x404040.
    EXPECT_EQ(pRoom->m_Materials[0]->m_crColor, 64 | 64 << 8 | 64 << 16);
    ASSERT_EQ(pRoom->m_nFloors, 1);
    EXPECT_EQ(pRoom->m_pFloors[0]->m_nMaterial, 0);
    EXPECT_GT(Scene().PolyCount(kBackBuffer), 0);
    ASSERT_EQ(pRoom->m_nRegions, 1);
    EXPECT_EQ(pRoom->FindRegion(CVector{0.0f, 0.0f, 0.0f}, -1), 0);
    // With the walls at 500 and the margin of 50, the walk area ends at 450: 400 lies within it
    // and 480 does not.
    EXPECT_TRUE(pRoom->InWalkArea(400.0, 400.0));
    EXPECT_FALSE(pRoom->InWalkArea(480.0, 0.0));  // inside the 50-unit margin

    ASSERT_EQ(pRoom->m_nCameras, 4);
    // One camera on each side of the room, 400 units from the middle and 100 high, in the order in
    // which the room numbers them.
    const CVector eyes[4] = {{0, 100, 400}, {400, 100, 0}, {0, 100, -400}, {-400, 100, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const SceneView& view = pRoom->m_pCameras[size_t(i)];
        EXPECT_EQ(view.m_vEye.x, eyes[i].x);
        EXPECT_EQ(view.m_vEye.z, eyes[i].z);
        // The target lies on the line towards the middle, 6 units from the eye.
        const CVector d{view.m_vTarget.x - view.m_vEye.x, view.m_vTarget.y - view.m_vEye.y,
                        view.m_vTarget.z - view.m_vEye.z};
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 6.0, 1e-4);
        // Scaling the 6-unit step back to 400 must give the way from the eye to the middle. For
        // the eye at x = 400 the step is -6, and -6 * 400 / 6 = -400, the negated eye position.
        EXPECT_NEAR(d.x * 400.0f / 6.0f, -eyes[i].x, 1e-2);
        EXPECT_NEAR(d.z * 400.0f / 6.0f, -eyes[i].z, 1e-2);
        EXPECT_NEAR(d.y, 0.0f, 1e-4);
        // Each camera serves region 0, the only one in the room, and the other flags must stay
        // clear.
        EXPECT_EQ(view.m_abRegions[0], 1);
        for (size_t b = 1; b < std::size(view.m_abRegions); ++b) EXPECT_EQ(view.m_abRegions[b], 0);
    }
}

}  // namespace

// With the renderer plug-in bound the studio keeps the view's projection (the mock answers
// 1.5, 900, 0.75) but its far plane, lights the room from above and hands the plug-in the
// room's two buffers.
TEST_F(StudioEnterTest, ABoundPluginGetsTheProjectionTheLightAndTheRoom) {
    mockrenderer::AskFor("MockRaster.so");
    mockrenderer::CMockCalls calls(mockrenderer::Mock("complete"));
    ASSERT_TRUE(BindRendererPlugin(mockrenderer::Mock("complete")));
    // Discards what binding the plug-in called, so that the steps below come from entering the
    // studio.
    calls.Take();
    ASSERT_EQ(Script("Enter"), 1);
    std::vector<std::string> steps;
    // Keeps the lines that begin with one of the names followed by a space, or that consist of the
    // name alone. Anything from " first" onward is cut off, which leaves the buffer number and the
    // polygon count of AddPolyBuffer to compare.
    for (const std::string& line : calls.Take())
        for (const char* pszName :
             {"GetProjection", "SetProjection", "SetLighting", "DelSide", "AddPolyBuffer"})
            if (line.rfind(std::string(pszName) + " ", 0) == 0 || line == pszName)
                steps.push_back(line.substr(0, line.find(" first")));
    // The counts are taken from the scene after entry, so the test does not fix how many polygons
    // the room is cut into.
    const std::string strBack = std::to_string(Scene().PolyCount(kBackBuffer));
    const std::string strFore = std::to_string(Scene().PolyCount(kForeBuffer));
    // 3.40282e+38 is the largest float printed with six digits: the far plane is pushed out as far
    // as it goes, while the other three values are the plug-in's own.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "GetProjection", "SetProjection 1.5 900 0.75 3.40282e+38", "DelSide 0",
                         "AddPolyBuffer 1 " + strBack, "AddPolyBuffer 0 " + strFore,
                         "SetLighting (0,-1,0) -1 -1 1"}));
    // The expected text is built from these same counts, so an empty room would match it too. This
    // check rules that out.
    EXPECT_GT(Scene().PolyCount(kBackBuffer), 0);
    // TearDown does not undo the binding, so it is released here before the scene is closed.
    UnbindRendererPlugin();
}
