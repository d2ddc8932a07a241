// The shut-down's own steps over the real settings layer: what it saves only after a complete
// start, the exit actions, the program states and the follow-up program.
#include "app/ExitApp.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/AppDrawing.h"
#include "app/StartActions.h"
#include "base/image/Dib.h"
#include "base/errors/AppException.h"
#include "base/settings/Registry.h"
#include "app/frame/MainFrame.h"
#include "platform/files/Path.h"
#include "scene/ResCache.h"
#include "platform/files/ResourcePack.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

class ExitAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegistryInit();
        platform::SetBaseFolder(m_base.Path());
        m_base.Write("res/en/strings.txt", "1033\tfollowup\n");
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        m_prevRun = SetActionTextRunner([this](std::string_view s) { m_runs.emplace_back(s); });
        m_prevStart = SetFollowUpStarter(
            [this](const std::filesystem::path& program, const std::vector<std::string>& args) {
                m_starts.push_back(program);
                EXPECT_TRUE(args.empty());
                return 0u;
            });
    }
    void TearDown() override {
        SetAppInitialised(false);
        ExitSystem = 0;
        ZombieMode = 0;
        SetActionTextRunner(std::move(m_prevRun));
        SetFollowUpStarter(std::move(m_prevStart));
        platform::UnloadResourcePack();
        platform::SetBaseFolder({});
        RegistryExit();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"base"};
    std::vector<std::string> m_runs;
    std::vector<std::filesystem::path> m_starts;
    ActionTextRunner m_prevRun;
    FollowUpStarter m_prevStart;
};

// A start that ended early writes neither the log window's state nor the owner's values; the
// exit actions run and both program states are set.
TEST_F(ExitAppTest, AnEarlyEndedStartSavesNothing) {
    RegPutString("Owner", "OwnerTplInfoTpl", "KEPT");
    EXPECT_TRUE(ExitApp());
    EXPECT_EQ(RegGetString("Settings", "LogWindowOpen", "unset"), "unset");
    EXPECT_EQ(RegGetString("Owner", "OwnerTplInfoTpl"), "KEPT");
    EXPECT_EQ(m_runs, std::vector<std::string>{"TrolmCleanup()"});
    EXPECT_EQ(ExitSystem.load(), 1u);
    EXPECT_EQ(ZombieMode.load(), 1u);
}

// After a complete start without an owner actor: the log window's state is written, the owner's
// values stay as they were.
TEST_F(ExitAppTest, NoOwnerLeavesTheOwnerValues) {
    RegPutString("Owner", "OwnerTplInfoTpl", "KEPT");
    RegPutProductString("Settings", kExitActionsKey, "Bye1();Bye2()");
    SetAppInitialised(true);
    EXPECT_TRUE(ExitApp());
    EXPECT_EQ(RegGetString("Settings", "LogWindowOpen", "unset"), "0");
    EXPECT_EQ(RegGetString("Owner", "OwnerTplInfoTpl"), "KEPT");
    uint32_t nSize = 7;
    EXPECT_FALSE(RegGetValue("Owner", "OwnerTplInfoSize", nSize));
    EXPECT_EQ(m_runs, (std::vector<std::string>{"Bye1()", "Bye2()"}));
}

// The follow-up program starts exactly once, from beside the running program's file, and the
// next exit finds "0".
TEST_F(ExitAppTest, TheFollowUpProgramStartsOnce) {
    RegPutString("Settings", "CalledByDKQF", "1");
    EXPECT_TRUE(ExitApp());
    ASSERT_EQ(m_starts.size(), 1u);
    EXPECT_EQ(m_starts[0], platform::ProgramFile().parent_path() / "followup");
    EXPECT_EQ(RegGetString("Settings", "CalledByDKQF"), "0");
    EXPECT_TRUE(ExitApp());
    EXPECT_EQ(m_starts.size(), 1u);
}

// A name that is more than a plain file name starts nothing; the setting still turns "0".
TEST_F(ExitAppTest, OnlyAPlainFileNameIsStarted) {
    const char* kRefused[] = {"", ".", "..", "../x", "a/b", "a\\b", "/bin/sh", "c:x"};
    for (const char* pszName : kRefused) EXPECT_FALSE(FollowUpProgramPath(pszName)) << pszName;
    EXPECT_EQ(FollowUpProgramPath("run me.sh"),
              platform::ProgramFile().parent_path() / "run me.sh");
    m_base.Write("res/en/strings.txt", "1033\t../../bin/sh -c x\n");
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    RegPutString("Settings", "CalledByDKQF", "1");
    RunFollowUpProgram();
    EXPECT_TRUE(m_starts.empty());
    EXPECT_EQ(RegGetString("Settings", "CalledByDKQF"), "0");
}

}  // namespace


namespace {

TEST_F(ExitAppTest, FontTextsReadTheRoomDialogKeyForBothFonts) {
    std::array<std::string, size_t(EAppFont::Count)> texts = AppFontTexts();
    EXPECT_EQ(texts[size_t(EAppFont::RoomDialog)], "Arial,*12");
    EXPECT_EQ(texts[size_t(EAppFont::RoomDialogBold)], "Arial,12,B");
    EXPECT_EQ(texts[size_t(EAppFont::Normal)], "Arial,*18,B");
    RegPutString("Fonts", "RoomDialogFont", "Courier New,20");
    texts = AppFontTexts();
    EXPECT_EQ(texts[size_t(EAppFont::RoomDialog)], "Courier New,20");
    EXPECT_EQ(texts[size_t(EAppFont::RoomDialogBold)], "Courier New,20");
    EXPECT_EQ(texts[size_t(EAppFont::Smaller)], "Arial,*10");
}

// Each cursor is a 32-pixel square PNG in both shipped packs, its hot spot inside it.
TEST(AppCursors, EachIsAPngOfBothPacks) {
    for (const char* pszLang : {"en", "de"}) {
        for (const CCursorResource& cursor : kAppCursors) {
            SCOPED_TRACE(std::string(pszLang) + " " + std::to_string(cursor.nId));
            std::filesystem::path file = std::filesystem::path(TESS_RESOURCE_DIR) / pszLang /
                                         "bin" / "CURSOR" / std::to_string(cursor.nId);
            std::ifstream in(file, std::ios::binary);
            std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_GE(data.size(), 24u);
            EXPECT_EQ(data.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
            EXPECT_EQ(data.substr(12, 4), "IHDR");
            auto be32 = [&data](size_t i) {
                return uint32_t(uint8_t(data[i])) << 24 | uint32_t(uint8_t(data[i + 1])) << 16 |
                       uint32_t(uint8_t(data[i + 2])) << 8 | uint32_t(uint8_t(data[i + 3]));
            };
            EXPECT_EQ(be32(16), 32u);
            EXPECT_EQ(be32(20), 32u);
            EXPECT_TRUE(cursor.nHotX >= 0 && cursor.nHotX < 32 && cursor.nHotY >= 0 &&
                        cursor.nHotY < 32);
        }
    }
}

TEST_F(ExitAppTest, TheSixteenBitHeaderIsFiveSixFive) {
    const std::array<uint8_t, kHeader565Size>& header = Header565();
    CDIBInfoHeader info = CDIBInfoHeader::Read(header.data());
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biBitCount, 16);
    EXPECT_EQ(info.biCompression, 3u);
    EXPECT_EQ(info.biSizeImage, 0u);
    EXPECT_EQ(info.biWidth, 0);
    const uint8_t masks[12] = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    EXPECT_EQ(std::memcmp(header.data() + 40, masks, 12), 0);
}

TEST_F(ExitAppTest, NewUserIsTheSettingOne) {
    EXPECT_FALSE(IsNewUser());
    RegPutString("Settings", "NewUser", "1");
    EXPECT_TRUE(IsNewUser());
    RegPutString("Settings", "NewUser", "10");
    EXPECT_FALSE(IsNewUser());
}

}  // namespace

// The frame's creation opens the resource cache in the base folder; the shut-down closes it.
TEST_F(ExitAppTest, TheResourceCacheOpensWithTheFrameAndClosesAtTheEnd) {
    FrameCreateSteps();
    EXPECT_TRUE(ResCacheIsOpen());
    EXPECT_TRUE(std::filesystem::exists(m_base.Path() / "Cache" / "REMCACHE.DAT"));
    EXPECT_TRUE(ExitApp());
    EXPECT_FALSE(ResCacheIsOpen());
}
