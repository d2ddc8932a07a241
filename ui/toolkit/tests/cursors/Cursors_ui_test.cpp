/*
 * Runs the cursor calls of the real windows port: numbered system cursors, named ones from a
 * resource pack, and the switch of the current cursor. Handles are kept for reuse, so equal
 * requests must give equal numbers, and 0 stands for no cursor. The test of named cursors builds
 * its own pack in a temporary folder, and the teardown releases the handles and takes pack and
 * base folder away again.
 */
#include "ui/toolkit/cursors/Cursors_ui.h"

#include <gtest/gtest.h>
#include <wx/cursor.h>
#include <wx/image.h>

#include <filesystem>
#include <memory>

#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/process/HandleTable.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/ToolkitWindowsPort_ui.h"
#include "ui/toolkit/cursors/StockCursors.h"

namespace {

class CursorsTest : public ::testing::Test {
protected:
    void TearDown() override {
        ReleaseCursorHandles();
        platform::UnloadResourcePack();
        platform::SetBaseFolder({});
    }
    CToolkitWindowsPort m_port;
};

TEST_F(CursorsTest, TheSameStockCursorIsAlwaysTheSameHandle) {
    const uint32_t hWait = m_port.LoadStockCursor(32514);
    EXPECT_NE(hWait, 0u);
    EXPECT_EQ(m_port.LoadStockCursor(32514), hWait);
    EXPECT_EQ(platform::HandleTable().ClassOf(hWait), kCursorHandleClass);
    // Numbers without a twin share the arrow.
    const uint32_t hArrow = m_port.LoadStockCursor(32512);
    EXPECT_EQ(m_port.LoadStockCursor(32641), hArrow);
    EXPECT_NE(hArrow, hWait);
}

TEST_F(CursorsTest, SetCurrentCursorAnswersThePreviousHandle) {
    const uint32_t hWait = m_port.LoadStockCursor(32514);
    const uint32_t hCross = m_port.LoadStockCursor(32515);
    EXPECT_EQ(m_port.SetCurrentCursor(hWait), 0u);
    EXPECT_EQ(m_port.SetCurrentCursor(hCross), hWait);
    // A number that is no cursor puts the default back.
    EXPECT_EQ(m_port.SetCurrentCursor(12345), hCross);
    // The answer 0 shows that the call before left no cursor set.
    EXPECT_EQ(m_port.SetCurrentCursor(hWait), 0u);
}

TEST_F(CursorsTest, ANamedCursorComesFromThePackOrIsZero) {
    testsupport::CTempFolder base("cursors");
    const std::filesystem::path pack = base.Path() / "res" / "en";
    std::filesystem::create_directories(pack / "bin" / "CURSOR");
    std::filesystem::copy_file(platform::ResourceFolder("en") / "strings.txt",
                               pack / "strings.txt");
    // Without the PNG handler SaveFile below would fail. The type is passed there because the name
    // HAND has no extension to tell it.
    wxInitAllImageHandlers();
    wxImage picture(16, 16);
    picture.SetRGB(wxRect(0, 0, 16, 16), 200, 0, 0);
    ASSERT_TRUE(picture.SaveFile((pack / "bin" / "CURSOR" / "HAND").string(), wxBITMAP_TYPE_PNG));
    // A folder in place of a file: the name exists in the pack but holds no picture to load.
    std::filesystem::create_directories(pack / "bin" / "CURSOR" / "BROKEN");
    platform::SetBaseFolder(base.Path());
    ASSERT_TRUE(platform::LoadResourcePack("en"));

    const uint32_t hHand = m_port.LoadNamedCursor("HAND");
    EXPECT_NE(hHand, 0u);
    EXPECT_EQ(m_port.LoadNamedCursor("HAND"), hHand);
    EXPECT_EQ(m_port.LoadNamedCursor("NOSUCH"), 0u);
    EXPECT_EQ(m_port.LoadNamedCursor("BROKEN"), 0u);
    EXPECT_EQ(m_port.LoadNamedCursor("../strings.txt"), 0u);
}

}  // namespace
