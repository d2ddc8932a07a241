// The entry fields' histories on the real user folder of a test base folder and the real script
// system (for F3's FUNCTION).
#include "app/frame/HistoryEdit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "app/StartValues.h"
#include "app/frame/FrameMessages.h"
#include "app/frame/FrameShellPort.h"
#include "base/program/AppHooks.h"
#include "base/testing/PortFake.h"
#include "base/testing/WindowsPortFake.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

namespace fs = std::filesystem;

class HistoryEditTest : public sysfunctest::CBaseFolderScriptTest {
protected:
    void SetUp() override {
        CBaseFolderScriptTest::SetUp();
        SetUserProfile(true, "ann");
    }
    void TearDown() override {
        SetUserProfile(false, "");
        CBaseFolderScriptTest::TearDown();
    }
    fs::path UserFile(const char* pszName) const {
        return m_folder.Path() / "User" / "ann" / pszName;
    }
    void WriteUserFile(const char* pszName, const std::string& strBytes) {
        fs::create_directories(UserFile(pszName).parent_path());
        std::ofstream(UserFile(pszName), std::ios::binary) << strBytes;
    }
    std::string ReadUserFile(const char* pszName) const {
        std::ifstream in(UserFile(pszName), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::vector<std::string> Lines(const CEditHistory& history) {
        return {history.Lines().begin(), history.Lines().end()};
    }
};

TEST(TrimTrailingChars, CutsTheRunOfSetCharactersAtTheEnd) {
    struct Case {
        const char* pszText;
        const char* pszSet;
        const char* pszExpect;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"abc \r\n", " \r\n", "abc"},
             {"abc \r\n", "", "abc \r\n"},
             {"abc \r\n", nullptr, "abc \r\n"},
             {" \r\n\r", " \r\n", ""},
             {"a b", " ", "a b"},
             {"x\xA0\xA0", "\xA0", "x"},  // a 1252 character above 127 is one character
             {"", "\n", ""},
         }) {
        SCOPED_TRACE(c.pszText);
        std::string text = c.pszText;
        EXPECT_EQ(TrimTrailingChars(text, c.pszSet), c.pszExpect);
        EXPECT_EQ(text, c.pszExpect);
    }
}

// The 21st line drops the oldest; the file then holds the 20 newest, each ending in CR CR LF,
// and loading it gives them back with the recall at the oldest.
TEST_F(HistoryEditTest, TwentyLinesAreKeptAndSavedWithCrCrLf) {
    CEditHistory history;
    history.SetHistoryFile(kTextEntryHistory);
    for (int i = 1; i <= 21; ++i) history.AddLine("line " + std::to_string(i));
    ASSERT_EQ(history.Lines().size(), 20u);
    EXPECT_EQ(history.Lines().front(), "line 2");
    EXPECT_EQ(history.Lines().back(), "line 21");

    ASSERT_EQ(history.SaveHistory(0), 1);
    std::string strExpect;
    for (int i = 2; i <= 21; ++i) strExpect += "line " + std::to_string(i) + "\r\r\n";
    EXPECT_EQ(ReadUserFile("TextEntry"), strExpect);
    EXPECT_EQ(history.Lines().size(), 20u);  // clear 0 keeps them

    CEditHistory loaded;
    loaded.SetHistoryFile(kTextEntryHistory);
    ASSERT_EQ(loaded.LoadHistory(), 1);
    EXPECT_EQ(Lines(loaded), Lines(history));
    EXPECT_EQ(loaded.RecallPosition(), 0u);

    ASSERT_EQ(history.SaveHistory(1), 1);
    EXPECT_TRUE(history.Lines().empty());
    EXPECT_FALSE(history.RecallPosition());
}

// Blank lines are skipped but count among the 20 reads; CRs and LFs at a line's end go.
TEST_F(HistoryEditTest, BlankLinesCountTowardsTheTwentyReads) {
    std::string strFile;
    for (int i = 1; i <= 25; ++i) strFile += (i % 5 == 0 ? std::string() : "t" + std::to_string(i)) + "\r\r\n";
    WriteUserFile("TextEntry", strFile);
    CEditHistory history;
    history.SetHistoryFile(kTextEntryHistory);
    ASSERT_EQ(history.LoadHistory(), 1);
    std::vector<std::string> expect;
    for (int i = 1; i <= 20; ++i)
        if (i % 5 != 0) expect.push_back("t" + std::to_string(i));
    EXPECT_EQ(Lines(history), expect);  // 16 lines from the first 20 reads

    // A last line without a line feed is read as well.
    WriteUserFile("TextEntry", "a\n\nb");
    ASSERT_EQ(history.LoadHistory(), 1);
    EXPECT_EQ(Lines(history), (std::vector<std::string>{"a", "b"}));
}

TEST_F(HistoryEditTest, LoadingFailsWithoutUserNameOrFileAndLeavesTheHistoryEmpty) {
    CEditHistory history;
    history.SetHistoryFile(kTextEntryHistory);
    history.AddLine("kept?");
    EXPECT_EQ(history.LoadHistory(), 0);  // no file yet
    EXPECT_TRUE(history.Lines().empty());

    WriteUserFile("TextEntry", "x\r\r\n");
    CEditHistory unnamed;
    unnamed.AddLine("y");
    EXPECT_EQ(unnamed.LoadHistory(), 0);
    EXPECT_TRUE(unnamed.Lines().empty());

    SetUserProfile(false, "");
    EXPECT_EQ(history.LoadHistory(), 0);
}

// Saving without a user writes nothing and keeps the history.
TEST_F(HistoryEditTest, SavingWithoutUserWritesNothingAndKeepsTheHistory) {
    SetUserProfile(false, "");
    CEditHistory history;
    history.SetHistoryFile(kTextEntryHistory);
    history.AddLine("hello");
    EXPECT_EQ(history.SaveHistory(1), 0);
    EXPECT_EQ(Lines(history), std::vector<std::string>{"hello"});
    EXPECT_FALSE(fs::exists(UserFile("TextEntry")));
    EXPECT_FALSE(fs::exists(m_folder.Path() / "TextEntry"));
}

// A file that cannot be made returns 0 at once: the history is not emptied either.
TEST_F(HistoryEditTest, AFileThatCannotBeMadeKeepsTheHistory) {
    fs::create_directories(UserFile("TextEntry"));  // a folder where the file should go
    CEditHistory history;
    history.SetHistoryFile(kTextEntryHistory);
    history.AddLine("hello");
    EXPECT_EQ(history.SaveHistory(1), 0);
    EXPECT_EQ(Lines(history), std::vector<std::string>{"hello"});
}

// Up after a sent line shows it, the next Up the one before; Down from the oldest wraps to the
// newest; Up and Down with an empty history do nothing.
TEST_F(HistoryEditTest, UpAndDownRecallAndWrap) {
    CEditHistory history;
    EXPECT_EQ(history.RecallOlder(), std::nullopt);
    EXPECT_EQ(history.RecallNewer(), std::nullopt);
    history.AddLine("one");
    history.AddLine("two");
    history.AddLine("three");
    EXPECT_EQ(history.RecallOlder(), "three");
    EXPECT_EQ(history.RecallOlder(), "two");
    EXPECT_EQ(history.RecallOlder(), "one");
    EXPECT_EQ(history.RecallOlder(), "three");
    history.AddLine("four");
    EXPECT_EQ(history.RecallNewer(), "two");  // from the oldest ("one") on to the next
    EXPECT_EQ(history.RecallNewer(), "three");
    EXPECT_EQ(history.RecallNewer(), "four");
    EXPECT_EQ(history.RecallNewer(), "one");  // the newest wraps to the oldest

    history.SetHistoryFile("Other");
    EXPECT_EQ(history.RecallOlder(), std::nullopt);
}

// F3: nothing without "__TextInsert"; a FUNCTION answering an INT gives the focus but no paste;
// only the BOOL TRUE pastes.
TEST_F(HistoryEditTest, F3PastesOnlyOnTheBooleanTrue) {
    BindEventAtoms();  // no store: no FUNCTION
    EXPECT_EQ(CallTextInsert(), ETextInsert::Nothing);

    Load("FUNCTION __TextInsert\nRETURN DictGlobalGet(#answer)\n"
         "FUNCTION Answer(v)\nRETURN DictGlobalPut(#answer, v)\n");
    BindEventAtoms();
    struct Case {
        CPoly answer;
        ETextInsert expect;
    };
    for (const Case& c : std::initializer_list<Case>{{CPoly::Int(1), ETextInsert::Focus},
                                                     {CPoly::Bool(0), ETextInsert::Focus},
                                                     {CPoly::Symbol(Symbols.Add("TRUE")),
                                                      ETextInsert::Focus},
                                                     {CPoly::Bool(1), ETextInsert::PasteAndFocus}}) {
        SCOPED_TRACE(c.answer.AsText());
        Call("Answer", {c.answer});
        EXPECT_EQ(CallTextInsert(), c.expect);
    }
}

// The address box: a line already in the list, in any case, loads once; the saved edit text
// comes back as the last item; an item of 600 characters is saved as 511.
TEST_F(HistoryEditTest, AddressHistoryKeepsOneOfEachAndCutsLongItems) {
    WriteUserFile("AddressEntry", "Home\r\r\nhome\r\r\nWork\r\r\nHOME\r\r\n");
    std::vector<std::string> items;
    ASSERT_EQ(LoadAddressHistory(kAddressEntryHistory, items), 1);
    EXPECT_EQ(items, (std::vector<std::string>{"Home", "Work"}));

    const std::string strLong(600, 'x');
    items.push_back("");
    items.push_back(strLong);
    ASSERT_EQ(SaveAddressHistory(kAddressEntryHistory, items, "typed"), 1);
    EXPECT_EQ(ReadUserFile("AddressEntry"),
              "Home\r\r\nWork\r\r\n" + strLong.substr(0, 511) + "\r\r\ntyped\r\r\n");
    std::vector<std::string> again;
    ASSERT_EQ(LoadAddressHistory(kAddressEntryHistory, again), 1);
    EXPECT_EQ(again, (std::vector<std::string>{"Home", "Work", strLong.substr(0, 511), "typed"}));

    // An edit text that is already an item comes back once.
    again.clear();
    ASSERT_EQ(SaveAddressHistory(kAddressEntryHistory, {"Home"}, "home"), 1);
    ASSERT_EQ(LoadAddressHistory(kAddressEntryHistory, again), 1);
    EXPECT_EQ(again, std::vector<std::string>{"Home"});

    EXPECT_EQ(LoadAddressHistory("", again), 0);
    SetUserProfile(false, "");
    EXPECT_EQ(SaveAddressHistory(kAddressEntryHistory, {"Gone"}, ""), 0);
    EXPECT_EQ(ReadUserFile("AddressEntry"), "Home\r\r\nhome\r\r\n");
    EXPECT_EQ(LoadAddressHistory(kAddressEntryHistory, again), 0);
}

// The user's activation and log-out reach the chat entry through the windows port and the
// address box that registered itself.
TEST_F(HistoryEditTest, TextHistoriesReachBothFields) {
    struct CField : IHistoryField {
        std::vector<std::string> calls;
        int LoadHistory() override {
            calls.push_back("load");
            return 1;
        }
        int SaveHistory(int nClear) override {
            calls.push_back("save " + std::to_string(nClear));
            return 1;
        }
    } field;
    basetest::CPortFake<basetest::CWindowsPortFake> windows;
    TextHistories(false);
    SetAddressEntryField(&field);
    TextHistories(false);
    TextHistories(true);
    SetAddressEntryField(nullptr);
    EXPECT_EQ(field.calls, (std::vector<std::string>{"load", "save 1"}));
    EXPECT_EQ(windows->m_rec.TakeCalls(),
              (std::vector<std::string>{"TextEntryHistory 0", "TextEntryHistory 0",
                                        "TextEntryHistory 1"}));
}

// The shell port's members for the user and the rooms window reach the windows port.
TEST_F(HistoryEditTest, TheShellPortForwardsToTheWindowsPort) {
    struct CStub : ILogFrame {
        bool IsOpen() override { return true; }
        void Activate() override {}
        void Close() override {}
        void AddLines(std::string_view, uint32_t, int32_t) override {}
    };
    auto pFrame = std::make_shared<CStub>();
    basetest::CPortFake<basetest::CWindowsPortFake> windows;
    windows.Set(&basetest::CWindowsPortFake::m_fnOpenLogFrame,
                [&](const std::string&, const std::string&) { return pFrame; });
    CFrameShellPort port(FrameMessages());
    EXPECT_EQ(port.OpenLogFrame("Hall", "SPID\\x\\WPOS"), pFrame);
    port.TextHistories(true);
    EXPECT_EQ(windows->m_rec.TakeCalls(),
              (std::vector<std::string>{"OpenLogFrame Hall SPID\\x\\WPOS", "TextEntryHistory 1"}));
}

}  // namespace
