// Files dropped on the main frame over the client's own start: the real scene shows a box room
// of the own house through the owner's eyes, the drop point is picked in it, the script hook is a
// compiled FUNCTION and the things land in the space's folder and list. Only what needs a second
// client (being a visitor) or a person (Shift, the offer dialog) is played by the test.
#include "app/frame/FrameDrop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "app/ClientStart.h"
#include "app/Startup.h"
#include "base/errors/AppException.h"
#include "base/image/Dib.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "platform/files/Path.h"
#include "platform/threads/Thread.h"
#include "rooms/Room.h"
#include "rooms/testing/RoomFakes.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "scene/raster/SoftRenderer.h"
#include "script/compiler/Akasha.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "spaces/Agency.h"
#include "spaces/SpaceRecord.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/vhcall/VhHooks.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kViewWidth = 320;
constexpr int32_t kViewHeight = 240;
// Low in the view: the floor in front of the owner.
constexpr int32_t kFloorX = kViewWidth / 2;
constexpr int32_t kFloorY = kViewHeight - 30;

// The program's drop services; the test plays Shift, the visit, the offer dialog and the
// problem box, and records where things were placed.
class CPlayedDrop : public IFrameDropServices {
public:
    bool ShiftDown() override { return m_bShift; }
    int32_t Random(int32_t nRange) override { return m_pReal->Random(nRange); }
    bool PlainLocalFile(const std::string& strPath) override {
        return m_pReal->PlainLocalFile(strPath);
    }
    std::optional<std::string> CreateLink(const std::string& strPath) override {
        return m_pReal->CreateLink(strPath);
    }
    CDropItem ItemAt(int32_t x, int32_t y) override {
        CDropItem item = m_pReal->ItemAt(x, y);
        m_items.push_back(item.nKind);
        return item;
    }
    std::optional<EDropAnswer> ActorDropRoutine(void* pActor, const std::string& strPath) override {
        return m_pReal->ActorDropRoutine(pActor, strPath);
    }
    void ServantHook(void* pActor, const std::string& strPath) override {
        m_pReal->ServantHook(pActor, strPath);
    }
    void OfferFile(void*, const std::string& strPath) override { m_offers.push_back(strPath); }
    EDropAnswer FurnitureDropTarget(void* pGroup, const std::string& strPath, int32_t x,
                                    int32_t y) override {
        return m_pReal->FurnitureDropTarget(pGroup, strPath, x, y);
    }
    bool Visiting() override { return m_bVisiting || m_pReal->Visiting(); }
    uint32_t VisitRights() override { return m_bVisiting ? m_nRights : m_pReal->VisitRights(); }
    bool AskSendToHost(const std::string&) override { return false; }
    void SendToHost(const std::string&, int32_t, int32_t) override {}
    void Problem(int32_t nId) override { m_problems.push_back(nId); }
    EDropAnswer ExtDropHook(const std::string& strPath, int32_t x, int32_t y) override {
        return m_pReal->ExtDropHook(strPath, x, y);
    }
    void AddThing(const std::string& strPath, int32_t x, int32_t y) override {
        m_points.push_back({x, y});
        m_pReal->AddThing(strPath, x, y);
    }
    void Trace(const std::string& strLine) override { m_pReal->Trace(strLine); }

    std::unique_ptr<IFrameDropServices> m_pReal = MakeFrameDropServices();
    bool m_bShift = false;
    bool m_bVisiting = false;
    uint32_t m_nRights = 0;
    std::vector<CDropItem::EKind> m_items;
    std::vector<std::string> m_offers;
    std::vector<int32_t> m_problems;
    std::vector<std::pair<int32_t, int32_t>> m_points;
};

class FrameDropRoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_nShow = ShowInternal.exchange(0);
        platform::SetMainThreadId(platform::CurrentThreadId());
        platform::SetBaseFolder(m_base.Path());
        std::string strError;
        ASSERT_TRUE(AppInit(ClientStartupOptions(), strError)) << strError;
        // A box room of the own house, entered by the owner.
        CRoom room;
        room.m_strName = "BOXROOM";
        roomstest::AddRectRegion(room, -200.0f, -200.0f, 200.0f, 200.0f);
        ASSERT_TRUE(TheAgency()->StoreRoom(room.m_strName, room, CRoomFileLists{}));
        m_space = m_base.Path() / "house";
        fs::create_directories(m_space);
        const std::string strKey = RegBasePath() + "\\SPID\\" + spacestest::GuidText(1);
        RegPutStringKey(strKey, "PATH", m_space.string() + "\\");
        RegPutStringKey(strKey, "NAME", "House");
        RegPutDWordKey(strKey, "FLAGS", 0x1);
        RegPutStringKey(strKey, "BROM", "BOXROOM");
        m_pPrevOwner = OwnerExchangeActor(NewActorObject());
        ASSERT_NE(TheScene()->EnterSpaceGUID(spacestest::Guid(1), nullptr), 0);
        // The 3-D view: the room through the owner's eyes.
        CSoftRenderer* pRenderer = TheSoftRenderer();
        ASSERT_NE(pRenderer, nullptr);
        pRenderer->SetTarget(m_hView.Lock(), DIBBits(m_hView.Lock()), 16);
        pRenderer->SetFrustum(-0.08, 0.08, -0.06, 0.06, 10, 25000);
        TheScene()->Render(0);
        // The owner's drop hook: every file but the second of a drop goes on.
        const fs::path hooks = m_base.Path() / "drop.uni";
        std::ofstream(hooks) << "FUNCTION Ext(p, x, y)\nEXTERN calls\ncalls := calls + 1\n"
                                "RETURN calls != 2\n"
                                "FUNCTION Arm\nEXTERN calls\ncalls := 0\n"
                                "RETURN ExtDropHook(\"Ext\")\n";
        ASSERT_GT(TheAkasha()->ImportSourceFile(hooks, false, false, false), 0u);
    }
    void TearDown() override {
        SetVhHookRoutine(EVhHook::ExtDrop, 0);
        if (CScene* pScene = TheScene()) pScene->LeaveSpace();
        SceneLocation() = CSceneLocation{};
        OwnerExchangeActor(std::move(m_pPrevOwner));
        AppExit();
        ReleaseStartHooks();
        platform::SetBaseFolder({});
        ShowInternal = m_nShow;
    }

    static void Arm() {
        CPoly result;
        SimCallFunction(Symbols.Add("Arm"), result, 0, nullptr, CurrentRuntimeThread());
    }
    // Files of the test's own folder, outside the house.
    std::vector<std::string> Files(std::initializer_list<const char*> names) {
        std::vector<std::string> files;
        for (const char* pszName : names) {
            const fs::path path = m_outside.Path() / pszName;
            std::ofstream(path) << "content of " << pszName;
            files.push_back(path.string());
        }
        return files;
    }
    std::string InHouse(const char* pszName) {
        std::ifstream in(m_space / pszName, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static bool Thing(const char* pszName) { return SpacesPort()->FindThing(pszName) != nullptr; }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"dropbase"};
    testsupport::CTempFolder m_outside{"dropfiles"};
    fs::path m_space;
    DIBHandle m_hView = DIBCreate(kViewWidth, kViewHeight, 16);
    std::shared_ptr<CActor> m_pPrevOwner;
    uint32_t m_nShow = 0;
};

// Three files on the own floor become three things of the space, copied into its folder; the
// second and third land at most 10 pixels from the drop point.
TEST_F(FrameDropRoomTest, FilesOnTheOwnFloorBecomeThingsOfTheSpace) {
    char szPlace[256] = {};
    TheScene()->DescribePointAt(kFloorX, kFloorY, szPlace, sizeof szPlace);
    ASSERT_EQ(szPlace[0], '4') << "the floor: " << szPlace;
    CPlayedDrop drop;
    HandleDroppedFiles(Files({"a.txt", "b.txt", "c.txt"}), kFloorX, kFloorY, drop);
    for (const CDropItem::EKind nKind : drop.m_items)
        EXPECT_NE(nKind, CDropItem::EKind::Actor);
    for (const char* pszName : {"a.txt", "b.txt", "c.txt"}) {
        EXPECT_EQ(InHouse(pszName), std::string("content of ") + pszName);
        EXPECT_TRUE(Thing(pszName)) << pszName;
    }
    ASSERT_EQ(drop.m_points.size(), 3u);
    EXPECT_EQ(drop.m_points[0], (std::pair<int32_t, int32_t>{kFloorX, kFloorY}));
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_LE(std::abs(drop.m_points[i].first - kFloorX), 10);
        EXPECT_LE(std::abs(drop.m_points[i].second - kFloorY), 10);
    }
    EXPECT_TRUE(drop.m_problems.empty());
}

// The owner's drop hook, a compiled FUNCTION, answers FALSE for the second file: that one is
// neither copied nor made a thing.
TEST_F(FrameDropRoomTest, TheDropHookAnsweringFalseSkipsAFile) {
    Arm();
    ASSERT_EQ(VhHookRoutine(EVhHook::ExtDrop), Symbols.Add("Ext"));
    CPlayedDrop drop;
    HandleDroppedFiles(Files({"a.txt", "b.txt", "c.txt"}), kFloorX, kFloorY, drop);
    EXPECT_TRUE(Thing("a.txt"));
    EXPECT_FALSE(Thing("b.txt"));
    EXPECT_EQ(InHouse("b.txt"), "");
    EXPECT_TRUE(Thing("c.txt"));
}

// While visiting a house that does not take dropped files, three files give one problem 865
// and nothing of the own house changes.
TEST_F(FrameDropRoomTest, VisitingWithoutTheDropRightReportsOnce) {
    CPlayedDrop drop;
    drop.m_bVisiting = true;
    drop.m_nRights = 0x1;
    HandleDroppedFiles(Files({"a.txt", "b.txt", "c.txt"}), kFloorX, kFloorY, drop);
    EXPECT_EQ(drop.m_problems, std::vector<int32_t>{kDropRefusedProblem});
    EXPECT_TRUE(drop.m_points.empty());
    EXPECT_FALSE(Thing("a.txt"));
}

// With Shift a link to the file is made in the house and becomes the thing; the file itself
// stays where it was and is not copied.
TEST_F(FrameDropRoomTest, ShiftDropsALinkInPlaceOfTheFile) {
    CPlayedDrop drop;
    drop.m_bShift = true;
    const std::vector<std::string> files = Files({"note.txt"});
    HandleDroppedFiles(files, kFloorX, kFloorY, drop);
    EXPECT_EQ(InHouse("note.txt"), "") << "not copied";
    std::vector<std::string> links;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_space))
        if (entry.path().extension() == ".LNK") links.push_back(entry.path().filename().string());
    ASSERT_EQ(links.size(), 1u);
    EXPECT_NE(links[0].find("note"), std::string::npos) << links[0];
    EXPECT_TRUE(Thing(links[0].c_str()));
    EXPECT_TRUE(fs::exists(files[0]));
}

// A crate of the room's furniture stands where the files are dropped: each file goes to the
// "__FurnDropTarget" routine with the crate, the file's path and the drop point; its FALSE skips
// the first file, the second becomes a thing put on the crate.
TEST_F(FrameDropRoomTest, FilesOnFurnitureGoToItsDropRoutine) {
    // Farther off than the floor point of the other cases: the crate does not reach the eye.
    constexpr int32_t kCrateX = kFloorX, kCrateY = kFloorY - 60;
    char szPlace[256] = {};
    TheScene()->DescribePointAt(kCrateX, kCrateY, szPlace, sizeof szPlace);
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(szPlace, "4|%f|%f|%f", &x, &y, &z), 3) << szPlace;
    // The same room with the crate on that point, entered again.
    const fs::path desc = m_base.Path() / "crate.rd";
    std::ofstream(desc) << "ROOM 1, BOXROOM\n"
                           "VERTEX A, -200, 0, -200\nVERTEX B, 200, 0, -200\n"
                           "VERTEX C, 200, 0, 200\nVERTEX D, -200, 0, 200\n"
                           "WALKAREA A, B, C, D\nREGION R1, A, B, C, D SEES R1\n"
                           "GROUP Crate\n  MATERIAL Top PALIDX 20\n  VERTEX P, 0, 0, 0\n"
                           "  SOLID BOX P 40 40 40 PAINT Top\n  POS "
                        << x << ", 20, " << z << "\nENDGROUP\n";
    CRoom room;
    std::string strName;
    ASSERT_NE(room.LoadDescription(desc.string(), nullptr, 1, strName, kRoomMaxName, nullptr), 0);
    room.m_strName = "BOXROOM";
    ASSERT_TRUE(TheAgency()->StoreRoom(room.m_strName, room, CRoomFileLists{}));
    SceneEnterInfo again;
    again.nFlags = kEnterAgain;
    ASSERT_NE(TheScene()->EnterSpaceGUID(spacestest::Guid(1), &again), 0);
    // Frames are drawn only for an active user; the pick looks at what was drawn.
    const bool bUser = UserProfileActive.exchange(true);
    TheScene()->Render(0);
    UserProfileActive = bUser;

    const fs::path hook = m_base.Path() / "furn.uni";
    std::ofstream(hook) << "FUNCTION __FurnDropTarget(g, p, x, y)\nEXTERN fcalls\nEXTERN fg\n"
                           "EXTERN fp\nEXTERN fx\nEXTERN fy\n"
                           "fcalls := fcalls + 1\nIF fcalls = 1\nfg := g\nfp := p\nfx := x\n"
                           "fy := y\nEND\nRETURN fcalls != 1\n"
                           "FUNCTION FurnArm\nEXTERN fcalls\nfcalls := 0\nRETURN 0\n"
                           "FUNCTION FurnArg(n)\nEXTERN fcalls\nEXTERN fg\nEXTERN fp\n"
                           "EXTERN fx\nEXTERN fy\n"
                           "IF n = 0\nRETURN fcalls\nEND\nIF n = 1\nRETURN fg\nEND\n"
                           "IF n = 2\nRETURN fp\nEND\nIF n = 3\nRETURN fx\nEND\nRETURN fy\n";
    ASSERT_GT(TheAkasha()->ImportSourceFile(hook, false, false, false), 0u);
    auto call = [](const char* pszName, std::optional<int32_t> nArg) {
        CPoly arg = CPoly::Int(nArg.value_or(0));
        CPoly result;
        SimCallFunction(Symbols.Add(pszName), result, nArg ? 1 : 0, nArg ? &arg : nullptr,
                        CurrentRuntimeThread());
        return result;
    };
    call("FurnArm", std::nullopt);

    CPlayedDrop drop;
    const std::vector<std::string> files = Files({"a.txt", "b.txt"});
    HandleDroppedFiles(files, kCrateX, kCrateY, drop);
    ASSERT_EQ(drop.m_items.size(), 2u);
    EXPECT_EQ(drop.m_items[0], CDropItem::EKind::Furniture) << "the crate under the point";
    // Each file once, and the second's thing once more as it is put on the crate.
    EXPECT_EQ(call("FurnArg", 0).Word(), 3u);
    // The first call: the crate, the first file and the drop point itself.
    const CPoly group = call("FurnArg", 1);
    EXPECT_EQ(group.Tag(), kPolyPointer);
    EXPECT_EQ(group.PtrClass(), uint32_t(kAtomFurniture));
    const CPoly path = call("FurnArg", 2);
    ASSERT_NE(path.Tag() & kPolyString, 0u);
    EXPECT_EQ(std::string(path.AsText()), files[0]);
    EXPECT_EQ(call("FurnArg", 3).Word(), uint32_t(kCrateX));
    EXPECT_EQ(call("FurnArg", 4).Word(), uint32_t(kCrateY));
    EXPECT_FALSE(Thing("a.txt")) << "the routine's FALSE";
    EXPECT_EQ(InHouse("a.txt"), "");
    EXPECT_TRUE(Thing("b.txt"));
}

// Another user's actor put on the floor far from where it stood: its tick's move test finds
// its region while the tick holds the actor's lock (it must not wait for that lock itself).
TEST_F(FrameDropRoomTest, AnotherActorPutOnTheFloorFindsItsRegion) {
    char szPlace[256] = {};
    TheScene()->DescribePointAt(kFloorX, kFloorY, szPlace, sizeof szPlace);
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(szPlace, "4|%f|%f|%f", &x, &y, &z), 3) << szPlace;
    CActorDesc* pDesc = CActorDesc::New();
    pDesc->Init("Hut", "Newt", "BOX", "BOX", nullptr);
    std::shared_ptr<CActor> pOther = pDesc->Create(false);
    pDesc->Release();
    ASSERT_NE(pOther, nullptr);
    pOther->SetVisible(true, false);
    pOther->PlaceOnGround(x, z, 0.0f, 0.0f, true);
    EXPECT_NEAR(pOther->m_vPos.z, z, 0.5f);
    EXPECT_EQ(pOther->m_nRegion, 0);
    pOther->SetVisible(false, false);
}

}  // namespace
