// Links followed by the scene, the actors' per-tick steps, and files and URLs dropped on the view.
#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/PeerPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "geometry/Geometry2D.h"
#include "platform/crypto/Guid.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/PolyGroup.h"
#include "rooms/RoomLink.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "scene/SceneInit.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

// Checks how a scene reacts to followed links, to actor steps and to dropped files and URLs,
// against a real scene in a one-room setup whose ports are fakes. A test first sets hooks or
// shared state such as SceneLocation and SceneState, then calls the scene, then reads the return
// value and the calls the fakes recorded. Space entries travel through the main queue, so their
// effect shows only after RunPosted. The second fixture adds a loaded resource pack and file hooks
// that look into a temporary folder, so that created shortcuts and copies can be read back from
// disk.
constexpr const char* kGuidText = "{BE008BF1-4257-4e40-96A4-ED66F138A2FC}";

// Sets just the kind and the GUID and leaves the other fields at their defaults. Tests rely on
// that: a link without a position posts no entry record, and one without a direction gives the
// angle FLT_MAX.
CRoomLink Link(int32_t nKind) {
    CRoomLink link;
    link.m_nKind = nKind;
    link.m_Guid = *platform::GuidFromText(kGuidText);
    return link;
}

// Whether a recorded call begins with the text.
bool LinkHas(const std::vector<std::string>& calls, const std::string& strStart) {
    // rfind with start position 0 can match at the beginning only, so a text found later in a call
    // does not count.
    for (const std::string& s : calls)
        if (s.rfind(strStart, 0) == 0) return true;
    return false;
}

// Binary mode keeps the carriage returns, which the shortcut test compares byte for byte.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class LinkTest : public ::testing::Test {
protected:
    // The room loader hook has to be in place before BuildRoom, which needs it to find the
    // description. The space folder hook reads m_space anew at each call, so a test can change or
    // clear the path later.
    LinkTest() {
        SymbolsInit();
        m_strPath = m_folder.Write("box.rd", scenetest::kFloorOnlyRoom).string();
        m_spaces->m_fnLoadRoom = scenetest::RoomDescriptionLoader(m_strPath);
        m_spaces->m_fnLanguageCode = [] { return std::string("en"); };
        m_spaces->m_fnSpaceFolder = [this] { return m_space; };
        m_env.m_pShell->m_fnUserActive = [] { return true; };
        m_env.m_pActors->m_fnCacheBuster = [] { return std::string("&cb=2A"); };
        std::filesystem::create_directories(m_space);
        // The main queue outlives a single test, so tasks left by an earlier one are run off here,
        // before this test's scene exists.
        platform::MainQueue().RunPending();
        SceneInit();
        EXPECT_EQ(Scene().BuildRoom("Box"), 1) << m_env.m_trace.Text();
        SetMainTick(0);
    }
    // Pending tasks run while the scene and the symbols still exist. The location is reset because
    // it is shared state that would otherwise make the next test start as a visitor. The scene
    // goes before the symbols, the reverse of the setup.
    ~LinkTest() override {
        platform::MainQueue().RunPending();
        SceneLocation().bVisiting = false;
        SceneLocation().dwHostAddress = 0;
        SceneExit();
        SymbolsExit();
    }
    CScene& Scene() { return *TheScene(); }
    // Runs what the scene posted to the main frame.
    void RunPosted() { platform::MainQueue().RunPending(); }

    scenetest::CSceneEnv m_env;
    testsupport::CTempFolder m_folder{"links"};
    // Must stay declared after m_folder, since its initial value is built from that folder's path.
    std::filesystem::path m_space = m_folder.Path() / "space";
    std::string m_strPath;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    basetest::CPortFake<basetest::CPeerPortFake> m_peer;
    toolkittest::CProblemDlgFake m_problems;
};

TEST_F(LinkTest, ArchiveAndPlaceLinksAtHomeAndVisiting) {
    // The archive while visiting: the problem, a full frame, and the link takes over.
    CRoomLink arc = Link(kLinkArcRoom);
    // A return of 1 lets the caller go on with the link, while 0 means that it should not. At home
    // the archive link gives 1 and raises no problem.
    EXPECT_EQ(Scene().FollowLink(&arc), 1);
    EXPECT_TRUE(m_problems.Calls().empty());
    SceneLocation().bVisiting = true;
    // Drops the calls recorded so far, so that a PaintView found below can only come from the
    // second follow.
    m_env.m_pShell->m_rec.TakeCalls();
    EXPECT_EQ(Scene().FollowLink(&arc), 0);
    ASSERT_EQ(m_problems.Calls().size(), 1u);
    EXPECT_EQ(m_problems.Calls()[0].rfind("ProblemDlg 828", 0), 0u);
    bool bPainted = false;
    for (const std::string& s : m_env.m_pShell->m_rec.Calls())
        bPainted = bPainted || s.rfind("PaintView", 0) == 0;
    EXPECT_TRUE(bPainted) << "a full frame";

    // A solo space link inside a visited space does nothing.
    CRoomLink solo = Link(kLinkSpaceSolo);
    // The queue is run before checking, because an entry would only be posted and its absence
    // would otherwise prove nothing.
    EXPECT_EQ(Scene().FollowLink(&solo), 0);
    RunPosted();
    EXPECT_FALSE(LinkHas(m_env.m_pShell->m_rec.Calls(), "EnterLinkedSpace"));
    SceneLocation().bVisiting = false;

    // A place of this room: the jump is not animated, and a region beyond the room's leaves
    // the own actor where it is.
    std::vector<double> camMoves;
    // Samples dCamMove at the moment of the jump. It must be 0 during the teleport and back at 1
    // afterwards, which a check after FollowLink alone could not tell apart.
    m_env.m_pActors->m_fnOwnerTeleportTo = [&](float, float, float, float) {
        camMoves.push_back(SceneState().dCamMove);
    };
    CRoomLink place = Link(kLinkPlace);
    // The recorded call has x and z first: the place 30, 0, 40 with direction 1.5 becomes "30 40 0
    // 1.5".
    place.m_vPos = CVector{30, 0, 40};
    place.m_fDir = 1.5f;
    EXPECT_EQ(Scene().FollowLink(&place), 1);
    CRoomLink region = Link(kLinkPlace);
    // Region 5 does not exist in this room, yet the link still returns 1. Region 0 exists and
    // leads to 200, 200 with direction 0, so three follows leave just two teleports.
    region.m_nRegion = 5;
    EXPECT_EQ(Scene().FollowLink(&region), 1);
    region.m_nRegion = 0;
    EXPECT_EQ(Scene().FollowLink(&region), 1);
    std::vector<std::string> teleports;
    for (const std::string& s : m_env.m_pActors->m_rec.Calls())
        if (s.rfind("OwnerTeleportTo", 0) == 0) teleports.push_back(s);
    EXPECT_EQ(teleports, (std::vector<std::string>{"OwnerTeleportTo 30 40 0 1.5",
                                                   "OwnerTeleportTo 200 200 0 0"}));
    EXPECT_EQ(camMoves, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(SceneState().dCamMove, 1.0);
    // Kind 3 and unknown kinds let the caller go on.
    for (int32_t nKind : {3, 9}) {
        CRoomLink other = Link(nKind);
        EXPECT_EQ(Scene().FollowLink(&other), 1);
    }
}

// Each posted space entry owns its record: two links followed before the frame runs its
// messages give two records, each with its own link's place.
TEST_F(LinkTest, SpaceLinksAtHomePostOneRecordPerMessage) {
    // The pointers show whether records are distinct or absent. The contents are copied inside the
    // hook, because a record belongs to its message and may be gone once the message has run.
    std::vector<const CSpaceEntryRecord*> seen;
    std::vector<CSpaceEntryRecord> records;
    std::vector<std::string> guids;
    m_env.m_pShell->m_fnEnterLinkedSpace = [&](const platform::GUID& guid,
                                              const CSpaceEntryRecord* pEntry) {
        seen.push_back(pEntry);
        if (pEntry) records.push_back(*pEntry);
        guids.push_back(platform::GuidToText(guid));
    };
    CRoomLink first = Link(kLinkSpace);
    first.m_vPos = CVector{1, 2, 3};
    first.m_fDir = 0.5f;
    CRoomLink second = Link(kLinkSpaceSolo);
    second.m_vPos = CVector{7, 8, 9};
    // Neither place nor direction is set, so the entry arrives with a null record. The hook
    // therefore tests the pointer before copying, and three messages give two records.
    CRoomLink bare = Link(kLinkSpace);
    EXPECT_EQ(Scene().FollowLink(&first), 1);
    EXPECT_EQ(Scene().FollowLink(&second), 1);
    EXPECT_EQ(Scene().FollowLink(&bare), 1);
    EXPECT_TRUE(seen.empty()) << "posted, not sent";
    RunPosted();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(seen[2], nullptr) << "no place, no record";
    ASSERT_EQ(records.size(), 2u);
    const CSpaceEntryRecord& a = records[0];
    // The integer fields are cast to float so that one comparison covers the whole record in
    // order: kind 6, zero 0, position 1, 2, 3, angle 0.5 and end mark -1.
    EXPECT_EQ(std::vector<float>({float(a.m_nKind), float(a.m_nZero), a.m_fX, a.m_fY, a.m_fZ,
                                  a.m_fAngle, float(a.m_nEnd)}),
              std::vector<float>({6, 0, 1, 2, 3, 0.5f, -1}));
    EXPECT_EQ(records[1].m_fX, 7.0f);
    EXPECT_EQ(records[1].m_fAngle, FLT_MAX) << "no direction";
    EXPECT_EQ(guids[0], platform::GuidToText(first.m_Guid));
}

TEST_F(LinkTest, SpaceLinksWhileVisitingEnterTheHostsSpaceOrSearchForIt) {
    SceneLocation().bVisiting = true;
    // The request must carry this number unchanged, with no swap of its bytes.
    SceneLocation().dwHostAddress = 0x0A000005;
    std::vector<CSpaceRequest> requests;
    m_env.m_pShell->m_fnEnterHostSpace = [&](const CSpaceRequest& request, int32_t nValue) {
        EXPECT_EQ(nValue, 1);
        requests.push_back(request);
    };
    // Reporting the GUID as known selects the entry into the host's space. Once the hook is
    // cleared below, the same link leads to the search page instead.
    m_spaces->m_fnGetSpaceFromRoom = [](const platform::GUID&, std::string& strRoom) {
        strRoom = "Hall";
        return true;
    };
    CRoomLink link = Link(kLinkSpace);
    EXPECT_EQ(Scene().FollowLink(&link), 1);
    RunPosted();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].m_strUserName, "");
    EXPECT_EQ(requests[0].m_dwAddress, 0x0A000005u);
    EXPECT_EQ(platform::GuidToText(requests[0].m_guid), platform::GuidToText(link.m_Guid));

    // A space nobody here knows: the community server's search page.
    m_spaces->m_fnGetSpaceFromRoom = nullptr;
    struct Case { bool bAddress; const char* pszUrl; };
    // Both URLs take the language and the closing cb part from the fixture's hooks. The braces of
    // the GUID are percent-encoded and its letters come out in upper case, although kGuidText
    // holds a small e. Only the second case has the "in" part.
    for (auto [bAddress, pszUrl] : std::initializer_list<Case>{
             {false,
              "http://community.tessarand.net//as.dll?ecsl&ln=en"
              "&id=%7BBE008BF1-4257-4E40-96A4-ED66F138A2FC%7D&cb=2A"},
             {true,
              "http://community.tessarand.net//as.dll?ecsl&ln=en"
              "&id=%7BBE008BF1-4257-4E40-96A4-ED66F138A2FC%7D&in=10.0.0.7&cb=2A"}}) {
        SCOPED_TRACE(bAddress);
        // The address is filled in even when the hook returns false, so the first case proves that
        // the return value, not the text, decides whether the "in" part appears.
        m_env.m_pActors->m_fnLocalAddrText = [bAddress](std::string& strAddress) {
            strAddress = "10.0.0.7";
            return bAddress;
        };
        m_env.m_pShell->m_rec.TakeCalls();
        // The search page is opened within the call, without the queue, and the result 0 tells the
        // caller that nothing is left to do.
        EXPECT_EQ(Scene().FollowLink(&link), 0);
        EXPECT_EQ(m_env.m_pShell->m_rec.Calls(),
                  std::vector<std::string>{std::string("MainFrameNavigate ") + pszUrl + " 1"});
    }
}

TEST_F(LinkTest, StepsKeepOutOfEntriesAndOfEachOther) {
    // Three integers lend distinct addresses to serve as actors. They are not actor objects, so
    // these pointers may be passed around and compared but not dereferenced.
    int a = 0, b = 0, c = 0;
    auto* pOwner = reinterpret_cast<CActor*>(&a);
    auto* pVisitor = reinterpret_cast<CActor*>(&b);
    auto* pLeaving = reinterpret_cast<CActor*>(&c);
    m_env.m_pActors->m_fnSceneActors = [&] {
        // After the pointer, the first flag marks the owner, the second an actor being removed and
        // the last a pending rebuild. The list is the same at each call, so the visitor's rebuild
        // stays pending even after it was carried out.
        return std::vector<CSceneActor>{{pOwner, true, false, true, false},
                                        {pVisitor, false, false, true, true},
                                        {pLeaving, false, true, true, true}};
    };
    std::vector<int32_t> busyDuring;
    // Starts at -1, so that the 0 expected later shows that the nested step really ran and was
    // turned away.
    int nNested = -1;
    m_env.m_pActors->m_fnActorRebuildGraphics = [&](CActor*) {
        busyDuring.push_back(SceneState().nBusy);
        nNested = Scene().StepActors();
    };
    // During an entry nothing is rebuilt and the busy count stays.
    SceneState().nRenderGuard = 1;
    EXPECT_EQ(Scene().StepActors(), 0);
    EXPECT_EQ(SceneState().nBusy, 0);
    EXPECT_EQ(Scene().StepOwner(), 0);
    SceneState().nRenderGuard = 0;
    EXPECT_TRUE(busyDuring.empty());

    // Only the visitor's rebuild is pending and it is not being removed; a step inside the
    // step does nothing.
    EXPECT_EQ(Scene().StepActors(), 1);
    // One entry means one rebuild, although two actors have it pending, and its value 1 shows that
    // the busy count was raised during the rebuild. The count must be back at 0 afterwards, or
    // later steps would be refused.
    EXPECT_EQ(busyDuring, std::vector<int32_t>{1});
    EXPECT_EQ(nNested, 0);
    EXPECT_EQ(SceneState().nBusy, 0);

    // The owner's step: its parts, its eye camera; the visitor waits for its rebuild.
    m_env.m_pActors->m_rec.TakeCalls();
    EXPECT_EQ(Scene().StepOwner(), 1);
    std::vector<std::string> calls;
    // Queries for the actor list are left out, so the test does not depend on how often the scene
    // asks for it.
    for (const std::string& s : m_env.m_pActors->m_rec.TakeCalls())
        if (s != "SceneActors") calls.push_back(s);
    EXPECT_EQ(calls, (std::vector<std::string>{"ActorsStepBegin", "ActorUpdateParts 1 1",
                                               "OwnerUpdateEyeCamera 1"}));
    // In stage mode the eye camera stays.
    Scene().m_bRoomCamera = true;
    EXPECT_EQ(Scene().StepOwner(), 0);
    Scene().m_bRoomCamera = false;
    // Relighting passes over actors being removed or rebuilt.
    EXPECT_EQ(Scene().RelightAllActors(), 1);
    calls.clear();
    for (const std::string& s : m_env.m_pActors->m_rec.TakeCalls())
        if (s.rfind("ActorUpdatePartBrightness", 0) == 0) calls.push_back(s);
    // Of the three actors the owner alone qualifies: the visitor still has its rebuild pending and
    // the third is being removed.
    EXPECT_EQ(calls.size(), 1u);
}

// Adds what dropping needs: the resource strings and a file lookup that answers from the real
// folder, with an empty string for a file that is not there. Adding a thing yields m_thing for any
// file, so tests can compare the returned pointer with its address.
class DroppedThingTest : public LinkTest {
protected:
    DroppedThingTest() {
        EXPECT_TRUE(platform::LoadResourcePack("en"));
        m_spaces->m_fnFindFolderFile = [this](const std::string& strName) {
            std::filesystem::path path = m_space / strName;
            return std::filesystem::exists(path) ? path.string() : std::string();
        };
        m_spaces->m_fnAddThingFromFile = [this](const std::string&) { return &m_thing; };
    }
    ~DroppedThingTest() override { platform::UnloadResourcePack(); }
    // The files of the space's folder and of the folder holding it.
    std::vector<std::string> Files() {
        // Paths are relative to the outer folder, so a file written beside the space folder shows
        // up under a different path. The directory walk promises no order, which is why the tests
        // keep to one file at a time.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder.Path()))
            if (entry.is_regular_file() && entry.path().filename() != "box.rd")
                names.push_back(std::filesystem::relative(entry.path(), m_folder.Path()).string());
        return names;
    }
    CPolyGroup m_thing;
};

TEST_F(DroppedThingTest, UrlShortcutIsNamedAfterThePathOrTheHost) {
    const std::string strPrefix = *platform::ResourceString(931);
    const CGridPoint point{12, 34};
    // The scheme is accepted in capitals and the URL is stored as given. Its path is a bare slash,
    // so the host supplies the name.
    EXPECT_EQ(Scene().AddUrlThing("HTTP://host/", &point, true), 1);
    const std::string strName = strPrefix + "host.URL";
    EXPECT_EQ(Files(), std::vector<std::string>{"space/" + strName});
    EXPECT_EQ(ReadAll(m_space / strName), "[InternetShortcut]\r\nURL=HTTP://host/\r\n");
    EXPECT_TRUE(LinkHas(m_spaces->m_rec.Calls(), "FindFolderFile " + strName));
    EXPECT_TRUE(LinkHas(m_spaces->m_rec.Calls(), "DropThing 1"));
    EXPECT_EQ(Scene().AddUrlThing("ftp://host/x", nullptr, true), 0);
}

// Names from a URL never leave the space's folder nor climb out of it.
TEST_F(DroppedThingTest, NamesFromUrlsStayPlainNamesOfTheSpaceFolder) {
    const std::string strPrefix = *platform::ResourceString(931);
    struct Case { const char* pszUrl; const char* pszName; };
    // A last path part that is empty, "." or ".." is replaced by the host. "%2F" stays encoded, so
    // it never turns into a separator, and the control character becomes an underscore. That
    // literal is split in two because the hex escape would otherwise take in the letter b.
    for (auto [pszUrl, pszName] : std::initializer_list<Case>{
             {"http://h/a/..", "h"},
             {"http://h/x%2F:y", "x%2F:y"},
             {"http://h/a/.", "h"},
             {"http://h/a\x01" "b", "a_b"},
             {"http://h/a/", "h"}}) {
        SCOPED_TRACE(pszUrl);
        // Each case starts with an empty folder, as most of them produce the same file name.
        std::filesystem::remove_all(m_space);
        std::filesystem::create_directories(m_space);
        EXPECT_EQ(Scene().AddUrlThing(pszUrl, nullptr, true), 1);
        EXPECT_EQ(Files(), std::vector<std::string>{"space/" + strPrefix + pszName + ".URL"});
    }
    // Fetching: the download goes to a plain name of the folder.
    m_peer->m_rec.TakeCalls();
    // With the last argument false the target is downloaded rather than saved as a shortcut. The
    // request keeps the path "/a/..", while the local file is named after the host, without the
    // shortcut prefix.
    EXPECT_EQ(Scene().AddUrlThing("http://h/a/..", nullptr, false), 0);
    EXPECT_EQ(m_peer->m_rec.Calls(),
              std::vector<std::string>{"StartHttpJob h /a/.. " + (m_space / "h").string()});
    const std::string strLong(100, 'n');
    m_peer->m_rec.TakeCalls();
    // The name on disk is cut to 64 of the 100 characters, but the requested path keeps them all.
    Scene().AddUrlThing("http://h/" + strLong, nullptr, false);
    EXPECT_EQ(m_peer->m_rec.Calls(), std::vector<std::string>{"StartHttpJob h /" + strLong +
                                                              " " +
                                                              (m_space / strLong.substr(0, 64))
                                                                  .string()});
    // A path of one character fetches nothing.
    m_peer->m_rec.TakeCalls();
    EXPECT_EQ(Scene().AddUrlThing("http://h/", nullptr, false), 0);
    EXPECT_TRUE(m_peer->m_rec.Calls().empty());
}

TEST_F(DroppedThingTest, CopiedFileLyingInTheFolderAlreadyIsNotCopied) {
    // The file is created inside the space folder itself, so copying it would mean copying it onto
    // itself.
    const std::filesystem::path inside = m_folder.Write("space/Vase.obj", "vase");
    EXPECT_EQ(Scene().AddCopiedFileThing(inside.string(), nullptr), &m_thing);
    EXPECT_TRUE(m_problems->m_rec.Calls().empty()) << "no copy, no question";
    EXPECT_TRUE(LinkHas(m_spaces->m_rec.Calls(), "FindFolderFile Vase.obj"));
    EXPECT_TRUE(LinkHas(m_spaces->m_rec.Calls(), "DropThing 0"));

    const std::filesystem::path outside = m_folder.Write("elsewhere/Cup.obj", "cup");
    // This source lies outside the space folder, so its content must turn up there under the same
    // file name.
    EXPECT_EQ(Scene().AddCopiedFileThing(outside.string(), nullptr), &m_thing);
    EXPECT_EQ(ReadAll(m_space / "Cup.obj"), "cup");

    // Without a space folder nothing is added.
    m_space.clear();
    // The hook now returns an empty path. The source file still exists, so the null result comes
    // from the missing folder.
    EXPECT_EQ(Scene().AddCopiedFileThing(outside.string(), nullptr), nullptr);
}
