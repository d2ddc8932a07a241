// The actor choice dialog's logic through the scripted runner over real servants and the owner
// module: display names, the preview's layout and painting, the set-up, adding servants, the
// owner's body choices, the peer-open confirmation and the more-actors address.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "actors/world/ActorChoiceDlg.h"
#include "actors/world/tests/ServantFixture.h"
#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/testing/CallRecorder.h"
#include "base/testing/SoundPortFake.h"
#include "base/text/TextTools.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "rooms/Room.h"
#include "rooms/RoomNavigation.h"
#include "testsupport/TempFolder.h"
#include "testsupport/FakeProgram.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

using toolkittest::CDlgStep;
using toolkittest::CScriptedRunnerScope;

// The prefix is found in either letter case on the way in but only in its exact shown form on the
// way back, and it returns in lower case. The round trip therefore does not keep case: "AMB_male"
// is shown as " Ambrix male" and comes back as "amb_male".
TEST(ActorDisplayNames, ThereAndBack) {
    struct Case {
        const char* name;
        const char* shown;
    };
    for (auto [name, shown] : std::initializer_list<Case>{{"AMB_male", " Ambrix male"},
                                                          {"amb_x", " Ambrix x"},
                                                          {"Ambrix", "Ambrix"},
                                                          {"MARK", "MARK"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ActorDisplayName(name), shown);
    }
    EXPECT_EQ(ActorNameFromDisplay(" Ambrix male"), "amb_male");
    EXPECT_EQ(ActorNameFromDisplay(" ambrix y"), " ambrix y") << "the prefix is exact";
    EXPECT_EQ(ActorNameFromDisplay("MARK"), "MARK");
}

// The frame has the picture's size and sits in the middle of the area: 64 x 64 in 100 x 150 gives
// left (100 - 64) / 2 = 18 and top (150 - 64) / 2 = 43, so right is 82 and bottom 107. A larger
// picture gets the whole area.
TEST(PreviewLayout, SmallerPicturesAreCentredLargerOnesFill) {
    struct Case {
        int32_t iw, ih;
        CRectL frame;
    };
    const CRectL area{0, 0, 100, 150};
    // The 99 wide case pins the rounding: the spare pixel halves to 0, so the frame stays at the
    // left edge and ends at 99.
    for (const Case& c : std::initializer_list<Case>{{64, 64, {18, 43, 82, 107}},
                                                     {200, 300, {0, 0, 100, 150}},
                                                     {100, 150, {0, 0, 100, 150}},
                                                     {99, 150, {0, 0, 99, 150}}}) {
        SCOPED_TRACE(std::to_string(c.iw) + "x" + std::to_string(c.ih));
        // The picture lies one pixel inside the frame on each side, so the 64 x 64 case draws into
        // 62 x 62.
        const CPreviewLayout layout = LayoutPreview(area, c.iw, c.ih);
        EXPECT_EQ(layout.m_rcFrame, c.frame);
        EXPECT_EQ(layout.m_rcPicture, (CRectL{c.frame.nLeft + 1, c.frame.nTop + 1,
                                               c.frame.nRight - 1, c.frame.nBottom - 1}));
    }
    EXPECT_EQ(LayoutPreview({10, 20, 110, 170}, 64, 64).m_rcFrame, (CRectL{28, 63, 92, 127}))
        << "measured from the area's corner";
}

// Records drawing as text lines.
class CPainterFake : public IPreviewPainter {
public:
    void Clip(const CRectL& rc) override { m_rec.Record("Clip", rc.nLeft, rc.nTop, rc.nRight, rc.nBottom); }
    void Unclip() override { m_rec.Record("Unclip"); }
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, EPreviewPen pen) override {
        m_rec.Record("Line", x1, y1, x2, y2, pen == EPreviewPen::Dark ? "dark" : "light");
    }
    // The bitmap's own width comes first in the record, which lets a test tell which picture was
    // loaded apart from where it was drawn.
    void Picture(const DIBHandle& hDIB, const CRectL& rc) override {
        m_rec.Record("Picture", DIBWidth(hDIB.Lock()), rc.nLeft, rc.nTop, rc.nRight, rc.nBottom);
    }
    basetest::CCallRecorder m_rec;
};

// Runs the dialog without a window: the scripted runner presses its controls, while the spaces
// port is answered from m_agency and m_pictures. The profile name, the profile flag and
// ShowInternal are process-wide, so their former values are kept in members and put back after
// each test.
class ActorChoice : public actorworldtest::CServantTest {
protected:
    void SetUp() override {
        CServantTest::SetUp();
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        OwnerModuleInit();
        m_strProfile = UserProfileName();
        SetUserProfileName("tester");
        // exchange sets the flag and hands back the old value in one step; TearDown needs that
        // value to restore it.
        m_bProfile = UserProfileActive.exchange(true);
        m_nShow = ShowInternal.exchange(0);
        m_spaces->m_fnUserName = [] { return std::string("ann"); };
        m_spaces->m_fnListAllOutfits = [this](std::vector<std::string>& templates,
                                              std::vector<std::string>& outfits, bool bSkip) {
            m_bSkipped = bSkip;
            for (auto& [strTemplate, strOutfit] : m_agency) {
                templates.push_back(strTemplate);
                outfits.push_back(strOutfit);
            }
        };
        // The text stands for the preview's picture name, built from template and outfit. A test
        // can thus read from m_szPreview which pair the dialog settled on, such as
        // "amb_male-SUIT.bmp".
        m_spaces->m_fnReadOutfitTexts = [](const std::string& strTemplate,
                                           const std::string& strOutfit, std::string& strText) {
            if (strOutfit == "BARE") return false;
            strText = strTemplate + "-" + strOutfit + ".bmp";
            return true;
        };
        // Each request is logged before the lookup, so failed loads show up in m_loads too. An
        // unknown name gives an empty handle; a known one gives a square bitmap with the side from
        // m_pictures.
        m_spaces->m_fnLoadTextureDib = [this](const char* pszName) {
            m_loads.push_back(pszName);
            auto it = m_pictures.find(pszName);
            return it == m_pictures.end() ? DIBHandle() : DIBCreate(it->second, it->second, 16);
        };
        (*m_runner).SetControlRect(kIdActorPreview, {300, 30, 400, 180});
    }
    // The owner's description and the owner actor are let go before the owner module exits, and
    // the base class is torn down last, in the reverse of the set-up.
    void TearDown() override {
        UserProfileActive = m_bProfile;
        SetUserProfileName(m_strProfile);
        ShowInternal = m_nShow;
        OwnerReleaseDesc();
        SetOwnerActor(nullptr);
        OwnerModuleExit();
        platform::UnloadResourcePack();
        CServantTest::TearDown();
    }

    // The pairs are chosen for their overlaps: MARK comes twice with another template between,
    // amb_male and AMB_male differ only in case, and BOX has an outfit that is not its first.
    std::vector<std::pair<std::string, std::string>> m_agency = {
        {"MARK", "RED"}, {"amb_male", "SUIT"}, {"BOX", "RED"}, {"BOX", "BOX"}, {"MARK", "BLUE"},
        {"AMB_male", "HAT"}};
    // The two sides differ, 64 for the outfit's picture and 32 for the question mark, so a
    // recorded width identifies the bitmap.
    std::map<std::string, int32_t> m_pictures = {{"MARK-RED.bmp", 64}, {"__APQMARK", 32}};
    std::string m_strProfile;
    std::vector<std::string> m_loads;
    // The stored template and outfit have to be written first, since the owner is created from
    // them. A failing ASSERT here leaves only this helper; the calling test goes on.
    void MakeOwner() {
        RegPutString("Owner", "OwnerTemplate", "BOX");
        RegPutString("Owner", "OwnerOutfit", "BOX");
        ASSERT_NE(OwnerCreateActor(nullptr, false, false), nullptr) << m_env->m_trace.Text();
    }
    bool m_bSkipped = false;
    bool m_bProfile = false;
    uint32_t m_nShow = 0;
    basetest::CPortFake<basetest::CSoundPortFake> m_sound;
    CScriptedRunnerScope m_runner;
};

// The dialog's initialisation answers false, so DoModal ends with cancel although no script was
// queued, and the template list is never filled.
TEST_F(ActorChoice, WithoutAProfileItClosesAtOnce) {
    UserProfileActive = false;
    CActorChoiceDlg dlg;
    EXPECT_EQ(dlg.DoModal(), kDlgCancel);
    const toolkittest::CDlgRun run = m_runner->LastRun();
    EXPECT_FALSE(run.m_bUnfinished);
    EXPECT_FALSE(run.m_bInitResult);
    EXPECT_TRUE(run.m_afterInit.Entries(kIdActorTemplates).empty());
}

TEST_F(ActorChoice, SetUpListsTemplatesOnceAndPreselectsTheOwnersLook) {
    RegPutString("Owner", "OwnerTemplate", "BOX");
    RegPutString("Owner", "OwnerOutfit", "BOX");
    // Only the description is made here, not an owner actor: the preselection has to work from the
    // description alone.
    ASSERT_NE(OwnerMakeActorDesc(false, false), nullptr);
    ASSERT_STREQ(OwnerDesc()->m_szTemplate, "BOX") << "the store's template";
    ASSERT_STREQ(OwnerDesc()->m_szOutfit, "BOX");
    RegPutString("Settings", "AddServant", "1");
    m_peer->m_fnVisiting = [] { return true; };
    CActorChoiceDlg dlg;
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    EXPECT_EQ(dlg.DoModal(), kDlgOK);
    const toolkittest::CDlgRun run = m_runner->LastRun();
    const toolkittest::CViewState& view = run.m_afterInit;
    EXPECT_TRUE(m_bSkipped) << "system names are left out";
    // Six agency pairs give three entries in order of first appearance: the second MARK and the
    // second BOX are dropped, and amb_male and AMB_male share one shown form.
    EXPECT_EQ(view.Entries(kIdActorTemplates),
              (std::vector<std::string>{"MARK", " Ambrix male", "BOX"}))
        << "each shown form once";
    EXPECT_EQ(view.Selected(kIdActorTemplates), "BOX");
    // BOX's outfits keep the agency's order, RED before BOX. Selecting BOX therefore shows that
    // the owner's outfit was looked up and not just the first entry taken.
    EXPECT_EQ(view.Entries(kIdActorOutfits), (std::vector<std::string>{"RED", "BOX"}));
    EXPECT_EQ(view.Selected(kIdActorOutfits), "BOX") << "the owner's, not the first";
    EXPECT_TRUE(view.Control(kIdAddServant).m_bShown);
    EXPECT_FALSE(view.Control(kIdAddServant).m_bEnabled) << "not while visiting";
    EXPECT_EQ(dlg.m_szPreview, "BOX-BOX.bmp");
    EXPECT_EQ(dlg.m_rcPreview, (CRectL{300, 30, 400, 180}));
    EXPECT_EQ(dlg.m_strChosen, "BOX");
    EXPECT_EQ(dlg.m_strOutfit, "BOX");
}

TEST_F(ActorChoice, ChoosingATemplateFillsItsOutfitsAndPlaysItsSound) {
    RegPutString("Settings", "AddServant", "0");
    CActorChoiceDlg dlg;
    // The shown form maps back to lower case "amb_male" and the outfits are matched on that exact
    // name, so HAT, which the agency lists under "AMB_male", does not appear.
    m_runner->AddScript({CDlgStep::Select(kIdActorTemplates, " Ambrix male"),
                         CDlgStep::Check([](toolkittest::CScriptedView& view) {
                             EXPECT_EQ(view.Entries(kIdActorOutfits),
                                       (std::vector<std::string>{"SUIT"}));
                             EXPECT_EQ(view.Selected(kIdActorOutfits), "SUIT");
                         }),
                         CDlgStep::Press(kIdOK)});
    EXPECT_EQ(dlg.DoModal(), kDlgOK);
    const toolkittest::CDlgRun run = m_runner->LastRun();
    EXPECT_FALSE(run.m_afterInit.Control(kIdAddServant).m_bShown);
    EXPECT_EQ(dlg.m_strChosen, "amb_male");
    EXPECT_EQ(dlg.m_strOutfit, "SUIT");
    EXPECT_EQ(dlg.m_szPreview, "amb_male-SUIT.bmp");
    EXPECT_GE(run.m_atEnd.m_redraws.at(kIdActorPreview), 2) << "painted at set-up and choice";
    // The recorder holds the calls since the test began, so a single entry also proves that
    // filling the dialog played nothing.
    EXPECT_EQ(m_sound->m_rec.TakeCalls(), (std::vector<std::string>{"PlayUISound amb_male"}))
        << "no sound during the set-up";
}

// The fields are set by hand and PaintPreview is called directly, without running the dialog. A
// name takes effect only together with m_bReloadPreview; painting clears that flag and keeps the
// loaded picture.
TEST_F(ActorChoice, PreviewPaintsTheFramedPictureOrTheMarkOrNothing) {
    CActorChoiceDlg dlg;
    dlg.m_rcPreview = {0, 0, 100, 150};
    dlg.m_szPreview = "MARK-RED.bmp";
    dlg.m_bReloadPreview = 1;
    CPainterFake painter;
    dlg.PaintPreview(painter);
    // The frame runs from (18, 43) to (82, 107). Left and top are dark and right and bottom light,
    // and the picture lies one pixel inside, at 19 44 81 106.
    EXPECT_EQ(painter.m_rec.TakeCalls(),
              (std::vector<std::string>{"Clip 0 0 100 150", "Line 18 107 18 43 dark",
                                        "Line 18 43 82 43 dark", "Line 82 43 82 107 light",
                                        "Line 82 107 18 107 light", "Picture 64 19 44 81 106",
                                        "Unclip"}));
    dlg.PaintPreview(painter);
    EXPECT_EQ(m_loads, (std::vector<std::string>{"MARK-RED.bmp"})) << "loaded once";
    // Throws away the second painting's calls, so that index 5 below counts from the start of the
    // next one.
    painter.m_rec.TakeCalls();

    dlg.m_szPreview = "missing.bmp";
    dlg.m_bReloadPreview = 1;
    dlg.PaintPreview(painter);
    // Entry 5 follows the clip and four frame lines. The 32 wide mark has its frame at (34, 59),
    // so the picture begins at (35, 60) and ends at (65, 90).
    EXPECT_EQ(painter.m_rec.TakeCalls()[5], "Picture 32 35 60 65 90") << "the question mark";

    // With the mark gone as well there is nothing to draw and no frame either, but the clip is
    // still set and taken back as a pair.
    m_pictures.clear();
    dlg.m_szPreview.clear();
    dlg.m_bReloadPreview = 1;
    dlg.PaintPreview(painter);
    EXPECT_EQ(painter.m_rec.TakeCalls(), (std::vector<std::string>{"Clip 0 0 100 150", "Unclip"}));
    EXPECT_EQ(m_loads.back(), "__APQMARK");
}

TEST_F(ActorChoice, AddedServantsAreNamedCountedPlacedAndShown) {
    RegPutString("Settings", "AddServant", "1");
    // A fixed seed repeats the std::rand sequence on each run, so the check below that x is not
    // exactly 0 does not hang on chance.
    std::srand(7);
    // The counter runs on across tests in one process, so the expected names are built from its
    // present value rather than from 1.
    const int32_t nBase = ServantNameCounter();
    auto bot = [nBase](int n) { return "Bot" + std::to_string(nBase + n); };
    CActorChoiceDlg dlg;
    // Scripts are used in the order the dialogs open: this one drives the choice dialog, and the
    // next three answer the name entries its button opens.
    m_runner->AddScript({CDlgStep::Select(kIdActorTemplates, "BOX"), CDlgStep::Press(kIdAddServant),
                         CDlgStep::Press(kIdAddServant), CDlgStep::Press(kIdAddServant),
                         CDlgStep::Press(kIdCancel)});
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    m_runner->AddScript({CDlgStep::Press(kIdCancel)});
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    EXPECT_EQ(dlg.DoModal(), kDlgCancel);
    // Runs are listed in the order they ended. The three name entries are 0 to 2, and the choice
    // dialog around them is run 3.
    const std::vector<toolkittest::CDlgRun> runs = m_runner->Runs();
    ASSERT_EQ(runs.size(), 4u);
    // The entries end before the choice dialog that opened them.
    EXPECT_TRUE(runs[3].m_afterInit.Control(kIdAddServant).m_bEnabled);
    EXPECT_EQ(runs[0].m_afterInit.Control(101).m_strText, bot(0));
    EXPECT_EQ(runs[0].m_afterInit.Control(1124).m_strText, "Name of the new servant:");
    EXPECT_EQ(runs[1].m_afterInit.Control(101).m_strText, bot(1));
    // The second entry proposed this name and was cancelled, so the third proposes it again. Two
    // accepted entries out of three move the counter by 2.
    EXPECT_EQ(runs[2].m_afterInit.Control(101).m_strText, bot(1)) << "a cancelled entry counts not";
    const std::vector<CActor*> servants = Servants();
    ASSERT_EQ(servants.size(), 2u);
    for (CActor* pServant : servants) {
        EXPECT_EQ(pServant->m_bVisible, 1);
        EXPECT_EQ(pServant->m_vPos.y, 0.0f);
        EXPECT_LE(std::abs(pServant->m_vPos.x), 20.0f) << "no room: around the origin";
        EXPECT_LE(std::abs(pServant->m_vPos.z), 20.0f);
        EXPECT_NE(pServant->m_vPos.x, 0.0f);
    }
    EXPECT_EQ(servants[0]->GetName(), bot(0));
    EXPECT_EQ(servants[1]->GetName(), bot(1));
    EXPECT_EQ(ServantNameCounter(), nBase + 2);
}

TEST_F(ActorChoice, AServantInARoomStandsNearThePlacementPoint) {
    testsupport::CTempFolder folder;
    const std::string strRoom = folder.Write("room.rd", scenetest::kFloorOnlyRoom).string();
    m_spaces->m_fnLoadRoom = scenetest::RoomDescriptionLoader(strRoom);
    ASSERT_EQ(TheScene()->BuildRoom("Room"), 1) << m_env->m_trace.Text();
    SetMainTick(0);
    MakeOwner();
    OwnerTeleportTo(150, 120, 0, 0.5f);
    CVector expected{};
    // The point is worked out before the dialog runs and serves as the reference: the servant may
    // stand up to 20 away from it in x and z.
    TheScene()->Room()->GetPlacementPoint(expected, FP_OWNER_VIS);
    // A point at the origin would make this test unable to tell placement in a room from the
    // placement without one.
    ASSERT_FALSE(expected.x == 0 && expected.z == 0) << "in front of the owner";
    RegPutString("Settings", "AddServant", "1");
    m_runner->AddScript({CDlgStep::Select(kIdActorTemplates, "BOX"),
                         CDlgStep::Press(kIdAddServant), CDlgStep::Press(kIdCancel)});
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    CActorChoiceDlg dlg;
    dlg.DoModal();
    ASSERT_EQ(Servants().size(), 1u);
    const CActor* pServant = Servants()[0];
    EXPECT_LE(std::abs(pServant->m_vPos.x - expected.x), 20.0f);
    EXPECT_LE(std::abs(pServant->m_vPos.z - expected.z), 20.0f);
    EXPECT_EQ(pServant->m_vPos.y, 0.0f);
    EXPECT_EQ(pServant->m_bVisible, 1);
}

TEST_F(ActorChoice, ThePortRunsTheDialogOnTheMainThreadWithTheGivenLook) {
    // The test's own thread takes the part of the main thread, whose queue it then has to serve
    // itself.
    platform::SetMainThreadId(platform::CurrentThreadId());
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    std::optional<std::pair<std::string, std::string>> chosen;
    std::atomic<bool> bDone{false};
    std::thread asker([&] {
        chosen = ActorsPort()->ActorChoiceDlg("MARK", "BLUE");
        bDone = true;
    });
    // The asker is blocked until the main thread has run the dialog, so the queue must be pumped
    // here; joining first would wait for ever. The result is read only after the join.
    while (!bDone) {
        platform::MainQueue().RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    asker.join();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (std::pair<std::string, std::string>{"MARK", "BLUE"}));
    EXPECT_TRUE(m_runner->LastRun().m_bOnMainThread);

    // Asked from the main thread itself the port needs no pumping; a cancelled dialog comes back
    // as an empty optional.
    m_runner->AddScript({CDlgStep::Press(kIdCancel)});
    EXPECT_FALSE(ActorsPort()->ActorChoiceDlg("MARK", "BLUE").has_value());
}

TEST_F(ActorChoice, ChoosingTheOwnersBodyClearsTheTemplateInformationFirst) {
    MakeOwner();
    std::vector<uint8_t> forty(40, 7);
    // The template information is three values that belong together: its size, its bytes and the
    // template it was made for. The checks below expect all three to be reset.
    RegPutDWord("Owner", "OwnerTplInfoSize", 40);
    RegPutBinary("Owner", "OwnerTplInfo", forty);
    RegPutString("Owner", "OwnerTplInfoTpl", "MARK");
    m_runner->AddScript({CDlgStep::Press(kIdCancel)});
    EXPECT_EQ(ChooseOwnerActor(), 0);
    EXPECT_EQ(RegGetString("Owner", "OwnerTplInfoTpl"), "MARK") << "cancel writes nothing";

    m_runner->AddScript({CDlgStep::Select(kIdActorTemplates, "BOX"), CDlgStep::Press(kIdOK)});
    EXPECT_EQ(ChooseOwnerActor(), 1);
    // Filled with ones so that the zeros expected below can only have come from the stored value.
    std::array<uint8_t, 4> size{1, 1, 1, 1};
    EXPECT_TRUE(RegGetBinary("Owner", "OwnerTplInfoSize", size));
    EXPECT_EQ(size, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(RegGetBinary("Owner", "OwnerTplInfo", forty)) << "deleted";
    // The default "x" tells the cases apart: an empty answer means the value exists and is empty,
    // while a missing value would give "x".
    EXPECT_EQ(RegGetString("Owner", "OwnerTplInfoTpl", "x"), "");
    ASSERT_NE(OwnerDesc(), nullptr);
    EXPECT_STREQ(OwnerDesc()->m_szTemplate, "BOX");
    EXPECT_STREQ(OwnerDesc()->m_szOutfit, "RED") << "the template's first outfit";
    EXPECT_EQ(OwnerDesc()->BlobLength(), 0u) << "the old information was gone before the body";
    ASSERT_NE(OwnerActor(), nullptr);
}

TEST_F(ActorChoice, BodyChangeKeepsTheOwnersStateBlob) {
    RegPutBinary("Owner", "OwnerTplInfo", std::vector<uint8_t>(40, 7));
    // The stored information is cleared even when there is no owner and the call answers 0; with
    // an owner, below, a fresh blob of the owner's replaces it.
    EXPECT_EQ(ChangeOwnerBody("BOX", "BOX", nullptr), 0) << "no owner to change";
    std::array<uint8_t, 4> size{1, 1, 1, 1};
    EXPECT_TRUE(RegGetBinary("Owner", "OwnerTplInfoSize", size)) << "no owner: no blob";
    EXPECT_EQ(size, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    std::vector<uint8_t> forty(40);
    EXPECT_FALSE(RegGetBinary("Owner", "OwnerTplInfo", forty));
    EXPECT_EQ(RegGetString("Owner", "OwnerTplInfoTpl", "x"), "");
    MakeOwner();

    EXPECT_EQ(ChangeOwnerBody("BOX", "BOX", nullptr), 1);
    uint32_t nLength = 0;
    ASSERT_TRUE(RegGetValue("Owner", "OwnerTplInfoSize", nLength));
    ASSERT_GT(nLength, 0u) << "the owner's blob";
    std::vector<uint8_t> blob(nLength);
    EXPECT_TRUE(RegGetBinary("Owner", "OwnerTplInfo", blob));
    EXPECT_EQ(RegGetString("Owner", "OwnerTplInfoTpl"), "BOX");
}

TEST_F(ActorChoice, PeerOpenNamesALiveRequesterOnly) {
    CActor* pServant = CreateServant("Guest", "BOX", "BOX", nullptr);
    ASSERT_NE(pServant, nullptr);
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    EXPECT_TRUE(ConfirmPeerOpen(pServant));
    EXPECT_EQ(m_runner->LastRun().m_afterInit.Control(kIdPeerOpenRequester).m_strText, "Guest");
    // Once removed, the pointer no longer names a servant and the dialog falls back to a fixed
    // text. The answer still follows the button pressed.
    ASSERT_EQ(RemoveServant(pServant), 1);
    m_runner->AddScript({CDlgStep::Press(kIdCancel)});
    EXPECT_FALSE(ConfirmPeerOpen(pServant));
    EXPECT_EQ(m_runner->LastRun().m_afterInit.Control(kIdPeerOpenRequester).m_strText,
              "An unknown visitor");
    EXPECT_EQ(m_runner->LastRun().m_nTemplate, kPeerOpenConfirmTemplate);
}

TEST_F(ActorChoice, MoreActorsOpensOnlyWebAddresses) {
    // Takes the place of xdg-open and notes its arguments, so no browser starts and each start can
    // be counted.
    testsupport::CFakeProgram opener({"xdg-open"});
    for (const char* pszRefused : {"/usr/bin/xterm", "file:///etc"}) {
        SCOPED_TRACE(pszRefused);
        RegPutProductString("Settings", "MoreActorsURL", pszRefused);
        EXPECT_EQ(OpenMoreActorsURL(), 0);
        EXPECT_NE(m_env->m_trace.Text().find(std::string("MoreActorsURL is no web address: ") +
                                             pszRefused),
                  std::string::npos);
    }
    RegPutProductString("Settings", "MoreActorsURL", "http://example.invalid/x");
    EXPECT_EQ(OpenMoreActorsURL(), 1);
    // A single argument here shows that the two refused addresses never reached the program.
    EXPECT_EQ(opener.TakeArgs("xdg-open"),
              (std::vector<std::string>{"http://example.invalid/x"}))
        << "the first and only start";
}

}  // namespace
