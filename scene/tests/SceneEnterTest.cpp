// Entering and leaving spaces, rooms and visited houses with real room descriptions: the order
// of the calls into the spaces, peers, sound, actors and shell, the location state, the space
// hooks, and after every entry the guards as they were, the master tick running and the
// entry-wait window hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "base/settings/Registry.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/text/Format.h"
#include "net/wire/PeerWire.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "scene/SceneInit.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/tests/MockRenderer.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"
#include "ui/toolkit/testing/ScriptHostHooksFake.h"

namespace {

// A room of three cameras whose start routine "BoxStart" answers a camera.
constexpr const char* kRoom =
    "ROOM 1, Box\n"
    "INIT BoxStart\n"
    "VERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\nVERTEX D, 0, 0, 400\n"
    "VERTEX A2, 0, 250, 0\nVERTEX B2, 400, 250, 0\n"
    "MATERIAL Stone PALIDX 7\n"
    "WALKAREA A, B, C, D\n"
    "REGION R1, A, B, C, D SEES R1\n"
    "WALL A2, B2 PAINT Stone NOSMAP\n"
    "FLOOR A, B, C, D PAINT Stone NOSMAP\n"
    "CAMERA 100, 150, 300 100, 150, 200 SEES R1\n"
    "CAMERA 20, 150, 200 100, 150, 200 SEES R1\n"
    "CAMERA 180, 150, 200 100, 150, 200 SEES R1\n";

// The loopback address with its first octet, 0x7F, in the lowest byte, which is how a value in
// network byte order reads on a little-endian machine.
constexpr uint32_t kLocalHost = 0x0100007F;

// Dereferences the parse result without a check, so it is meant for well-formed literals; the
// constants below call it during static initialization, before a test could report a failure.
platform::GUID Guid(const char* psz) { return *platform::GuidFromText(psz); }
const platform::GUID kSpaceA = Guid("{11111111-2222-3333-4444-555555555555}");
const platform::GUID kSpaceB = Guid("{66666666-7777-8888-9999-AAAAAAAAAAAA}");
const platform::GUID kHouse = Guid("{ABCDEF01-2345-6789-ABCD-EF0123456789}");
const platform::GUID kDefault = Guid("{BE008BF1-4257-4E40-96A4-ED66F138A2FC}");

// A space's hook routine goes by the text of the space's GUID. Adding that text to the dictionary
// gives the atom that a test registers as a script source and then looks for in the CallFunction
// record, so a CSymbolsScope must be alive.
uint32_t HookAtom(const platform::GUID& guid) {
    char sz[kGuidTextSize];
    return Symbols.Add(EncodeGUIDText(guid, sz));
}

// The program's dictionary of names, for the folder path atoms and the routines.
class CSymbolsScope {
public:
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and cannot
    // be used in a constructor.
    CSymbolsScope() { EXPECT_TRUE(SymbolsInit()); }
    ~CSymbolsScope() { SymbolsExit(); }
};

// The section "Selections" read from the test's registry, so that what an entry writes is read
// back; the rest as before.
class CRegistrySettings {
public:
    // The reader captures this, so the object must stay where it was built until the destructor
    // puts the old reader back. Sections other than "Selections" pass through to the reader that
    // was installed before, and a null default becomes an empty text for the registry read.
    CRegistrySettings() {
        m_previous = SetSettingsReader([this](const char* s, const char* n, const char* d) {
            if (std::string(s) == "Selections") return RegGetString(s, n, d ? d : "");
            return m_previous(s, n, d);
        });
    }
    ~CRegistrySettings() { SetSettingsReader(std::move(m_previous)); }

private:
    SettingsReader m_previous;
};

// What the fake registry knows of one space. The records live in m_space under the GUID's text,
// and the hooks of the spaces port answer from them.
struct CSpace {
    std::string strPath;
    std::string strRoom;
    uint32_t nFlags = 0;
};

// The calls of a record whose names are in the set, in order.
std::vector<std::string> Only(const std::vector<std::string>& calls,
                              const std::set<std::string>& names) {
    std::vector<std::string> out;
    // The name is the text before the first blank: "OpenSpace 1" is matched as "OpenSpace". A call
    // without arguments, such as "FS", has no blank, so find gives npos and substr returns the
    // whole line.
    for (const std::string& c : calls)
        if (names.count(c.substr(0, c.find(' ')))) out.push_back(c);
    return out;
}
// Compares whole names in the same way, so "LoadRoom Box 1" counts for "LoadRoom", while
// "IncarnateFurn" does not count for "DisIncarnate".
size_t Count(const std::vector<std::string>& calls, const std::string& name) {
    return size_t(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
        return c.substr(0, c.find(' ')) == name;
    }));
}

// Runs the real scene against fake ports that record each call as a line of text. Most hooks read
// the fixture's members at the time of the call, so a test changes the outcome of an entry by
// setting m_bConnects, m_bCancelled, m_broken or m_space rather than by replacing hooks.
class SceneEnterTest : public ::testing::Test {
protected:
    // The value 1 for CamMove is what the first test expects to find again in
    // SceneState().dCamMove after the entry.
    SceneEnterTest() : m_env({{"CamMove", "1"}, {"OwnerStageModeType", "0"}}) {
        m_strRoomFile = m_folder.Write("box.rd", kRoom).string();
        // The loader gets this single description file, so the rooms "AmbEntry" and "AmbPublic"
        // are built from the same box as "Box"; tests tell them apart by m_strRoomName.
        auto loader = scenetest::RoomDescriptionLoader(m_strRoomFile);
        // A name in m_broken fails before the file is touched, so a test can make a room
        // unloadable and later repair it by clearing the set.
        m_spaces->m_fnLoadRoom = [this, loader](CRoom* p, const std::string& strName, bool b) {
            if (m_broken.count(strName)) return ERoomLoad::NotOpenable;
            return loader(p, strName, b);
        };
        AddSpace(kSpaceA, "a", "Box", 0x10 | 0x800);
        AddSpace(kSpaceB, "b", "Box");
        // A GUID without a record gives an empty path, which is how a deleted space looks to the
        // scene.
        m_spaces->m_fnGetSpacePathByGuid = [this](const platform::GUID& g) {
            auto it = m_space.find(platform::GuidToText(g));
            return it == m_space.end() ? std::string() : it->second.strPath;
        };
        m_spaces->m_fnGetSpaceFromRoom = [this](const platform::GUID& g, std::string& strRoom) {
            auto it = m_space.find(platform::GuidToText(g));
            if (it == m_space.end()) return false;
            strRoom = it->second.strRoom;
            return true;
        };
        m_spaces->m_fnSpaceKeyExists = [this](const platform::GUID& g) {
            return m_space.count(platform::GuidToText(g)) != 0;
        };
        // Writing a key also adds the space to the map, so the lookups that follow find its path
        // and room. Without this the default entry space could be written but not entered.
        m_spaces->m_fnWriteSpaceKey = [this](const platform::GUID& g, const std::string&,
                                             uint32_t nFlags, const std::string& strRoom) {
            AddSpace(g, "entry", strRoom, nFlags);
            return true;
        };
        m_spaces->m_fnBindSpaceFolder = [](const std::string&) { return true; };
        // Every open hands out the same record, and the validity check below accepts that one
        // address alone.
        m_spaces->m_fnOpenSpace = [this](uint32_t, int) { return Record(); };
        m_spaces->m_fnIsValidSpace = [this](const CSpaceRecord* p) { return p == Record(); };
        // The flags are looked up by the current location and not by the record passed in. The
        // subscript makes an empty record with flags 0 if that location has none.
        m_spaces->m_fnSpaceAccessFlags = [this](const CSpaceRecord*) {
            return m_space[SceneLocation().strCurrent].nFlags;
        };
        m_spaces->m_fnGetSpaceNameByGuid = [](const platform::GUID&) { return "Hall"; };
        m_sound->m_fnVoiceAvailable = [] { return true; };
        auto& actors = *m_env.m_pActors;
        // The fixture's own address stands for the owner's actor. It says no more than that an
        // actor exists and must not be used as a real one.
        actors.m_fnOwnerActor = [this] { return m_bOwner ? reinterpret_cast<CActor*>(this) : nullptr; };
        // Assigns and returns in one step: after the first creation the hook above reports an
        // owner, so later entries in the same test find one.
        actors.m_fnOwnerCreateActor = [this] { return m_bOwner = true; };
        auto& shell = *m_env.m_pShell;
        shell.m_fnUserActive = [] { return true; };
        shell.m_fnPaintView = [this](int32_t, int32_t) { ++m_nPaints; };
        // Showing and hiding only flip m_bWaitShown; ExpectGuardsBack reads it to prove that an
        // entry which opened the window also closed it.
        shell.m_fnShowEntryWait = [this](const std::string&) { return m_bWaitShown = true; };
        shell.m_fnHideEntryWait = [this] { m_bWaitShown = false; };
        shell.m_fnEntryWaitExists = [this] { return m_bWaitShown; };
        shell.m_fnEntryWaitCancelled = [this] { return m_bCancelled; };
        shell.m_fnViewMode = [this] { return m_nViewMode; };
        shell.m_fnSetViewMode = [this](int32_t n) { m_nViewMode = n; };
        // Keeps just the outcome code, in order of arrival; the GUID is checked here because the
        // visits in these tests all go to kHouse.
        shell.m_fnVisitFeedback = [this](const CVisitFeedback& f) {
            m_feedback.push_back(f.m_nOutcome);
            EXPECT_EQ(f.m_guid, kHouse);
        };
        // An allocated int stands in for the connection. The deleter casts the pointer back to int
        // before deleting, because the object must be destroyed as the type it was allocated as.
        // The address is unique while the pointer is held.
        m_peer->m_fnNewVisSock = [](const std::string&, uint32_t, const platform::GUID&,
                                    int32_t, int32_t) {
            return std::shared_ptr<CVisSock>(reinterpret_cast<CVisSock*>(new int(0)),
                                             [](CVisSock* p) { delete reinterpret_cast<int*>(p); });
        };
        m_peer->m_fnVisSockConnect = [this](CVisSock&, int) { return m_bConnects; };
        m_peer->m_fnVisSockEnterHouse = [this](CVisSock&, int32_t nProtocol, int) {
            // The answer depends on the protocol number, so one test can refuse the first
            // handshake and accept the second. A result of 1 is the success that builds the room.
            const int e = m_fnEnterHouse(nProtocol);
            // The handshake builds the host's room and marks the visit.
            if (e == 1) {
                SceneLocation().bVisiting = true;
                TheScene()->BuildRoom("Box");
            }
            return e;
        };
        m_peer->m_fnVisSockHouseGuid = [](CVisSock&) { return kHouse; };
        m_peer->m_fnVisSockEstablished = [](CVisSock&) { return true; };
        // Every message is built in the same fixture buffer, whatever size is asked for, so a test
        // can still read the last one after it was sent.
        m_peer->m_fnCreateMGBuf = [this](int32_t) { return m_message.data(); };
        // Only the room's start routine gets the prepared answer; any other call gets a default
        // CPoly.
        m_script.m_fnAnswer = [this](uint32_t nAtom, uint32_t, const CPoly*) {
            return nAtom == Symbols.Find("BoxStart") ? m_startAnswer : CPoly();
        };
        // Comes after the hooks are set, so that calls made while the scene starts already reach
        // them.
        SceneInit();
        // Gives the software renderer a 16-bit bitmap to draw into. The handle is a member, so it
        // is released after the destructor's body has run SceneExit.
        m_hDIB = DIBCreate(160, 120, 16);
        TheSoftRenderer()->SetTarget(m_hDIB.Lock(), DIBBits(m_hDIB.Lock()), 16);
    }
    // Queued tasks run while the scene still exists, then the scene ends. The fakes are members
    // and are destroyed after this body, so both steps can still call into them.
    ~SceneEnterTest() override {
        platform::MainQueue().RunPending();
        SceneExit();
    }

    // Builds the path only; the folder itself is not made here. A second call for the same GUID
    // replaces its record.
    void AddSpace(const platform::GUID& g, const char* pszFolder, const std::string& strRoom,
                  uint32_t nFlags = 0) {
        m_space[platform::GuidToText(g)] = {(m_folder.Path() / pszFolder).string(), strRoom,
                                            nFlags};
    }
    // An opaque, non-null address to compare with; nothing behind it is a space record.
    CSpaceRecord* Record() { return reinterpret_cast<CSpaceRecord*>(&m_nRecord); }
    CScene& Scene() { return *TheScene(); }

    // What must hold after every entry, failed or not.
    void ExpectGuardsBack(int32_t nGuard = 0) {
        EXPECT_EQ(SceneState().nRenderGuard, nGuard);
        EXPECT_TRUE(MainTickRunning());
        EXPECT_FALSE(m_bWaitShown);
    }
    // Forgets what was recorded so far, so that the next checks see one action alone. The script's
    // arguments are cleared apart from its calls. m_feedback and m_problems are not touched; tests
    // that repeat steps clear those themselves.
    void TakeAll() {
        m_spaces->m_rec.TakeCalls();
        m_env.m_pActors->m_rec.TakeCalls();
        m_env.m_pShell->m_rec.TakeCalls();
        m_peer->m_rec.TakeCalls();
        m_sound->m_rec.TakeCalls();
        m_script.TakeCalls();
        m_script.m_args.clear();
        m_nPaints = 0;
    }

    // Declared first, so it is built before and destroyed after all other members, and atoms stay
    // valid while the scene shuts down.
    CSymbolsScope m_symbols;
    testsupport::CRegistryScope m_registry;
    scenetest::CSceneEnv m_env;
    CRegistrySettings m_regSettings;
    testsupport::CTempFolder m_folder{"enter"};
    std::string m_strRoomFile;
    std::set<std::string> m_broken;
    std::map<std::string, CSpace> m_space;
    // Only its address matters; Record() hands it out.
    int m_nRecord = 0;
    bool m_bOwner = false;
    int m_nPaints = 0;
    bool m_bWaitShown = false;
    bool m_bCancelled = false;
    bool m_bConnects = true;
    int32_t m_nViewMode = kViewModeRoom;
    // By default a host accepts any protocol at the first try.
    std::function<int(int32_t)> m_fnEnterHouse = [](int32_t) { return 1; };
    std::vector<int32_t> m_feedback;
    std::array<uint8_t, kPeerSendBuffer> m_message{};
    CPoly m_startAnswer;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    basetest::CPortFake<basetest::CPeerPortFake> m_peer;
    basetest::CPortFake<basetest::CSoundPortFake> m_sound;
    toolkittest::CScriptHostHooksFake m_script;
    toolkittest::CProblemDlgFake m_problems;
    DIBHandle m_hDIB;
};

TEST_F(SceneEnterTest, EnteringBySpaceGuidBuildsPlacesDrawsAndStoresTheLastLocation) {
    // Starts at -1 so that a hook which never ran cannot pass for a frame that was refused with 0.
    int nTimerRender = -1;
    m_env.m_pActors->m_fnOwnerFindRegion = [&](int32_t) {
        nTimerRender = Scene().Render(0);  // a timer's frame in the middle of the entry
        return 0;
    };
    ASSERT_EQ(Scene().EnterSpaceGUID(kSpaceA, nullptr), 1) << m_env.m_trace.Text();
    ExpectGuardsBack();
    EXPECT_EQ(nTimerRender, 0);
    EXPECT_EQ(m_nPaints, 0) << "no frame over the half-built scene";
    // The filter includes "DisIncarnate" though the expected list lacks it: nothing was entered
    // before, so no room may be left. The folder watch is first cleared with an empty path and
    // then set to the new folder, before the room loads.
    EXPECT_EQ(Only(m_spaces->m_rec.Calls(),
                   {"GetSpacePathByGuid", "GetSpaceFromRoom", "FS", "WatchSpaceFolder", "LoadRoom",
                    "BindSpaceFolder", "OpenSpace", "IncarnateThiPa", "IncarnatePRGroup",
                    "IncarnateFurn", "SyncPuppets", "UpdateRoomsWnd", "DisIncarnate"}),
              (std::vector<std::string>{
                  "GetSpacePathByGuid " + platform::GuidToText(kSpaceA),
                  "GetSpaceFromRoom " + platform::GuidToText(kSpaceA), "FS", "WatchSpaceFolder ",
                  "WatchSpaceFolder " + m_space[platform::GuidToText(kSpaceA)].strPath, "LoadRoom Box 1",
                  "BindSpaceFolder " + m_space[platform::GuidToText(kSpaceA)].strPath,
                  "OpenSpace 1", "IncarnateThiPa", "IncarnatePRGroup", "IncarnateFurn",
                  "SyncPuppets", "UpdateRoomsWnd"}));
    std::vector<std::string> owner = Only(
        m_env.m_pActors->m_rec.Calls(),
        {"OwnerCreateActor", "OwnerGoToEntry", "OwnerTeleportTo", "OwnerFindRegion"});
    // Only the first three calls are compared, so later region lookups do not matter. If there
    // were fewer than three, the padding with empty strings would make the comparison fail.
    owner.resize(3);
    EXPECT_EQ(owner, (std::vector<std::string>{"OwnerCreateActor", "OwnerGoToEntry",
                                               "OwnerFindRegion 0"}));
    // The old voice and video are stopped before the new space's are started.
    EXPECT_EQ(Only(m_sound->m_rec.Calls(), {"VoiceStop", "VideoStop", "VoiceConnectClient", "VideoStart"}),
              (std::vector<std::string>{"VoiceStop 1", "VideoStop",
                                        "VoiceConnectClient " + platform::GuidToText(kSpaceA),
                                        "VideoStart"}));
    const CSceneLocation& loc = SceneLocation();
    EXPECT_EQ(loc.strCurrent, platform::GuidToText(kSpaceA));
    EXPECT_EQ(loc.pCurrentSpace, Record());
    EXPECT_EQ(loc.entering, platform::GUID{});
    EXPECT_EQ(RegGetString("Selections", "LastLocGUIDQ7"), platform::GuidToText(kSpaceA));
    EXPECT_TRUE(g_bSceneEntered);
    EXPECT_TRUE(ScenePort()->SceneEntered());
    EXPECT_EQ(SceneState().dCamMove, 1.0) << "CamMove back after the jump";
    // The entry's own full frame waits for the next frame that runs.
    EXPECT_TRUE(SceneState().bFullFramePending);
    // The first permitted frame paints exactly once and pays off the pending full frame.
    EXPECT_EQ(Scene().Render(1), 1);
    EXPECT_EQ(m_nPaints, 1);
    EXPECT_FALSE(SceneState().bFullFramePending);
}

// A bound plug-in hears of the entry after it is made and of the leaving before the room goes;
// the room's build empties both of its buffers first.
TEST_F(SceneEnterTest, ABoundPluginIsSignalledOnEntryAndLeaving) {
    mockrenderer::CMockCalls calls(mockrenderer::Mock("complete"));
    mockrenderer::AskFor("MockRaster.so");
    ASSERT_TRUE(BindRendererPlugin(mockrenderer::Mock("complete")));
    ASSERT_EQ(Scene().EnterSpaceGUID(kSpaceA, nullptr), 1) << m_env.m_trace.Text();
    const std::vector<std::string> entry = calls.Take();
    // Gives the index of the first equal line, or the number of lines if there is none. A missing
    // line therefore fails each "less than" check below instead of slipping through.
    auto first = [&](const std::vector<std::string>& lines, const std::string& str) {
        return std::find(lines.begin(), lines.end(), str) - lines.begin();
    };
    ASSERT_LT(first(entry, "Signal 7 0"), std::ptrdiff_t(entry.size()));
    // Since this is the first "Signal 7 0" and also the last line, the signal is sent exactly
    // once, after everything else.
    EXPECT_EQ(first(entry, "Signal 7 0"), std::ptrdiff_t(entry.size()) - 1) << "the last word";
    EXPECT_LT(first(entry, "DelPolyBuffer 1"), first(entry, "Signal 7 0"));
    EXPECT_LT(first(entry, "DelPolyBuffer 0"), first(entry, "Signal 7 0"));
    ASSERT_EQ(Scene().LeaveSpace(), 1);
    EXPECT_EQ(calls.Take().front(), "Signal 2 0");
    // Unbound here, so the fixture's SceneExit runs without the plug-in.
    UnbindRendererPlugin();
}

TEST_F(SceneEnterTest, TheCurrentSpaceIsRebuiltOnlyWhenAsked) {
    ASSERT_EQ(Scene().EnterSpaceGUID(kSpaceA, nullptr), 1);
    const uint32_t nAtom = SceneLocation().nCurrentPathAtom;
    ASSERT_NE(nAtom, 0u);
    struct Case {
        int32_t nFlags;
        bool bInfo, bBuild, bLeave;
    };
    // Without kEnterAgain, entering the current space succeeds and does nothing, whether or not an
    // info is passed. With it the room is loaded again after a leave, and kEnterNoLeave drops the
    // leave but keeps the build.
    for (auto [nFlags, bInfo, bBuild, bLeave] : std::initializer_list<Case>{
             {0, false, false, false},
             {0, true, false, false},
             {kEnterAgain, true, true, true},
             {kEnterAgain | kEnterNoLeave, true, true, false}}) {
        SCOPED_TRACE(nFlags);
        TakeAll();
        // The first entry left this set. It is cleared by hand so that the check below shows what
        // this call alone did.
        SceneState().bFullFramePending = false;
        SceneEnterInfo info;
        info.nFlags = nFlags;
        EXPECT_EQ(Scene().EnterSpace(nAtom, bInfo ? &info : nullptr), 1);
        EXPECT_EQ(Count(m_spaces->m_rec.Calls(), "LoadRoom"), bBuild ? 1u : 0u);
        EXPECT_EQ(Count(m_env.m_pActors->m_rec.Calls(), "ActorsLeaveRoom"), bLeave ? 1u : 0u);
        EXPECT_EQ(Count(m_spaces->m_rec.Calls(), "DisIncarnate"), bLeave ? 1u : 0u);
        EXPECT_EQ(SceneState().bFullFramePending, bBuild);
        ExpectGuardsBack();
    }
}

TEST_F(SceneEnterTest, TheInfoPlacesTheOwnerAndChoosesTheCamera) {
    // The script host must know the routine for the scene to call it; its answer then names camera
    // 1.
    m_script.m_sources.insert(Symbols.Add("BoxStart"));
    m_startAnswer = CPoly::Int(1);
    struct Case {
        float x, z, fDirection;
        int32_t nCamera;
        const char* pszPlace;
        int32_t nExpectCamera;
    };
    // FLT_MAX means "not given". Without x the owner goes to the entry, though z and the direction
    // are set. Without a direction the teleport uses 0. Camera -1 leaves the choice to the start
    // routine, which answers 1, while an explicit 2 wins over that answer.
    for (auto c : std::initializer_list<Case>{
             {FLT_MAX, 5, 5, -1, "OwnerGoToEntry", 1},
             {10, 20, FLT_MAX, -1, "OwnerTeleportTo 10 20 0 0", 1},
             {10, 20, 90, 2, "OwnerTeleportTo 10 20 0 90", 2}}) {
        SCOPED_TRACE(c.pszPlace);
        TakeAll();
        SceneEnterInfo info;
        // Needed from the second case on, when the space is already the current one and would
        // otherwise not be rebuilt.
        info.nFlags = kEnterAgain;
        info.x = c.x;
        info.z = c.z;
        info.fDirection = c.fDirection;
        info.nRoomCamera = c.nCamera;
        ASSERT_EQ(Scene().EnterSpaceGUID(kSpaceA, &info), 1) << m_env.m_trace.Text();
        EXPECT_EQ(Only(m_env.m_pActors->m_rec.Calls(), {"OwnerGoToEntry", "OwnerTeleportTo"}),
                  std::vector<std::string>{c.pszPlace});
        EXPECT_EQ(Scene().m_nCurCamera, c.nExpectCamera);
        // The routine runs even when the info names the camera, and gets 0 for an ordinary entry;
        // a visit passes -1 instead.
        ASSERT_EQ(m_script.m_args.size(), 1u) << "the start routine, once";
        EXPECT_EQ(m_script.m_args[0][0].IntValue(), 0);
        ExpectGuardsBack();
    }
}

TEST_F(SceneEnterTest, LastLocationFallsBackToTheDefaultSpaceAndRewritesTheSetting) {
    // Text that is no GUID ends the attempt before any space is looked up, and the default space
    // is not tried either.
    for (const char* psz : {"", "no guid"}) {
        SCOPED_TRACE(psz);
        RegPutString("Selections", "LastLocGUIDQ7", psz);
        EXPECT_EQ(Scene().EnterLastLocation(nullptr), 0);
        EXPECT_EQ(Count(m_spaces->m_rec.Calls(), "GetSpacePathByGuid"), 0u);
    }
    // A deleted space: the default entry space is written and entered.
    RegPutString("Selections", "LastLocGUIDQ7", "{01234567-89AB-CDEF-0123-456789ABCDEF}");
    // Set by hand to show that entering the last location clears it.
    SceneLocation().bRemoteEntry = true;
    ASSERT_EQ(Scene().EnterLastLocation(nullptr), 1) << m_env.m_trace.Text();
    EXPECT_FALSE(SceneLocation().bRemoteEntry);
    const std::vector<std::string> writes = Only(m_spaces->m_rec.Calls(), {"WriteSpaceKey"});
    ASSERT_EQ(writes.size(), 1u);
    // 53 characters are the name and a blank (14), the GUID in braces (38) and one more blank, so
    // the folder argument after them is left out of the comparison.
    EXPECT_EQ(writes[0].substr(0, 53), "WriteSpaceKey " + platform::GuidToText(kDefault) + " ");
    EXPECT_NE(writes[0].find(" " + std::to_string(MakeSpaceFlags(4, 0, 7)) + " AmbEntry"),
              std::string::npos)
        << writes[0];
    EXPECT_EQ(SceneLocation().current, kDefault);
    EXPECT_EQ(Scene().m_strRoomName, "AmbEntry");
    EXPECT_EQ(RegGetString("Selections", "LastLocGUIDQ7"), platform::GuidToText(kDefault));
    ExpectGuardsBack();
}

TEST_F(SceneEnterTest, SpaceHooksRunAfterEnteringAndWhenTheNextSpaceIsEntered) {
    // Leaving with no space entered counts as success but must not run a room's exit.
    EXPECT_EQ(Scene().LeaveSpace(), 1) << "nothing entered yet";
    EXPECT_EQ(Count(m_spaces->m_rec.Calls(), "DisIncarnate"), 0u);
    const uint32_t nHookA = HookAtom(kSpaceA);
    // Only A gets a hook, so in the change from A to B one script call is left to see: A's.
    m_script.m_sources.insert(nHookA);
    TakeAll();
    ASSERT_EQ(Scene().EnterSpaceGUID(kSpaceA, nullptr), 1);
    EXPECT_EQ(Only(m_script.Calls(), {"CallFunction"}),
              std::vector<std::string>{"CallFunction " + std::to_string(nHookA) + " 1"});
    ASSERT_EQ(m_script.m_args.size(), 1u);
    // The hook's argument tells the direction: 1 after entering, 0 on leaving.
    EXPECT_EQ(m_script.m_args[0][0].IntValue(), 1);
    TakeAll();
    ASSERT_EQ(Scene().EnterSpaceGUID(kSpaceB, nullptr), 1);
    ASSERT_EQ(m_script.m_args.size(), 1u) << "B has no hook; A's gets 0";
    EXPECT_EQ(m_script.m_args[0][0].IntValue(), 0);
    // The old room's exit comes first, then its space is closed, and only then is the next one
    // opened.
    EXPECT_EQ(Only(m_spaces->m_rec.Calls(), {"DisIncarnate", "CloseSpace", "OpenSpace"}),
              (std::vector<std::string>{"DisIncarnate", "CloseSpace 1", "OpenSpace 1"}));
    EXPECT_EQ(SceneLocation().previous, platform::GUID{});
    ExpectGuardsBack();
    // The scene's exit leaves the space: B's leave runs its room's exit and closes it.
    TakeAll();
    Scene().Exit();
    EXPECT_EQ(Only(m_spaces->m_rec.Calls(), {"DisIncarnate", "CloseSpace"}),
              (std::vector<std::string>{"DisIncarnate", "CloseSpace 1"}));
    // After the exit the guard stays up, so no frame is drawn without a room.
    EXPECT_EQ(SceneState().nRenderGuard, 1);
    EXPECT_EQ(Scene().Room(), nullptr);
}

TEST_F(SceneEnterTest, ARoomThatNeverBuildsEndsAfterOneFallback) {
    // B is made current first, so that entering A is a real change and not an entry into the
    // current space.
    ASSERT_EQ(Scene().EnterSpaceGUID(kSpaceB, nullptr), 1);
    RegPutString("Selections", "LastLocGUIDQ7", platform::GuidToText(kSpaceA));
    // "Box" is the room of A, and "AmbEntry" that of the default entry space. With both broken no
    // fallback can succeed, and an endless chain of fallbacks would show as more than two loads.
    m_broken = {"Box", "AmbEntry"};
    TakeAll();
    EXPECT_EQ(Scene().EnterSpaceGUID(kSpaceA, nullptr), 0);
    EXPECT_EQ(Count(m_spaces->m_rec.Calls(), "LoadRoom"), 2u) << "the space, then the last location";
    EXPECT_EQ(Scene().Room(), nullptr);
    EXPECT_FALSE(g_bSceneEntered);
    ExpectGuardsBack();
    // A room file of no space: no fallback at all.
    TakeAll();
    EXPECT_EQ(Scene().EnterRoom("Box", nullptr), 0);
    EXPECT_EQ(Count(m_spaces->m_rec.Calls(), "LoadRoom"), 1u);
    EXPECT_EQ(Count(m_env.m_pShell->m_rec.Calls(), "EndBusy"), 0u)
        << "the busy display did not start, so it is not ended";
    ExpectGuardsBack();
    m_broken.clear();
    // The same call succeeds once the room loads again. A room entered by file has no folder and
    // no record, hence atom 0 and a null space.
    EXPECT_EQ(Scene().EnterRoom("Box", nullptr), 1);
    EXPECT_EQ(SceneLocation().nCurrentPathAtom, 0u);
    EXPECT_EQ(SceneLocation().pCurrentSpace, nullptr);
    ExpectGuardsBack();
}

TEST_F(SceneEnterTest, AnOldHostIsAskedAgainWithTheOldProtocolAndDefaultPorts) {
    m_script.m_sources.insert(Symbols.Add("BoxStart"));
    ASSERT_EQ(Scene().EnterSpaceGUID(kSpaceA, nullptr), 1);
    // Answering -1 to the current protocol is how an older host shows itself; any other number is
    // accepted.
    m_fnEnterHouse = [](int32_t nProtocol) { return nProtocol == kVisitProtocol ? -1 : 1; };
    TakeAll();
    EXPECT_EQ(Scene().EnterRemoteGUID("host", kLocalHost, 5000, 5001, kHouse, 0), 1)
        << m_env.m_trace.Text();
    // The second try needs a new connection. The first offers 4097 on ports 5000 and 5001; the
    // second offers 4096 with -1 for both ports, which asks for the defaults.
    EXPECT_EQ(Only(m_peer->m_rec.Calls(), {"NewVisSock", "VisSockConnect", "VisSockEnterHouse"}),
              (std::vector<std::string>{
                  "NewVisSock host " + std::to_string(kLocalHost) + " 5000 5001",
                  "VisSockConnect 1", "VisSockEnterHouse 4097 0",
                  "NewVisSock host " + std::to_string(kLocalHost) + " -1 -1",
                  "VisSockConnect 1", "VisSockEnterHouse 4096 0"}));
    const CSceneLocation& loc = SceneLocation();
    EXPECT_EQ(loc.strSpaceName, "Hall");
    EXPECT_EQ(loc.current, kHouse);
    EXPECT_EQ(loc.nCurrentPathAtom, 0u);
    EXPECT_TRUE(loc.bVisiting);
    EXPECT_EQ(m_nViewMode, kViewModeRoom) << "the view mode is restored";
    ASSERT_EQ(m_script.m_args.size(), 1u);
    EXPECT_EQ(m_script.m_args[0][0].IntValue(), -1) << "the start routine of a visit";
    EXPECT_TRUE(m_feedback.empty());
    ExpectGuardsBack();

    // Leaving the visit tells the host, with the return on the peer's loss off for that send.
    TakeAll();
    EXPECT_EQ(Scene().LeaveSpace(), 1);
    // The buffer is asked for with 25 bytes but 14 are sent, and the header read back below
    // carries the same length of 14.
    EXPECT_EQ(Only(m_peer->m_rec.Calls(), {"VisSockSetReturnOnLoss", "CreateMGBuf", "VisSockSendMsg",
                                     "MarkVisitEnded"}),
              (std::vector<std::string>{"VisSockSetReturnOnLoss 0", "CreateMGBuf 25",
                                        "VisSockSendMsg 14", "VisSockSetReturnOnLoss 0",
                                        "MarkVisitEnded"}));
    wire::CHeader header;
    ASSERT_EQ(wire::ReadHeader(m_message, header), wire::EHeaderError::None);
    EXPECT_EQ(header.nLength, 14u);
    EXPECT_EQ(header.nKind, wire::MG_RACTORLEAVE);
    EXPECT_EQ(Count(m_spaces->m_rec.Calls(), "DeleteVisitedSpace"), 1u);
    EXPECT_EQ(Count(m_env.m_pActors->m_rec.Calls(), "DismissAllPuppets"), 1u);
    EXPECT_FALSE(SceneLocation().bVisiting);
    EXPECT_EQ(SceneLocation().pVisSock, nullptr);
}

TEST_F(SceneEnterTest, FailedVisitsPostFeedbackAndReturnToTheLastLocation) {
    // This entry stores A as the last location, which is where each failed visit must end up.
    ASSERT_EQ(Scene().EnterSpaceGUID(kSpaceA, nullptr), 1);
    struct Case {
        const char* pszName;
        bool bConnects, bCancelled;
        int e;
        const char* pszHostText;
        std::vector<int32_t> feedback;
    };
    // Outcome 1 is a connection that failed, 2 a cancel, which wins over the other reasons, and 0
    // a failure after connecting. A refusal with -2 and no host text posts nothing. Where
    // bConnects is false the handshake is never reached and e does not matter.
    for (const Case& c : std::vector<Case>{
             {"no connection", false, false, 0, "", {1}},
             {"cancelled while connecting", false, true, 0, "", {2}},
             {"refused with a text", true, false, -2, "full", {0}},
             {"refused without a text", true, false, -2, "", {}},
             {"failed", true, false, -5, "", {0}},
             {"cancelled after connecting", true, true, -5, "", {2}}}) {
        SCOPED_TRACE(c.pszName);
        m_bConnects = c.bConnects;
        m_bCancelled = c.bCancelled;
        // Leaves the host's text in the location as a handshake would. The capture by reference
        // holds because the hook is replaced in each round and used within it.
        m_fnEnterHouse = [&c](int32_t) {
            SceneLocation().strHostText = c.pszHostText;
            return c.e;
        };
        m_feedback.clear();
        TakeAll();
        // An outer holder of the render guard keeps it whatever the entry does.
        SceneState().nRenderGuard = 1;
        const int n = Scene().EnterRemoteGUID("host", kLocalHost, 1, 2, kHouse, 0);
        // Runs what the entry queued, so that the feedback has arrived before it is compared.
        platform::MainQueue().RunPending();
        EXPECT_EQ(m_feedback, c.feedback);
        EXPECT_EQ(SceneLocation().current, kSpaceA) << "back at the last location";
        EXPECT_EQ(SceneLocation().pVisSock, nullptr);
        EXPECT_FALSE(SceneLocation().bRemoteEntry);
        // A failed connection passes on the result of returning to the last location, 1. A failure
        // after connecting reports 0, although A is current again there too.
        if (!c.bConnects) EXPECT_EQ(n, 1) << "the last location's result";
        else EXPECT_EQ(n, 0);
        ExpectGuardsBack(1);
        SceneState().nRenderGuard = 0;
    }
    // An address that is none leaves nothing.
    TakeAll();
    // The address is rejected before the current space is left, so the user stays where they are;
    // the trace names it in hexadecimal.
    EXPECT_EQ(Scene().EnterRemoteGUID("host", 0xFFFFFFFFu, 1, 2, kHouse, 0), 0);
    EXPECT_NE(m_env.m_trace.Text().find("Enter Invalid IA ffffffff\n"), std::string::npos);
    EXPECT_EQ(Count(m_spaces->m_rec.Calls(), "DisIncarnate"), 0u);
}

}  // namespace

namespace {

TEST_F(SceneEnterTest, AMissingFolderChangesNothingAndASpaceWithoutRecordUsesThePublicRoom) {
    ASSERT_EQ(Scene().EnterSpaceGUID(kSpaceA, nullptr), 1);
    // A folder path under a file cannot be made.
    const std::string strFile = m_folder.Write("plain", "x").string();
    // "plain" is a file, so no folder "b" can be created beneath it and the entry fails before A
    // is left.
    m_space[platform::GuidToText(kSpaceB)].strPath = strFile + "/b";
    TakeAll();
    EXPECT_EQ(Scene().EnterSpaceGUID(kSpaceB, nullptr), 0);
    EXPECT_EQ(m_problems.Calls(),
              std::vector<std::string>{"ProblemDlg 800 " + strFile + "/b null null null"});
    EXPECT_EQ(Count(m_env.m_pActors->m_rec.Calls(), "ActorsLeaveRoom"), 0u) << "nothing left";
    EXPECT_NE(Scene().Room(), nullptr);
    EXPECT_TRUE(g_bSceneEntered);
    ExpectGuardsBack();

    // The space's folder exists but the registry has no record: the public room.
    m_spaces->m_fnGetSpaceFromRoom = [](const platform::GUID&, std::string&) { return false; };
    // TakeAll does not cover the problem dialogs, so the one from the failed entry is dropped
    // here.
    m_problems.TakeCalls();
    // A is still current, so this call changes nothing and raises no dialog. The forced entry
    // after it does the work, which is why exactly one dialog is expected.
    ASSERT_EQ(Scene().EnterSpaceGUID(kSpaceA, nullptr), 1);
    ASSERT_EQ(Scene().EnterSpace(SceneLocation().nCurrentPathAtom, [] {
        // Static, so that the pointer stays valid after the lambda has returned.
        static SceneEnterInfo info;
        info.nFlags = kEnterAgain;
        return &info;
    }()), 1);
    EXPECT_EQ(m_problems.Calls(), std::vector<std::string>{"ProblemDlg 1010 " +
                                                           platform::GuidToText(kSpaceA) +
                                                           " null null null"});
    EXPECT_EQ(Scene().m_strRoomName, "AmbPublic");
    ExpectGuardsBack();
}

}  // namespace
