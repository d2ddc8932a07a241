// The graphic-resources module without a display: the names an atom list gives a combo box,
// and the sprite manager on the real agency and sprite sets in a temporary base folder, its
// two small dialogs and the information dialog answered by a scripted runner.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "base/settings/Registry.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "spaces/Agency.h"
#include "spaces/SpacesInit.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"
#include "ui/windows/sprites/SpriteManager.h"

#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "base/program/AppHooks.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "script/compiler/AtomList.h"
#include "script/runtime/AtomTable.h"
#include "ui/windows/sprites/GraRes.h"

namespace spritemanagertest {

class GraRes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SymbolsInit());
        // The dictionary reports a stale atom with a box: record it and answer Ignore, as a
        // user may, so that the fallback text comes back.
        ShowInternal = 1;
        MainViewWindow = 1;
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                      [this](const std::string& strText, const std::string&, uint32_t) {
                          m_boxes.push_back(strText);
                          return IDIGNORE;
                      });
    }
    void TearDown() override {
        SymbolsExit();
        ShowInternal = 0;
        MainViewWindow = 0;
    }

    std::vector<std::string> m_boxes;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
};

TEST_F(GraRes, StartAndEndSucceed) {
    EXPECT_EQ(GraResInit(), 1);
    EXPECT_EQ(GraResExit(), 1);
}

TEST_F(GraRes, AtomNamesInListOrderWithTheFallbackBeyondTheCount) {
    const uint32_t nWalker = Symbols.Add("Walker");
    const uint32_t nChair = Symbols.Add("chair");
    const uint32_t nBeyond = Symbols.Count() + 7;
    AtomList list;
    list.Push(nChair);
    list.Push(nBeyond);
    list.Push(nWalker);
    list.Push(38);  // a keyword keeps its fixed atom
    EXPECT_EQ(AtomListNames(list),
              (std::vector<std::string>{"chair", std::to_string(nBeyond), "Walker", "CLASS"}));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Invalid atom #" + std::to_string(nBeyond));

    AtomList empty;
    EXPECT_TRUE(AtomListNames(empty).empty());
}

// ---- the sprite manager ----

using toolkittest::CDlgStep;

TEST(SpriteManagerPreview, TheFrameKeepsItsAspectAtTheRectanglesCorner) {
    struct Case {
        CPictureRect rc;
        int32_t nWidth, nHeight;
        CPictureRect expect;
    };
    for (const Case& c : {Case{{0, 0, 200, 100}, 64, 32, {0, 0, 200, 100}},
                          Case{{0, 0, 200, 100}, 32, 64, {0, 0, 50, 100}},
                          Case{{0, 0, 200, 100}, 100, 10, {0, 0, 200, 20}},
                          Case{{1, 1, 279, 199}, 10, 10, {1, 1, 199, 199}},
                          Case{{5, 7, 105, 57}, 2000, 1, {5, 7, 105, 7}}}) {
        SCOPED_TRACE(std::to_string(c.nWidth) + "x" + std::to_string(c.nHeight));
        const CPictureRect rc = SpritePreviewRect(c.rc, c.nWidth, c.nHeight);
        EXPECT_EQ(rc.nLeft, c.expect.nLeft);
        EXPECT_EQ(rc.nTop, c.expect.nTop);
        EXPECT_EQ(rc.nRight, c.expect.nRight);
        EXPECT_EQ(rc.nBottom, c.expect.nBottom);
    }
}

class SpriteManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        platform::SetBaseFolder(m_base.Path());
        RegPutString(kAgencySection, kAgencyValue, "AG\\");
        AgencyCreate();
        ASSERT_NE(TheAgency(), nullptr);
        SpacesInit();
    }
    void TearDown() override {
        SpacesExit();
        AgencyDelete();
        platform::SetBaseFolder({});
        platform::UnloadResourcePack();
    }
    // An 8-bit bitmap of w x h whose pixels count up from nFirst (rows padded).
    std::string Bitmap8(const std::string& strName, int32_t w, int32_t h, uint8_t nFirst) {
        DIBHandle hDIB = DIBCreate(w, h, 8);
        uint8_t* pBits = DIBBits(hDIB.Lock());
        const size_t nRow = size_t(DIBRowBytes(w, 8));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) pBits[size_t(y) * nRow + size_t(x)] = uint8_t(nFirst + x);
        const std::filesystem::path path = m_base.Path() / "pics" / strName;
        std::filesystem::create_directories(path.parent_path());
        EXPECT_NE(DIBSave(hDIB, path.string().c_str()), 0);
        return path.string();
    }
    // The import dialog's answers: the set's name, the frame and the transparent index.
    static std::vector<CDlgStep> ImportAs(const std::string& strName, int nSecond,
                                          const std::string& strTransparent) {
        return {CDlgStep::Type(kSprImpName, strName),
                CDlgStep::Type(kSprImpSecond, std::to_string(nSecond)),
                CDlgStep::Type(kSprImpTransparent, strTransparent), CDlgStep::Press(kIdOK)};
    }
    static SpriteFileChooser Choose(std::optional<std::string> path) {
        return [path](const std::string&) { return path; };
    }
    static CPictureRect Rect() { return {1, 1, 279, 199}; }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"spritemanager"};
    toolkittest::CScriptedRunnerScope m_runner;
    toolkittest::CProblemDlgFake m_problems;
};

TEST_F(SpriteManagerTest, ImportingIntoANewNameMakesFillsAndStoresTheSet) {
    const std::string strPic = Bitmap8("walk.bmp", 4, 2, 0);
    CSpriteManager manager(TheAgency());
    manager.Init();
    EXPECT_TRUE(manager.Names().empty());
    EXPECT_EQ(manager.Preview(Rect()).m_kind, CSpritePreview::EKind::Nothing);
    // The chooser's Cancel ends the action before the dialog.
    EXPECT_FALSE(manager.ImportBitmap(Choose(std::nullopt)));
    EXPECT_TRUE(m_runner->Runs().empty());

    m_runner->AddScript(ImportAs("Ghost", 0, "0"));
    ASSERT_TRUE(manager.ImportBitmap(Choose(strPic)));
    ASSERT_EQ(m_runner->Runs().size(), 1u);
    const toolkittest::CViewState shown = m_runner->Runs()[0].m_afterInit;
    EXPECT_EQ(shown.Control(kSprImpName).m_strText, "");  // nothing was selected
    EXPECT_EQ(shown.Control(kSprImpTransparent).m_strText, "0");
    EXPECT_FALSE(shown.Control(kSprImpAdapt).m_bChecked);
    EXPECT_EQ(manager.Names(), (std::vector<std::string>{"Ghost"}));
    EXPECT_EQ(manager.NameOnDisplay(), "Ghost");
    EXPECT_EQ(manager.m_strSelected, "Ghost");
    EXPECT_TRUE(TheAgency()->ItemExists("Ghost", kAgencySPR));
    EXPECT_EQ(RegGetString("Sprites", "AdaptPalette"), "OFF");
    EXPECT_EQ(RegGetString("Sprites", "LastTransparentIdx"), "0");
    EXPECT_EQ(RegGetString("Directories", "SpriteImport"), (m_base.Path() / "pics").string() + "/");

    // Read back by a new run of the dialog: index 0 kept, no transparent colour.
    CSpriteManager again(TheAgency());
    again.Init();
    again.Show("Ghost");
    ASSERT_NE(again.SetOnDisplay(), nullptr);
    CSpritePreview preview = again.Preview(Rect());
    ASSERT_EQ(preview.m_kind, CSpritePreview::EKind::Frame);
    EXPECT_EQ(preview.m_nWidth, 4);
    EXPECT_EQ(preview.m_pIndices[0], 0);
    EXPECT_EQ(preview.m_pIndices[1], 1);
    EXPECT_EQ(preview.m_rcDraw.nRight - preview.m_rcDraw.nLeft, 278);
    EXPECT_EQ(preview.m_rcDraw.nBottom - preview.m_rcDraw.nTop, 139);

    // A second frame into the set on display, index 1 transparent: the dialog starts from the
    // stored choices, the set grows and is stored again.
    m_runner->AddScript({CDlgStep::Tick(kSprImpMirror, false), CDlgStep::Type(kSprImpSecond, "1"),
                         CDlgStep::Type(kSprImpTransparent, "1"), CDlgStep::Press(kIdOK)});
    ASSERT_TRUE(again.ImportBitmap(Choose(strPic)));
    EXPECT_EQ(m_runner->Runs()[1].m_afterInit.Control(kSprImpName).m_strText, "Ghost");
    EXPECT_EQ(RegGetString("Sprites", "LastTransparentIdx"), "1");
    CSpriteManager third(TheAgency());
    EXPECT_EQ(third.m_nTransparent, 1) << "read when the dialog is made";
    TheAgency()->UncacheSprite(again.SetOnDisplay());
    third.Show("Ghost");
    ASSERT_NE(third.SetOnDisplay(), nullptr);
    EXPECT_EQ(third.SetOnDisplay()->PhaseCount(0), 2);
    third.m_nSecond = 1;
    preview = third.Preview(Rect());
    ASSERT_EQ(preview.m_kind, CSpritePreview::EKind::Frame);
    EXPECT_EQ(preview.m_pIndices[1], 0) << "the transparent index";
    EXPECT_NE(preview.m_pIndices[0], 0) << "index 0 is opaque black now";
    // Indices beyond the table wrap to some frame.
    third.m_nFirst = 7;
    third.m_nSecond = 5;
    EXPECT_EQ(third.Preview(Rect()).m_kind, CSpritePreview::EKind::Frame);
}

TEST_F(SpriteManagerTest, AFrameTooWideToDrawShowsTheMessage) {
    const std::string strPic = Bitmap8("wide.bmp", 2000, 1, 3);
    CSpriteManager manager(TheAgency());
    manager.Init();
    m_runner->AddScript(ImportAs("Wide", 0, "0"));
    ASSERT_TRUE(manager.ImportBitmap(Choose(strPic)));
    const CSpritePreview preview = manager.Preview(Rect());
    ASSERT_EQ(preview.m_kind, CSpritePreview::EKind::Message);
    EXPECT_EQ(preview.m_strMessage, platform::ResourceString(kStrSpriteNoFrame).value_or("?"));
    EXPECT_FALSE(preview.m_strMessage.empty());
    // A set that cannot be loaded leaves nothing on display.
    manager.Show("Missing");
    EXPECT_EQ(manager.SetOnDisplay(), nullptr);
    EXPECT_EQ(manager.Preview(Rect()).m_kind, CSpritePreview::EKind::Nothing);
}

TEST_F(SpriteManagerTest, DeleteAsksFirstAndDoesNothingWithoutASelection) {
    const std::string strPic = Bitmap8("walk.bmp", 4, 2, 0);
    CSpriteManager manager(TheAgency());
    manager.Init();
    EXPECT_FALSE(manager.DeleteSelected());
    EXPECT_TRUE(m_runner->Runs().empty()) << "no question without a name";
    m_runner->AddScript(ImportAs("Ghost", 0, "0"));
    ASSERT_TRUE(manager.ImportBitmap(Choose(strPic)));
    m_runner->AddScript({CDlgStep::Press(kIdCancel)});
    EXPECT_FALSE(manager.DeleteSelected());
    ASSERT_EQ(m_runner->Runs().size(), 2u);
    EXPECT_EQ(m_runner->Runs()[1].m_nTemplate, 219u);
    EXPECT_EQ(m_runner->Runs()[1].m_afterInit.Control(265).m_strText,
              "Delete the sprite set 'Ghost'?");
    EXPECT_TRUE(TheAgency()->ItemExists("Ghost", kAgencySPR));
    EXPECT_NE(manager.SetOnDisplay(), nullptr);
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    EXPECT_TRUE(manager.DeleteSelected());
    EXPECT_FALSE(TheAgency()->ItemExists("Ghost", kAgencySPR));
    EXPECT_EQ(manager.SetOnDisplay(), nullptr);
    EXPECT_EQ(manager.NameOnDisplay(), "");
    EXPECT_TRUE(manager.Names().empty());
}

TEST_F(SpriteManagerTest, AFolderOfBitmapsBecomesASetWithTheStoredColour) {
    const std::filesystem::path folder = m_base.Path() / "walkers";
    std::filesystem::create_directories(folder);
    for (const char* pszName : {"Runner!0!0.bmp", "Runner!0!1.bmp"}) {
        DIBHandle h24 = DIBCreate(3, 2, 24);
        ASSERT_NE(DIBSave(h24, (folder / pszName).string().c_str()), 0);
    }
    RegPutString("Settings", "TransRed", "300");
    RegPutString("Settings", "TransTolerance", "4");
    CSpriteManager manager(TheAgency());
    manager.Init();
    m_runner->AddScript({CDlgStep::Type(kSprPkgFolder, folder.string()),
                         CDlgStep::Type(kSprPkgName, "Runner"), CDlgStep::Press(kIdOK)});
    ASSERT_TRUE(manager.BuildFromFolder());
    const toolkittest::CViewState shown = m_runner->Runs()[0].m_afterInit;
    EXPECT_EQ(shown.Control(kSprPkgRed).m_strText, "44") << "a byte: the low 8 bits of 300";
    EXPECT_EQ(shown.Control(kSprPkgGreen).m_strText, "255");
    EXPECT_EQ(shown.Control(kSprPkgBlue).m_strText, "255");
    EXPECT_EQ(shown.Control(kSprPkgTolerance).m_strText, "4");
    EXPECT_EQ(RegGetString("Settings", "TransRed"), "44");
    EXPECT_EQ(RegGetString("Settings", "TransGreen"), "255");
    EXPECT_EQ(RegGetString("Directories", "SpritePackage"), folder.string());
    EXPECT_EQ(manager.Names(), (std::vector<std::string>{"Runner"}));
    EXPECT_EQ(manager.NameOnDisplay(), "Runner");
    EXPECT_EQ(manager.m_strSelected, "Runner");
    ASSERT_NE(manager.SetOnDisplay(), nullptr);
    EXPECT_EQ(manager.SetOnDisplay()->PhaseCount(0), 2);
    // Cancel changes nothing.
    RegPutString("Settings", "TransBlue", "7");
    m_runner->AddScript({CDlgStep::Close()});
    EXPECT_FALSE(manager.BuildFromFolder());
    EXPECT_EQ(RegGetString("Settings", "TransBlue"), "7");
}

TEST_F(SpriteManagerTest, TheDialogsRefuseNumbersOutOfTheirRanges) {
    m_runner->AddScript({CDlgStep::Type(kSprImpTransparent, "256"), CDlgStep::Press(kIdOK),
                         CDlgStep::Type(kSprImpTransparent, "12"), CDlgStep::Type(kSprImpFirst, "x"),
                         CDlgStep::Press(kIdOK), CDlgStep::Type(kSprImpFirst, "3"),
                         CDlgStep::Press(kIdOK)});
    CSpriteImportDlg import;
    ASSERT_EQ(import.DoModal(), kDlgOK);
    const toolkittest::CViewState end = m_runner->Runs()[0].m_atEnd;
    EXPECT_TRUE(end.HasNote("Invalid 102"));
    EXPECT_TRUE(end.HasNote("Invalid 1027"));
    EXPECT_EQ(import.m_nTransparent, 12);
    EXPECT_EQ(import.m_nFirst, 3);
    m_runner->AddScript({CDlgStep::Type(kSprPkgBlue, "-1"), CDlgStep::Press(kIdOK), CDlgStep::Close()});
    CSpritePackageDlg package;
    package.m_nBlue = 9;
    EXPECT_EQ(package.DoModal(), kDlgCancel);
    EXPECT_TRUE(m_runner->Runs()[1].m_atEnd.HasNote("Invalid 1030"));
    EXPECT_EQ(package.m_nBlue, 9);
}

}  // namespace spritemanagertest

