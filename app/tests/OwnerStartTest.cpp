// The own actor of the client's start, through the real modules and the shipped content: the
// main frame's creation makes it hidden from the box default, and the default body the "ART"
// items and the shipped template give stands visible in a room's stage mode, drawn where it
// stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "actors/model/PartLook.h"
#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorChoiceDlg.h"
#include "actors/world/Owner.h"
#include "app/ClientStart.h"
#include "app/Startup.h"
#include "app/frame/FrameOwner.h"
#include "app/view/ViewPort.h"
#include "app/view/tests/BoxRoom.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/image/Dib.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "media/testing/VideoViewFake.h"
#include "media/video/Capture.h"
#include "media/video/Video.h"
#include "media/video/VideoPicture.h"
#include "geometry/Matrix.h"
#include "platform/crypto/Guid.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/raster/SoftRenderer.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "spaces/Agency.h"
#include "spaces/SpaceRecord.h"
#include "spaces/testing/SpacesStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

constexpr int32_t kW = 320;
constexpr int32_t kH = 240;

class OwnerStart : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBaseFolder(m_base.Path());
        m_previousReport = SetAppReportHook([this](const std::string& strCaption,
                                                   const std::string& strText) {
            m_reports.push_back(strCaption + "|" + strText);
        });
        std::string strError;
        ASSERT_TRUE(AppInit(ClientStartupOptions(), strError)) << strError;
    }
    void TearDown() override {
        if (m_bViewStarted) {
            UserProfileActive = m_bProfile;
            ViewExit();
        }
        AppExit();
        ReleaseStartHooks();
        SetAppReportHook(std::move(m_previousReport));
        platform::SetBaseFolder({});
    }

    // The box room as the agency keeps it, built by the scene, drawn from the eye camera for a
    // logged-in user through the view's side of the shell.
    void EnterBoxRoom() {
        ViewInit();
        m_bViewStarted = true;
        m_bProfile = UserProfileActive.exchange(true);
        const std::filesystem::path description = m_base.Write("box.rd", viewtest::kBoxRoom);
        CRoom room;
        std::string strName;
        ASSERT_TRUE(room.LoadDescription(description.string(), nullptr, 1, strName, kRoomMaxName,
                                         nullptr));
        ASSERT_TRUE(TheAgency()->StoreRoom("Box", room, {}));
        ASSERT_EQ(TheScene()->BuildRoom("Box"), 1);
        m_hDIB = DIBCreate(kW, kH, 16);
        TheSoftRenderer()->SetTarget(m_hDIB.Lock(), DIBBits(m_hDIB.Lock()), 16);
        TheSoftRenderer()->SetFrustum(-0.08, 0.08, -0.06, 0.06, 10, 25000);
        CVector vTarget, vUp;
        const CMatrix m = viewtest::BoxEyeCamera(vTarget, vUp);
        TheScene()->ApplyView(m.m);
    }
    std::vector<uint16_t> Frame() {
        EXPECT_EQ(TheScene()->Render(0), 1);
        const auto* p = reinterpret_cast<const uint16_t*>(DIBBits(m_hDIB.Lock()));
        return {p, p + size_t(kW) * kH};
    }
    // The frame pixel index where a world point is drawn (rows from the bottom, as the bitmap
    // keeps them).
    size_t PixelOf(const CVector& p) {
        float x, y, z, w, px, py, pz, pw;
        TheSoftRenderer()->TransformPoint(p.x, p.y, p.z, 1, x, y, z, w);
        TheSoftRenderer()->ProjectPoint(x, y, z, w, px, py, pz, pw);
        const int32_t nX = int32_t(std::lround(px / pw)) + kW / 2;
        const int32_t nY = int32_t(std::lround(py / pw)) + kH / 2;
        EXPECT_TRUE(nX >= 0 && nX < kW && nY >= 0 && nY < kH) << nX << "," << nY;
        return size_t(std::clamp(nY, 0, kH - 1)) * kW + size_t(std::clamp(nX, 0, kW - 1));
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"ownerstart"};
    AppReportHook m_previousReport;
    std::vector<std::string> m_reports;
    DIBHandle m_hDIB;
    bool m_bViewStarted = false;
    bool m_bProfile = false;
};

// The client's start builds its store from the shipped scripts; the frame's creation then makes
// the own actor from the box default without a word to the user, and hides it.
TEST_F(OwnerStart, TheFrameMakesAHiddenOwnerFromTheBoxDefault) {
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    ASSERT_NE(pStore, nullptr);
    EXPECT_TRUE(pStore->IsSource(kSourceFunction, Symbols.Add("CheckEnvironment"), nullptr));
    EXPECT_TRUE(pStore->IsSource(kSourceTemplate, Symbols.Add("MARK"), nullptr));

    CActor* pOwner = FrameCreateOwner();
    ASSERT_NE(pOwner, nullptr);
    EXPECT_EQ(OwnerActor(), pOwner);
    EXPECT_EQ(GetTemplateName(pOwner->Template()), "BOX");
    EXPECT_FALSE(pOwner->m_bVisible != 0);
    ASSERT_NE(OwnerDesc(), nullptr);
    EXPECT_STREQ(OwnerDesc()->m_szNickname, "Default");
    EXPECT_TRUE(InterfaceSoundsAllowed.load()) << "allowed again after the creation";
    EXPECT_TRUE(pStore->IsSource(kSourceTemplate, Symbols.Add("BOX"), nullptr))
        << "the built-in template was stored";
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
    // A second frame's creation replaces the owner rather than adding one.
    CActor* pAgain = FrameCreateOwner();
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(OwnerActor(), pAgain);
}

// The "ART" items land in the agency at every start, a changed one written over; the outfit
// reads back with one look per part of the shipped template.
TEST_F(OwnerStart, TheArtItemsAreWrittenAtEveryStart) {
    CAgency& agency = *TheAgency();
    const std::string strOutfit = agency.MakeItemPath(kAgencyUser, "Mark@Red", kAgencyOUT);
    ASSERT_FALSE(strOutfit.empty());
    EXPECT_FALSE(SpacesPort()->AgencyHasOutfit("MARK", "RED"));
    EXPECT_EQ(WriteArtItems(), 4);
    EXPECT_TRUE(SpacesPort()->AgencyHasOutfit("MARK", "RED"));
    for (auto [nMode, pszName] : {std::pair{kAgencySystem, "__Mark_part_red"},
                                  std::pair{kAgencyUser, "__Mark_part_red"},
                                  std::pair{kAgencyUser, "Missing"}}) {
        SCOPED_TRACE(pszName);
        EXPECT_TRUE(std::filesystem::is_regular_file(
            platform::HostPath(agency.MakeItemPath(nMode, pszName, kAgencyBMP))));
    }
    COutfitItem item;
    ASSERT_EQ(LoadOutfitItem(platform::HostPath(strOutfit).string(), item), 1);
    std::shared_ptr<const CTemplate> pMark = TemplateCache::Get(0, "MARK");
    ASSERT_NE(pMark, nullptr);
    EXPECT_EQ(item.m_looks.size(), size_t(pMark->PartCount()));

    // A user's change to the item does not outlast the next start.
    {
        platform::File file;
        ASSERT_TRUE(file.Open(platform::HostPath(strOutfit).string(),
                              platform::File::modeCreate | platform::File::modeWrite));
        file.Write("x", 1);
    }
    EXPECT_EQ(WriteArtItems(), 4);
    ASSERT_EQ(LoadOutfitItem(platform::HostPath(strOutfit).string(), item), 1);
    EXPECT_EQ(item.m_looks.size(), size_t(pMark->PartCount()));
}

// A user with no body of their own gets the default one (as the activation's body change asks
// with empty settings): with the start's items it is the shipped "MARK"/"RED", visible in stage
// mode, and the frame shows it where it stands and nowhere else.
TEST_F(OwnerStart, TheDefaultBodyIsDrawnWhereTheOwnerStandsInStageMode) {
    WriteArtItems();
    EnterBoxRoom();
    ASSERT_NE(FrameCreateOwner(), nullptr);
    TheScene()->m_bRoomCamera = true;
    OwnerTeleportTo(200, 200, 0, 0);
    ASSERT_EQ(ChangeOwnerBody("", "", nullptr), 1);
    CActor* pOwner = OwnerActor();
    ASSERT_NE(pOwner, nullptr);
    EXPECT_STREQ(OwnerDesc()->m_szTemplate, "MARK");
    EXPECT_STREQ(OwnerDesc()->m_szOutfit, "RED");
    EXPECT_TRUE(pOwner->m_bVisible != 0) << "stage mode shows the owner";
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();

    EXPECT_NEAR(pOwner->m_vPos.x, 200.0f, 0.01f) << "the new body stands where the old one did";
    EXPECT_NEAR(pOwner->m_vPos.z, 200.0f, 0.01f);
    // Both frames whole, from the eye camera (stage mode in room mode draws only what changed);
    // the hidden owner is left out of the first.
    TheScene()->m_bRoomCamera = false;
    pOwner->SetVisible(false, false);
    const std::vector<uint16_t> empty = Frame();
    pOwner->SetVisible(true, false);
    const std::vector<uint16_t> shown = Frame();
    const size_t nChest = PixelOf({200, 125, 200});
    const size_t nHead = PixelOf({200, 158, 200});
    EXPECT_NE(shown[nChest], empty[nChest]) << "the chest";
    EXPECT_NE(shown[nHead], empty[nHead]) << "the head";
    EXPECT_NE(shown[nChest], shown[nHead]) << "the outfit colours its parts";
    // Beside the body the room is as it was.
    for (const CVector& beside : {CVector{60, 120, 200}, CVector{340, 120, 200}}) {
        const size_t n = PixelOf(beside);
        EXPECT_EQ(shown[n], empty[n]) << beside.x;
    }
}

// A visitor's teleport across the host's room (its first place after the entry) finds its new
// region from within its own tick, which holds its lock: the host goes on.
TEST_F(OwnerStart, AVisitorsTeleportAcrossTheRoomFindsItsRegion) {
    WriteArtItems();
    EnterBoxRoom();
    ASSERT_NE(FrameCreateOwner(), nullptr);
    ASSERT_EQ(ChangeOwnerBody("", "", nullptr), 1);
    std::shared_ptr<CActor> pVisitor = OwnerDesc()->Create(false);
    ASSERT_NE(pVisitor, nullptr);
    RegisterLiveActor(pVisitor.get(), EActorHolder::Puppet);
    pVisitor->SetPosRot(0, 0, 0, 0, 0, true);
    pVisitor->SetPosRot(300, 0, 300, 0, 3.14f, true);
    EXPECT_NEAR(pVisitor->m_vPos.x, 300.0f, 0.01f);
    EXPECT_EQ(pVisitor->m_nRegion, 0) << "R1, the box's only region";
    UnregisterLiveActor(pVisitor.get());
}

// A new store's scripts come from the base folder once it has its own, else from the shipped
// ones; the pattern names that folder's script files.
// The webcam through the client's start: the host's access flags of the space on screen switch
// video through the sound port onto the generated camera (a recording view stands in for the
// video pane), a snapshot is taken from a live frame, and clearing the bit stops it. With
// "IgnoreWebCam" video runs without a camera.
TEST_F(OwnerStart, TheSpacesVideoRightStartsTheCamera) {
    ::setenv("TESSARAND_TEST_CAMERA", "320x240@60", 1);
    RegPutString("Communication", "Video", "1");
    RegPutString("Communication", "VideoSnapFolder", (m_base.Path() / "snaps").string());
    VideoReadSettings();
    mediatest::CVideoViewFake view;
    CSpaceRecord* pSpace = spacestest::OpenTestSpace(
        m_base.Path(), platform::GuidFromText("{1A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}").value(),
        "hall");
    ASSERT_NE(pSpace, nullptr);
    pSpace->m_bOwnerPresent = true;

    pSpace->SetAccessFlags(0x1u | kSpaceRightVideo);
    EXPECT_TRUE(VideoRunning());
    EXPECT_FALSE(view.NoCamera());
    EXPECT_NE(view.CameraSession(), nullptr);
    EXPECT_NE(OwnVideoPicture(), nullptr);
    EXPECT_EQ(ChosenCaptureDevice(), "Test pattern");
    RequestSnapshot();
    for (int i = 0; i < 500 && !SnapshotSendState().bSending; ++i) {
        platform::MainQueue().RunPending();
        platform::SleepMs(10);
    }
    EXPECT_TRUE(SnapshotSendState().bSending);
    EXPECT_EQ(SnapshotSendState().nWidth, 320);

    pSpace->SetAccessFlags(0x1u);
    EXPECT_FALSE(VideoRunning());
    EXPECT_EQ(view.CameraSession(), nullptr);

    RegPutString("Communication", "IgnoreWebCam", "1");
    SoundPort()->VideoReloadSettings();
    pSpace->SetAccessFlags(0x1u | kSpaceRightVideo);
    EXPECT_TRUE(VideoRunning());
    EXPECT_TRUE(view.NoCamera());
    pSpace->SetAccessFlags(0x1u);
    platform::MainQueue().RunPending();
    ::unsetenv("TESSARAND_TEST_CAMERA");
}

TEST(ClientStart, TheScriptsOfTheBaseFolderWinOverTheShippedOnes) {
    testsupport::CTempFolder base("clientscripts");
    platform::SetBaseFolder(base.Path());
    const std::filesystem::path shipped = ClientScriptFolder();
    EXPECT_TRUE(std::filesystem::is_regular_file(shipped / "system.uni")) << shipped;
    std::filesystem::create_directory(base.Path() / "TROLM");
    EXPECT_EQ(ClientScriptFolder(), base.Path() / "TROLM");
    const CStartupOptions options = ClientStartupOptions();
    EXPECT_TRUE(options.m_bOpenStore);
    EXPECT_EQ(options.m_strPattern, (base.Path() / "TROLM" / "*.uni").string());
    platform::SetBaseFolder({});
}

}  // namespace
