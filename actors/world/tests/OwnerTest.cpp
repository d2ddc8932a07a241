// The owner module: the owner camera, the template information of the settings, the body
// announced to the peers frame by frame, and a description request during a body change.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <thread>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorDescRecord.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/Owner.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Assembles the value from single bytes, lowest first, so any offset works whatever its alignment:
// bytes 00 04 00 00 read as 1024. Nothing checks the range, so at + 3 must lie inside b.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// The camera is module state that the tests move about, so each test starts and stops the module
// around itself. The symbols come up before the module and go down after it.
class OwnerCamera : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SymbolsInit());
        OwnerModuleInit();
    }
    void TearDown() override {
        OwnerModuleExit();
        SymbolsExit();
    }
};

TEST_F(OwnerCamera, StartsAtEyeHeightLookingAlongZ) {
    const CEyeCamera& cam = EyeCamera();
    EXPECT_EQ(cam.m_vEye.y, 160.0f);
    EXPECT_EQ(cam.m_vLook.z, 6.0f);
    EXPECT_EQ(cam.m_vUp.y, 161.0f);
    EXPECT_EQ(GetOwnerCamHeading(), 0.0f);
    EXPECT_EQ(OwnerWalkResendMs(), 1000u);
    EXPECT_EQ(OwnerRegionIndex(), -1);
}

TEST_F(OwnerCamera, HeadingWrapsAndStraightSidewaysIsQuarterTurn) {
    CEyeCamera& cam = EyeCamera();
    struct Case {
        CVector look;
        double expect;
    };
    // The rows replace only the look point, so d = look - eye with the eye at (0, 160, 0). For
    // (-6, 160, -6), atan2(-6, -6) is -0.75π and adding 2π gives 1.25π. The first row stays at
    // -π/2: with d.z = 0 the result is not wrapped, so callers can meet a negative heading.
    for (auto [look, expect] : std::initializer_list<Case>{
             {{-6, 160, 0}, -kPi / 2},  // d.z = 0, d.x < 0
             {{6, 160, 0}, kPi / 2},
             {{-6, 160, -6}, 1.25 * kPi},  // atan2 below 0 wraps into [0, 2π)
             {{0, 160, -6}, kPi}}) {
        // Writing the point is enough: the heading is worked out from the camera's current points,
        // with no refresh in between.
        cam.m_vLook = look;
        EXPECT_NEAR(GetOwnerCamHeading(), expect, 1e-6) << look.x << " " << look.z;
    }
}

TEST_F(OwnerCamera, PitchTurnsLookAndUpAboutTheSideAxis) {
    CEyeCamera& cam = EyeCamera();
    // This is π/20, or 9 degrees. With the look point 6 away from the eye, one step takes it to
    // about y = 159.06 and z = 5.93.
    const double a = 0.15707963267948966;
    // Looking along +z with up +y the axis is (look - eye) x (up - look) = -x: kind 15 turns by
    // -a about it, which lowers the look point.
    PitchOwnerCam(15, 0);
    EXPECT_NEAR(cam.m_vLook.y - 160.0, -6 * std::sin(a), 1e-4);
    EXPECT_NEAR(cam.m_vLook.z, 6 * std::cos(a), 1e-4);
    EXPECT_NEAR(cam.m_vEye.y, 160.0, 1e-6) << "the eye stays";
    // The up point starts at (0, 161, 6), one above the look point and not above the eye. Its
    // distance from the eye is therefore sqrt(1 + 36), about 6.08, and a pure turn about the eye
    // must keep that.
    const double dUp = std::hypot(cam.m_vUp.y - 160.0, cam.m_vUp.z);
    EXPECT_NEAR(dUp, std::hypot(1.0, 6.0), 1e-4) << "the up point turns with it";
    // Kind 16 turns by the same angle the other way, so one step of each has to cancel out within
    // rounding.
    PitchOwnerCam(16, 0);
    EXPECT_NEAR(cam.m_vLook.y, 160.0, 1e-4);
    EXPECT_NEAR(cam.m_vLook.z, 6.0, 1e-4);
    EXPECT_NEAR(cam.m_vUp.y, 161.0, 1e-4);
    PitchOwnerCam(3, 0.5f);
    EXPECT_NEAR(cam.m_vLook.z, 6.0, 1e-4) << "another kind only refreshes";
}

TEST_F(OwnerCamera, CamAnglesFromEyeToLook) {
    float fElevation = 0;
    EXPECT_NEAR(GetCamAngles(fElevation), kPi, 1e-6);  // e = eye - look = (0, 0, -6)
    // A level view gives π/2 and not 0, so this angle is measured from the vertical. The tolerance
    // is wide because a table lookup is coarser than a computed arc cosine.
    EXPECT_NEAR(fElevation, kPi / 2, 0.02) << "level: the table's arc cosine of 0";
}

TEST(OwnerKeys, FindKeyIndexComparesTheLowHalf) {
    // The value 0x1234 stands at 1 and at 3 so that the test also fixes which duplicate wins: the
    // first.
    const uint16_t table[] = {7, 0x1234, 9, 0x1234};
    EXPECT_EQ(FindKeyIndex(table, 0x1234), 1);
    // Only the low 16 bits count: 0xABCD1234 becomes 0x1234 and matches, whatever the upper half
    // holds.
    EXPECT_EQ(FindKeyIndex(table, 0xABCD1234u), 1);
    EXPECT_EQ(FindKeyIndex(table, 8), -1);
    EXPECT_EQ(FindKeyIndex({}, 7), -1);
}

TEST(OwnerBox, DefaultTemplateTextIs109Characters) {
    // strlen leaves out the terminator, so a buffer that takes a copy of this text needs 110
    // bytes.
    EXPECT_EQ(std::strlen(kOwnerBoxTemplate), 109u);
}

// The size and the block are two separate settings that can disagree. The description takes the
// block only when the size is there, is not 0 and is covered by the stored bytes; otherwise its
// length stays 0.
TEST(OwnerSettings, TemplateInformationOnlyWithAFittingSizeAndBlock) {
    testsupport::CRegistryScope registry;
    std::vector<uint8_t> forty(40);
    // The bytes run from 1 to 40 with no zero and no repeat, so a block that is shifted or left
    // zeroed cannot pass the comparison below.
    for (size_t n = 0; n < forty.size(); ++n) forty[n] = uint8_t(n + 1);
    struct Case {
        const char* name;
        std::optional<uint32_t> size;
        size_t stored;
        uint32_t expect;
    };
    for (auto [name, size, stored, expect] :
         std::initializer_list<Case>{{"missing", std::nullopt, 40, 0},
                                     {"size 0", 0u, 40, 0},
                                     {"40 with 40 bytes", 40u, 40, 40},
                                     {"40 with 10 bytes", 40u, 10, 0}}) {
        SCOPED_TRACE(name);
        // Clears what the row before stored; without this an old size could stand in for one that
        // the row leaves out.
        RegDeleteSectionKey("", "Owner");
        if (size) RegPutDWord("Owner", "OwnerTplInfoSize", *size);
        RegPutBinary("Owner", "OwnerTplInfo", std::span<const uint8_t>(forty.data(), stored));
        CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
        OwnerLoadTemplateInfo(*desc);
        EXPECT_EQ(desc->BlobLength(), expect);
        if (expect) {
            EXPECT_EQ(desc->Blob(), forty);
        }
    }
    // The 10-byte block of the last row is still stored. The size is now text, and text is not
    // converted to a number, so the block is refused.
    RegPutString("Owner", "OwnerTplInfoSize", "4");  // not a 4-byte value
    CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
    OwnerLoadTemplateInfo(*desc);
    EXPECT_EQ(desc->BlobLength(), 0u);
}

// ---- the body announced ----

class OwnerAnnounceBodyTest : public ::testing::Test {
protected:
    basetest::CPortFake<basetest::CPeerPortFake> m_peer;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    // One buffer serves all messages, so what a message held is lost once the next one is built.
    std::vector<uint8_t> m_buf = std::vector<uint8_t>(kPeerSendBuffer);
    std::vector<std::vector<uint8_t>> m_sent;
    std::vector<int32_t> m_kinds;
    std::unique_ptr<CActor> m_pActor;
    void SetUp() override {
        ASSERT_TRUE(SymbolsInit());
        // Notes the kind when a message is asked for, not when it is sent. m_kinds can therefore
        // hold an entry that has no counterpart in m_sent.
        m_peer->m_fnCreateMGBuf = [this](int32_t nKind) {
            m_kinds.push_back(nKind);
            return m_buf.data();
        };
        // Copies the bytes at once, since m_buf is reused for the next message. Both ways of
        // sending share this lambda, so m_sent keeps the order of sending whichever way a message
        // takes.
        auto keep = [this](const uint8_t* p, size_t n) { m_sent.emplace_back(p, p + n); };
        m_peer->m_fnVisSockSendMsg = keep;
        m_spaces->m_fnSendToSpaceVisitors = keep;
        m_pActor = actorworldtest::PosedActor(3);
    }
    void TearDown() override {
        // The actor goes while the symbols are still up, the reverse of the order in SetUp.
        m_pActor.reset();
        SymbolsExit();
    }
    // Makes a file-based description with nBlock bytes of creation information, the block that is
    // announced in pieces. Byte n holds n * 7 modulo 256, so a test can work out the expected
    // value of any byte from its position.
    CActorDescRef FileDesc(size_t nBlock) {
        CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
        desc->Init("Home", "Ann", "MARK", "RED", nullptr);
        desc->m_dwFlags |= kActorDescFileBased;
        desc->m_creationInfo.resize(nBlock);
        for (size_t n = 0; n < nBlock; ++n) desc->m_creationInfo[n] = uint8_t(n * 7);
        return desc;
    }
};

TEST_F(OwnerAnnounceBodyTest, BlockOf1024GoesInTwoPiecesThenTheRecord) {
    m_peer->m_fnVisiting = [] { return true; };
    CActorDescRef desc = FileDesc(1024);
    OwnerAnnounceBody(*desc, *m_pActor, true);
    // Kind 48 opens the block, each 49 carries one piece, and 21 is the record, which comes last.
    ASSERT_EQ(m_kinds, (std::vector<int32_t>{48, 49, 49, 21}));
    ASSERT_EQ(m_sent.size(), 4u);
    // 14 bytes of head, then the length of the whole block at 14 and the number of pieces at 18,
    // which makes 22.
    EXPECT_EQ(m_sent[0].size(), 22u);
    EXPECT_EQ(U32(m_sent[0], 14), 1024u);
    EXPECT_EQ(U32(m_sent[0], 18), 2u);
    for (uint32_t n = 0; n < 2; ++n) {
        const std::vector<uint8_t>& piece = m_sent[1 + n];
        ASSERT_EQ(piece.size(), 22u + 512u);
        // A piece uses the same two places differently: its number, counted from 0, at 14 and its
        // own length at 18. The data follows from 22, so a full piece is 534 bytes long.
        EXPECT_EQ(U32(piece, 14), n);
        EXPECT_EQ(U32(piece, 18), 512u);
        EXPECT_TRUE(
            std::equal(piece.begin() + 22, piece.end(), desc->m_creationInfo.begin() + n * 512));
    }
    const std::vector<uint8_t>& chg = m_sent[3];
    const ActorDescRecord record(*desc);
    // In the record message the record starts at 14, the length of the blob stands at 402 and the
    // blob itself fills the rest from 406.
    const uint32_t nBlob = U32(chg, 402);
    ASSERT_EQ(chg.size(), 406u + nBlob);
    EXPECT_TRUE(std::equal(record.Bytes().begin(), record.Bytes().end(), chg.begin() + 14));
    EXPECT_EQ(std::vector<uint8_t>(chg.begin() + 406, chg.end()), desc->Blob());
}

TEST_F(OwnerAnnounceBodyTest, BlockOf1025EndsWithAOneBytePiece) {
    m_peer->m_fnVisiting = [] { return true; };
    CActorDescRef desc = FileDesc(1025);
    OwnerAnnounceBody(*desc, *m_pActor, true);
    ASSERT_EQ(m_sent.size(), 5u);
    // The count rounds up: 1025 = 2 * 512 + 1 gives three pieces. With the opening message and the
    // record that makes five messages, and m_sent[3] is the last piece, number 2.
    EXPECT_EQ(U32(m_sent[0], 18), 3u);
    EXPECT_EQ(U32(m_sent[3], 14), 2u);
    EXPECT_EQ(U32(m_sent[3], 18), 1u);
    EXPECT_EQ(m_sent[3].size(), 23u);
    // The last byte has position 1024 in the block, and 1024 * 7 = 7168 = 28 * 256, so its value
    // is 0.
    EXPECT_EQ(m_sent[3][22], uint8_t(1024 * 7));
}

TEST_F(OwnerAnnounceBodyTest, NoPiecesWithoutTheBeginningAndNothingAloneAtHome) {
    CActorDescRef desc = FileDesc(600);
    // The fake peer reports no visit until a test says otherwise, so this call stops before any
    // message is asked for.
    OwnerAnnounceBody(*desc, *m_pActor, true);
    EXPECT_TRUE(m_kinds.empty()) << "alone at home nothing is built";

    m_peer->m_fnVisiting = [] { return true; };
    // Refuses only the opening message. The kind is noted before the refusal, which is why 48
    // still shows up in the list although no piece follows it.
    m_peer->m_fnCreateMGBuf = [this](int32_t nKind) -> uint8_t* {
        m_kinds.push_back(nKind);
        return nKind == 48 ? nullptr : m_buf.data();
    };
    OwnerAnnounceBody(*desc, *m_pActor, true);
    EXPECT_EQ(m_kinds, (std::vector<int32_t>{48, 21})) << "the record still goes";

    m_kinds.clear();
    m_peer->m_fnCreateMGBuf = [this](int32_t nKind) {
        m_kinds.push_back(nKind);
        return m_buf.data();
    };
    // The description is still file-based with its 600 bytes; the last argument alone keeps the
    // block back.
    OwnerAnnounceBody(*desc, *m_pActor, false);
    EXPECT_EQ(m_kinds, (std::vector<int32_t>{21})) << "a body change sends no block";
}

// ---- a description asked for during a body change ----

class OwnerDescWait : public ::testing::Test {
protected:
    testsupport::CRegistryScope m_registry;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    void SetUp() override {
        ASSERT_TRUE(SymbolsInit());
        OwnerModuleInit();
        // The tests need a current description: one compares pointers with it, the others expect a
        // request to answer with it.
        ASSERT_NE(OwnerMakeActorDesc(false, false), nullptr);
    }
    void TearDown() override {
        // The clock and the changing flag belong to the module and would outlast the test. The
        // clock in particular may refer to a local variable of the test body, which is gone by
        // now.
        SetOwnerWaitClock(nullptr);
        SetOwnerChanging(false);
        OwnerModuleExit();
        SymbolsExit();
    }
};

TEST_F(OwnerDescWait, NoUserGivesTheDefaultBody) {
    CActorDesc* pDesc = OwnerDesc();
    EXPECT_STREQ(pDesc->m_szNickname, "Default");
    EXPECT_STREQ(pDesc->m_szHouse, "Default");
    // The same pointer shows that nothing was built anew, although both arguments are now true.
    EXPECT_EQ(OwnerMakeActorDesc(true, true), pDesc) << "an existing description is answered";
}

TEST_F(OwnerDescWait, RequestDuringAChangeWaitsForItsEnd) {
    // Has to be set before the thread starts, or the request could find no change running and
    // return at once.
    SetOwnerChanging(true);
    std::atomic<bool> bDone{false};
    CActorDescRef got;
    std::thread porter([&] {
        got = OwnerDescForPeer();
        bDone = true;
    });
    // Gives the request time to reach its wait. A thread that starts late cannot make the check
    // fail, because bDone is then still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_FALSE(bDone) << "still waiting";
    CActorDesc* pDesc = OwnerDesc();
    // Counted while the request is still waiting, so the one reference added later can only be the
    // one it returns.
    const int32_t nRefs = pDesc->RefCount();
    SetOwnerChanging(false);
    // got is a plain object written by the other thread; only after the join may it be read here.
    porter.join();
    EXPECT_EQ(got.get(), pDesc);
    EXPECT_EQ(pDesc->RefCount(), nRefs + 1) << "the request holds its own reference";
}

TEST_F(OwnerDescWait, AChangeThatNeverEndsIsWaitedForTenSeconds) {
    std::atomic<uint64_t> dwNow{0};
    // Each reading returns the old time and moves it on by 2500 ms, so the long wait passes after
    // a few readings. With a limit of 10000 ms, stopping at the reading of 10000 leaves 12500 and
    // stopping at 12500 leaves 15000; the bounds below admit both.
    SetOwnerWaitClock([&] { return dwNow.fetch_add(2500); });
    SetOwnerChanging(true);
    CActorDescRef got;
    std::thread porter([&] { got = OwnerDescForPeer(); });
    porter.join();
    // Running out of time is no failure for the caller: it gets the current description although
    // the change is still marked as running.
    EXPECT_EQ(got.get(), OwnerDesc());
    EXPECT_GT(dwNow.load(), uint64_t(kOwnerChangeWaitMs));
    EXPECT_LE(dwNow.load(), uint64_t(kOwnerChangeWaitMs) + 5000);
}

// ---- the description from the settings ----

class OwnerDescSettings : public ::testing::Test {
protected:
    testsupport::CRegistryScope m_registry;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    basetest::CPortFake<basetest::CActorsPortFake> m_actors;
    std::vector<std::string> m_asked;
    void SetUp() override {
        ASSERT_TRUE(SymbolsInit());
        OwnerModuleInit();
        // Reads m_strUser when it is called, so a test can still change the name after SetUp. The
        // answer of the choice dialog works the same way through m_choice, where an empty value
        // stands for cancel.
        m_spaces->m_fnUserName = [this] { return m_strUser; };
        m_actors->m_fnActorChoiceDlg =
            [this](const std::string& t,
                   const std::string& o) -> std::optional<std::pair<std::string, std::string>> {
            // Logs a question as template/outfit, so an empty outfit shows as "MARK/". An empty
            // list proves that no question was put.
            m_asked.push_back(t + "/" + o);
            return m_choice;
        };
    }
    void TearDown() override {
        OwnerModuleExit();
        SymbolsExit();
    }
    void Body(const char* pszFile, const char* pszTemplate, const char* pszOutfit) {
        RegPutString("Owner", "OwnerActorFile", pszFile);
        RegPutString("Owner", "OwnerTemplate", pszTemplate);
        RegPutString("Owner", "OwnerOutfit", pszOutfit);
        // A soul is always stored, so that a test can see whether it was emptied.
        RegPutString("Owner", "OwnerSoul", "Bold");
    }
    std::string m_strUser = "ann";
    std::optional<std::pair<std::string, std::string>> m_choice;
};

TEST_F(OwnerDescSettings, MissingActorFileFallsThroughToTheBody) {
    Body("C:\\nowhere\\gone.actor", "MARK", "RED");
    CActorDesc* pDesc = OwnerMakeActorDesc(true, false);
    ASSERT_NE(pDesc, nullptr);
    // A file that cannot be found is no error: the template and the outfit from the settings are
    // used, and the description is not marked as file-based.
    EXPECT_EQ(pDesc->m_dwFlags & kActorDescFileBased, 0u);
    EXPECT_STREQ(pDesc->m_szNickname, "ann");
    EXPECT_TRUE(m_asked.empty());
}

TEST_F(OwnerDescSettings, UnknownNicknameWithABodyIsBuiltWithoutAsking) {
    m_strUser = "???";
    Body("", "MARK", "RED");
    CActorDesc* pDesc = OwnerMakeActorDesc(true, false);
    ASSERT_NE(pDesc, nullptr);
    EXPECT_STREQ(pDesc->m_szNickname, "???");
    EXPECT_TRUE(m_asked.empty());
}

TEST_F(OwnerDescSettings, MissingOutfitAsksAndCancelGivesNone) {
    Body("", "MARK", "");
    // The first argument decides whether the user may be asked. With false, an incomplete body
    // ends in null, yet the call still changes the settings by emptying the soul.
    EXPECT_EQ(OwnerMakeActorDesc(false, false), nullptr) << "without asking nothing is made";
    EXPECT_EQ(RegGetString("Owner", "OwnerSoul"), "") << "the soul is emptied";
    EXPECT_TRUE(m_asked.empty());

    EXPECT_EQ(OwnerMakeActorDesc(true, false), nullptr);
    EXPECT_EQ(m_asked, (std::vector<std::string>{"MARK/"}));
    // A cancel leaves no half-made description behind, so the next call starts over and asks
    // again.
    EXPECT_EQ(OwnerDesc(), nullptr);

    m_choice = std::make_pair(std::string("MARK"), std::string("RED"));
    CActorDesc* pDesc = OwnerMakeActorDesc(true, false);
    ASSERT_NE(pDesc, nullptr);
    // The choice is written back to the settings together with the nickname, so the next start
    // finds a complete body.
    EXPECT_EQ(RegGetString("Owner", "OwnerTemplate"), "MARK");
    EXPECT_EQ(RegGetString("Owner", "OwnerOutfit"), "RED");
    EXPECT_EQ(RegGetString("Owner", "OwnerNickName"), "ann");
    EXPECT_STREQ(pDesc->m_szSoul, "") << "a chosen body has no soul";
}

TEST_F(OwnerDescSettings, ForcedChangeWarnsWithItsLinkAndKeepsTheSettings) {
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    RegPutString("Settings", "ForceChangeURL", "http://community.example/why");
    // Stored beforehand so that a forced body written to the settings would show up as "MARK"
    // below.
    RegPutString("Owner", "OwnerTemplate", "MINE");
    // The warning is given even though there is nothing to rebuild; the 0 concerns the rebuilding
    // only.
    EXPECT_EQ(OwnerForcedChange("MARK", "RED", nullptr), 0) << "no owner actor to rebuild";
    EXPECT_EQ(toolkit->m_rec.Calls(),
              (std::vector<std::string>{
                  "InfoDlg 1086 null null NoWarnForceChange http://community.example/why"}));
    EXPECT_EQ(RegGetString("Owner", "OwnerTemplate"), "MINE") << "a forced body is not stored";
}

TEST_F(OwnerDescSettings, SpaceFolderIsMadeAndEndsInABackslash) {
    // Having no folder set counts as success and leaves the path empty.
    EXPECT_EQ(BindSpaceFolder(), 1);
    EXPECT_EQ(SpaceFolderPath(), "");
    testsupport::CTempFolder folder;
    const std::string strSpace = (folder.Path() / "space").string();
    SetSpaceFolderAtom(Symbols.Add(strSpace.c_str()));
    // Setting the atom does not change the path by itself; the bind turns it into a path and
    // creates the folder, which the test has deliberately not made.
    EXPECT_EQ(BindSpaceFolder(), 1);
    EXPECT_EQ(SpaceFolderPath(), strSpace + "\\");
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "space"));
    SetSpaceFolderAtom(0);
    EXPECT_EQ(BindSpaceFolder(), 1);
    EXPECT_EQ(SpaceFolderPath(), "");
}

TEST(OwnerHost, HostNicknameOnlyWhileVisiting) {
    basetest::CPortFake<basetest::CPeerPortFake> peer;
    peer->m_fnHostNickName = [] { return std::optional<std::string>("Hugo"); };
    // The fake already has a name to give here, so the empty answer comes from not visiting and
    // not from a missing name.
    EXPECT_EQ(GetHostNickName(), std::nullopt);
    peer->m_fnVisiting = [] { return true; };
    EXPECT_EQ(GetHostNickName(), "Hugo");
}

}  // namespace
