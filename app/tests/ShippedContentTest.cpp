// The start's copy of the shipped content into a base folder of the test's own.
#include "app/ShippedContent.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/Path.h"
#include "rooms/testing/RoomFakes.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ShippedContent : public ::testing::Test {
protected:
    ShippedContent() {
        platform::SetBaseFolder(m_base.Path());
        m_data.Write("VELTO.ART/TSX/Hall.ROM", "hall");
        m_data.Write("VELTO.ART/STY/STANDARD.style", "style");
        m_data.Write("User/_Guest/Guest.txt", "guest");
        m_data.Write("TROLM/system.uni", "scripts");
        m_data.Write("res/en/strings.txt", "packs stay where they are");
    }
    ~ShippedContent() override { platform::SetBaseFolder({}); }

    roomstest::CTraceLogCapture m_trace;
    testsupport::CTempFolder m_base{"base"};
    testsupport::CTempFolder m_data{"data"};
};

// A first start gets the listed folders' files; a folder the data lacks ("HTML") is no fault.
TEST_F(ShippedContent, AFreshBaseGetsTheShippedFolders) {
    CopyShippedContent(m_data.Path());
    EXPECT_EQ(Text(m_base.Path() / "VELTO.ART/TSX/Hall.ROM"), "hall");
    EXPECT_EQ(Text(m_base.Path() / "VELTO.ART/STY/STANDARD.style"), "style");
    EXPECT_EQ(Text(m_base.Path() / "User/_Guest/Guest.txt"), "guest");
    EXPECT_EQ(Text(m_base.Path() / "TROLM/system.uni"), "scripts");
    EXPECT_FALSE(fs::exists(m_base.Path() / "res"));
    EXPECT_FALSE(fs::exists(m_base.Path() / "HTML"));
    EXPECT_EQ(m_trace.Text(), "");
}

// A user's changed file stays at every later start; a shipped item the user removed comes back.
TEST_F(ShippedContent, TheUsersFilesAreKept) {
    CopyShippedContent(m_data.Path());
    m_base.Write("VELTO.ART/TSX/Hall.ROM", "my hall");
    fs::remove(m_base.Path() / "VELTO.ART/STY/STANDARD.style");
    CopyShippedContent(m_data.Path());
    EXPECT_EQ(Text(m_base.Path() / "VELTO.ART/TSX/Hall.ROM"), "my hall");
    EXPECT_EQ(Text(m_base.Path() / "VELTO.ART/STY/STANDARD.style"), "style");
}

// The users' folder is seeded once: a guest renamed or removed later does not come back.
TEST_F(ShippedContent, TheUsersFolderIsOnlySeededIntoANewBase) {
    CopyShippedContent(m_data.Path());
    fs::rename(m_base.Path() / "User/_Guest", m_base.Path() / "User/_Ann");
    CopyShippedContent(m_data.Path());
    EXPECT_FALSE(fs::exists(m_base.Path() / "User/_Guest"));
    EXPECT_EQ(Text(m_base.Path() / "User/_Ann/Guest.txt"), "guest");
}

// The program's own shipped pages and the splash picture arrive from the real data folder, and
// a user's edited copy outlasts the next start.
TEST_F(ShippedContent, TheHelpAndTheSplashPictureAreCopiedOnce) {
    CopyShippedContent();
    for (const char* pszFile : {"HELP/HELP.HTM", "HTML/Ambrix.JPG", "HTML/about2.HTM"}) {
        SCOPED_TRACE(pszFile);
        const std::string strShipped = Text(ShippedDataFolder() / pszFile);
        EXPECT_FALSE(strShipped.empty());
        EXPECT_EQ(Text(m_base.Path() / pszFile), strShipped);
    }
    m_base.Write("HELP/HELP.HTM", "my notes");
    m_base.Write("HTML/Ambrix.JPG", "my picture");
    CopyShippedContent();
    EXPECT_EQ(Text(m_base.Path() / "HELP/HELP.HTM"), "my notes");
    EXPECT_EQ(Text(m_base.Path() / "HTML/Ambrix.JPG"), "my picture");
    EXPECT_EQ(m_trace.Text(), "");
}

TEST_F(ShippedContent, AMissingDataFolderIsATraceLine) {
    const fs::path gone = m_data.Path() / "gone";
    CopyShippedContent(gone);
    EXPECT_TRUE(m_trace.Has("F Shipped content: no folder " + gone.string() + "\n"))
        << m_trace.Text();
    EXPECT_FALSE(fs::exists(m_base.Path() / "VELTO.ART"));
}

// A file that cannot be placed is traced by name, and the others still arrive.
TEST_F(ShippedContent, AFileThatCannotBeCopiedIsTraced) {
    m_base.Write("VELTO.ART/TSX", "a file where the folder belongs");
    CopyShippedContent(m_data.Path());
    EXPECT_TRUE(m_trace.Has("F Shipped content: " + (m_base.Path() / "VELTO.ART/TSX").string()))
        << m_trace.Text();
    EXPECT_EQ(Text(m_base.Path() / "User/_Guest/Guest.txt"), "guest");
}

// A run from the build tree copies from the source tree, which ships the default rooms.
TEST_F(ShippedContent, TheBuildTreeRunCopiesFromTheSourceTree) {
    const fs::path data = ShippedDataFolder();
    EXPECT_EQ(data, fs::path(TESS_DATA_DIR));
    EXPECT_TRUE(fs::is_regular_file(data / "VELTO.ART/TSX/AmbEntry.ROM"));
}

}  // namespace
