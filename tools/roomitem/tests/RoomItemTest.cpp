// The room item maker on descriptions of the test's own: what it makes, and what its check
// refuses.
#include "tools/roomitem/RoomItem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A small room that parses, named Hall to match the file name Hall.RDE the tests give it. The text
// ends with a line break, so a test can append a further line to change the room.
constexpr const char* kHall =
    "ROOM 1, Hall\n"
    "VERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\nVERTEX D, 0, 0, 400\n"
    "VERTEX A2, 0, 250, 0\nVERTEX B2, 400, 250, 0\n"
    "MATERIAL Stone PALIDX 7\n"
    "WALKAREA A, B, C, D\n"
    "REGION R1, A, B, C, D SEES R1\n"
    "WALL B2, A2 PAINT Stone NOSMAP\n"
    "FLOOR A, B, C, D PAINT Stone NOSMAP\n"
    "CAMERA AT 200, 125, 380 TO 200, 125, 0 SEES R1\n";

// A file that cannot be opened gives an empty string, so a test that needs the file must check for
// that.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RoomItem : public ::testing::Test {
protected:
    // Both streams are emptied first, so m_out and m_err hold only what the latest run printed.
    int Run(std::vector<std::string> args) {
        m_out.str("");
        m_err.str("");
        return RunRoomItem(args, m_out, m_err);
    }
    std::string Descriptions() const { return m_descriptions.Path().string(); }
    std::string Items() const { return m_items.Path().string(); }

    // Descriptions and items have separate folders, so a test can require that the item folder
    // stays empty.
    testsupport::CTempFolder m_descriptions{"rde"};
    testsupport::CTempFolder m_items{"rom"};
    std::ostringstream m_out, m_err;
};

// The item is a room file of the described room, and the check takes what was made.
TEST_F(RoomItem, MadeItemsPassTheCheck) {
    m_descriptions.Write("Hall.RDE", kHall);
    ASSERT_EQ(Run({Descriptions(), Items()}), 0) << m_err.str();
    // Kept from before the check, to be compared with the file after it.
    const std::string strItem = Bytes(m_items.Path() / "Hall.ROM");
    ASSERT_FALSE(strItem.empty());
    EXPECT_NE(strItem.find("Hall"), std::string::npos);
    EXPECT_EQ(Run({"--check", Descriptions(), Items()}), 0) << m_err.str();
    EXPECT_EQ(Bytes(m_items.Path() / "Hall.ROM"), strItem) << "the check writes nothing";
}

// Each way an item can fall behind its description fails the check, naming the file.
TEST_F(RoomItem, TheCheckRefusesStaleMissingAndOrphanItems) {
    m_descriptions.Write("Hall.RDE", kHall);
    ASSERT_EQ(Run({Descriptions(), Items()}), 0) << m_err.str();
    struct Case {
        const char* pszWhat;
        std::function<void()> fnChange;
        const char* pszReport;
    };
    // The cases run in this order on the same folders, and each starts from what the one before
    // left: the changed description stays for the second case, and the item that case removes is
    // written again by the third.
    for (const Case& c : std::initializer_list<Case>{
             {"description changed",
              [&] { m_descriptions.Write("Hall.RDE", std::string(kHall) + "LIGHT 1, 2, 3\n"); },
              "Hall.ROM is not what its description makes now"},
             {"item missing", [&] { fs::remove(m_items.Path() / "Hall.ROM"); },
              "Hall.ROM is missing"},
             {"item without description",
              [&] {
                  fs::remove(m_descriptions.Path() / "Hall.RDE");
                  // The content does not matter, because an item without a description is reported
                  // without being read.
                  m_items.Write("Hall.ROM", "old");
              },
              "Hall.ROM has no description"}}) {
        SCOPED_TRACE(c.pszWhat);
        c.fnChange();
        // The code is 1, a failed room, and not 2, which would mean that the arguments were
        // refused.
        EXPECT_EQ(Run({"--check", Descriptions(), Items()}), 1);
        EXPECT_NE(m_err.str().find(c.pszReport), std::string::npos) << m_err.str();
    }
}

// A description that does not parse or names another room makes no item.
TEST_F(RoomItem, BadDescriptionsMakeNoItem) {
    // This one parses but names another room, while the next fails in the parser. Both reports are
    // expected from a single run, which shows that the first failure does not stop the second
    // file.
    m_descriptions.Write("Hall.RDE", "ROOM 1, Lobby\n");
    m_descriptions.Write("Yard.RDE", "ROOM 1, Yard\nbogus\n");
    EXPECT_EQ(Run({Descriptions(), Items()}), 1);
    EXPECT_NE(m_err.str().find("describes the room 'Lobby', not 'Hall'"), std::string::npos)
        << m_err.str();
    // This line comes from the parser's own message box, which the maker's report port writes to
    // the error stream as caption and text joined.
    EXPECT_NE(m_err.str().find("Syntax Error: bogus"), std::string::npos) << m_err.str();
    EXPECT_NE(m_err.str().find("Yard.RDE does not parse"), std::string::npos) << m_err.str();
    // Both descriptions fail before their item file would be opened, so not even an empty file
    // appears.
    EXPECT_TRUE(fs::is_empty(m_items.Path()));
}

// The first two calls fail on the number of arguments: none instead of two, and two instead of
// three after --check. The third has the right number but names a folder that does not exist, and
// the message checked last is from that call alone.
TEST_F(RoomItem, BadArgumentsAreTheUsage) {
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(Run({"--check", Descriptions()}), 2);
    EXPECT_EQ(Run({Descriptions(), (m_items.Path() / "none").string()}), 2);
    EXPECT_NE(m_err.str().find("must be folders"), std::string::npos);
}

}  // namespace
