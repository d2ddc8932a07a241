#include "ui/toolkit/dialogs/MessageText.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "platform/process/LastError.h"
#include "platform/files/ResourcePack.h"

namespace {

TEST(MessageText, PlacesTakeOnlyArgumentsThatFit) {
    struct Case {
        const char* pszFormat;
        std::vector<const char*> args;
        const char* pszExpect;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"Room %s is full", {"Hall"}, "Room Hall is full"},
             {"%s and %s", {"a", "b"}, "a and b"},
             {"%d%%", {"5"}, "5%"},
             {"%d items", {"-12"}, "-12 items"},
             // A translation with more places than arguments prints the rest as they stand.
             {"%s%s%s%n", {"x"}, "x%s%s%n"},
             // A number place refuses a text, and the text waits for a place that takes it.
             {"%d: %s", {"Hall"}, "%d: Hall"},
             {"%d", {"99999999999"}, "%d"},
             {"%5d %.2f %p %x", {"1"}, "%5d %.2f %p %x"},
             {"100%", {"a"}, "100%"},
             {"no places", {"a", "b"}, "no places"},
             {"%s", {}, "%s"}}) {
        SCOPED_TRACE(c.pszFormat);
        EXPECT_EQ(FormatMessageArgs(c.pszFormat, c.args, kMessageTextRoom), c.pszExpect);
    }
}

TEST(MessageText, LongTextIsCutWithAMarker) {
    std::string strLong(600, 'w');
    const char* args[] = {strLong.c_str()};
    std::string strText = FormatMessageArgs("%s", args, kMessageTextRoom);
    ASSERT_EQ(strText.size(), kMessageTextRoom - 1);
    EXPECT_EQ(strText.substr(kMessageTextRoom - 3), ">\n");
    EXPECT_EQ(strText.substr(0, kMessageTextRoom - 3), std::string(kMessageTextRoom - 3, 'w'));
    // 511 characters still fit whole.
    std::string strFits(kMessageTextRoom - 1, 'f');
    const char* fits[] = {strFits.c_str()};
    EXPECT_EQ(FormatMessageArgs("%s", fits, kMessageTextRoom), strFits);
}

class MessageTextPack : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::LoadResourcePack("en")); }
    void TearDown() override { platform::UnloadResourcePack(); }
};

TEST_F(MessageTextPack, ResourceStringIsTheFormat) {
    std::string str820 = platform::ResourceString(820).value();
    // Without a first argument the string itself, places and all.
    EXPECT_EQ(ComposeMessageText(820, nullptr, "ignored"), str820);
    EXPECT_EQ(ComposeMessageText(820, "notes", ".txt"),
              "There is already a file named notes.txt.\nPlease choose another name.");
    EXPECT_EQ(ComposeMessageText(572, "Me", nullptr), "Me already exists. Replace it?");
    EXPECT_EQ(ComposeMessageText(64999, "a", "b"), "");
    EXPECT_EQ(ComposeMessageText(-1, nullptr, nullptr), "");
}

TEST_F(MessageTextPack, FileProblemNamesFileAndSystemText) {
    uint32_t nCode = platform::SystemErrorFromErrno(ENOENT);
    std::string strSystem = platform::SystemErrorText(nCode);
    ASSERT_FALSE(strSystem.empty());
    EXPECT_EQ(FileProblemText("rooms\\Hall.ROM", nCode),
              "The file rooms\\Hall.ROM could not be used:\n" + strSystem);
    // A long name is not cut at the message room: the file text has the shared room.
    std::string strName(900, 'n');
    EXPECT_EQ(FileProblemText(strName, nCode).size(),
              std::string("The file  could not be used:\n").size() + 900 + strSystem.size());
}

}  // namespace
