// The rows other programs reach, on the client's real start-up: signed command texts made with a
// key pair of the test (its public blob as the base folder's resource 489), the remote-control
// checks, new-space description files and arrived-package markers.
#include "app/frame/OtherPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "actors/world/Actor.h"
#include "app/ClientStart.h"
#include "app/frame/FrameOwner.h"
#include "app/frame/MainFrame.h"
#include "app/frame/tests/IdleFrameWindow.h"
#include "app/tests/FirstStartFixture.h"
#include "base/ports/Port.h"
#include "base/ports/WindowsPort.h"
#include "base/testing/WindowsPortFake.h"
#include "base/text/TextEncoders.h"
#include "base/text/TextTools.h"
#include "net/OwnAddress.h"
#include "net/download/PackageCheck.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/testing/BareCrypto.h"
#include "rooms/testing/RoomFakes.h"
#include "script/compiler/Akasha.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/core/ScriptSystem.h"
#include "spaces/User.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::CTestRsaKey;

// A file that cannot be opened gives an empty string, the same as an empty file, so callers first
// check that the file exists. Binary mode keeps the line ends as they were written.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every test gets a whole client start of its own in a fresh base folder, while the two key pairs
// are shared by the suite. Requests go through the frame's message table just as another program's
// would, and the tests judge them by answer, client state, files and trace.
class OtherPrograms : public apptest::CFirstStartTest {
protected:
    // Runs once per suite, so the derived script suite makes its own pair after the first suite's
    // has been deleted. Tests must not change the keys, since later tests sign with them too.
    static void SetUpTestSuite() {
        s_pKey = new CTestRsaKey(512);
        s_pOther = new CTestRsaKey(512);
    }
    static void TearDownTestSuite() {
        delete s_pKey;
        delete s_pOther;
    }
    // The client's own start options (its script store) on a first start; a test of its own
    // scripts starts without them.
    virtual bool UsesClientScripts() const { return true; }
    // The order counts: home and base folder first, then the start, then the pack with the test's
    // key, and the trace capture last. A key written after the pack is loaded would not be the one
    // that signatures are checked against.
    void SetUp() override {
        setenv("TESSARAND_HOME", m_base.Path().c_str(), 1);
        // The client's options look at the base folder before the start sets it.
        platform::SetBaseFolder(m_base.Path());
        // The exchange sets the value to 0 and hands back the old one, which stays in m_nShow.
        m_nShow = ShowInternal.exchange(0);
        // SetUp runs on the finished object, so the override in a derived fixture is reached here;
        // the same call from a constructor would not get there.
        CStartupOptions options = UsesClientScripts() ? ClientStartupOptions() : CStartupOptions();
        options.m_bCopyShippedContent = true;
        std::string strError;
        ASSERT_TRUE(AppInit(options, strError)) << strError;
        // The shipped pack with the test's public key in place of the shipped one.
        const fs::path pack = m_base.Path() / "res/en";
        // This check has to come before the key's folder is made below: creating res/en/bin/ANA
        // also creates res/en, the copy would then be skipped, and the pack would hold nothing but
        // the key.
        if (!fs::is_directory(pack)) {
            const fs::path shipped = platform::ResourceFolder("en");
            fs::create_directories(pack);
            fs::copy(shipped, pack, fs::copy_options::recursive);
        }
        const std::vector<uint8_t> blob = s_pKey->PublicBlob();
        fs::create_directories(m_base.Path() / "res/en/bin/ANA");
        // The stream is a temporary and closes at the end of the statement, so the whole blob is
        // on disk before the pack is loaded.
        std::ofstream(m_base.Path() / "res/en/bin/ANA/489", std::ios::binary)
            .write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        // Capturing begins only after the start, so start-up lines are not in the text. The test
        // that expects an entirely empty trace depends on this.
        m_pTrace = std::make_unique<roomstest::CTraceLogCapture>();
    }
    // The online state outlives the test object, so it is cleared here; the tests begin by
    // assuming an offline client. The base folder is let go last, after the base fixture has
    // finished its own cleanup.
    void TearDown() override {
        m_pTrace.reset();
        SetClientOnline(false);
        apptest::CFirstStartTest::TearDown();
        platform::SetBaseFolder({});
    }
    // The 6-bit text of a signature over the text and its NUL, as the community side signs.
    static std::string Sign(const std::string& strText, const CTestRsaKey* pKey = nullptr) {
        const auto* p = reinterpret_cast<const uint8_t*>(strText.c_str());
        // The signed length is one more than the text's size, which takes in the NUL that c_str()
        // guarantees. Signing the characters alone would give a different digest and the client
        // would refuse the request. Without a key argument the suite's own key signs.
        std::vector<uint8_t> sig = (pKey ? pKey : s_pKey)->SignMd5({p, strText.size() + 1});
        // The text form carries the signature bytes last to first, so they are turned round before
        // they are encoded.
        std::reverse(sig.begin(), sig.end());
        // The buffer has one character more than the encoded length, for the terminator; it is
        // dropped again below, so the result holds only the signature's characters and can be
        // followed directly by the line feed.
        std::string strOut(Encoded6BitLength(sig.size()) + 1, '\0');
        Encode6Bit(sig.data(), sig.size(), strOut.data(), strOut.size());
        strOut.pop_back();
        return strOut;
    }
    // Waits for the handler's answer and returns its number. A given pAnswer is overwritten even
    // when the request is refused, which is why tests preset it to "unchanged" and then expect an
    // empty string.
    static int64_t Send(EFrameMsg nMessage, const std::string& strText,
                        std::string* pAnswer = nullptr) {
        CFrameCall call;
        call.nMessage = uint32_t(nMessage);
        call.strText = strText;
        CFrameAnswer answer = FrameMessages().Send(std::move(call));
        if (pAnswer) *pAnswer = answer.strText;
        return answer.nResult;
    }
    // The request is the signature, one line feed and the text. The signature covers only what
    // follows the line feed.
    static int64_t SendSigned(const std::string& strText) {
        return Send(EFrameMsg::OSO, Sign(strText) + "\n" + strText);
    }

    // The script store of the text, opened as the script system's.
    void LoadScripts(const std::string& strText) {
        // The source text is written out, compiled into a store file and then opened as the script
        // system's store. A failed ASSERT in here leaves only this helper, not the test that
        // called it.
        const fs::path file = m_base.Path() / "roco.uni";
        std::ofstream(file) << strText;
        const fs::path store = m_base.Path() / "ROCO.AKA";
        {
            // The inner block closes and destroys the creator before the script system opens the
            // same file.
            CAkasha creator;
            ASSERT_GT(creator.CreateNew(store, file), 0u);
            creator.Close();
        }
        std::string strError;
        ASSERT_TRUE(ScriptSystemOpenStore(store, "", strError)) << strError;
    }

    // Its public half is put into the pack, so texts signed with it verify.
    static CTestRsaKey* s_pKey;
    // Its public half is never put into the pack: its signatures are well formed but come from the
    // wrong key.
    static CTestRsaKey* s_pOther;
    std::unique_ptr<roomstest::CTraceLogCapture> m_pTrace;
};
CTestRsaKey* OtherPrograms::s_pKey = nullptr;
CTestRsaKey* OtherPrograms::s_pOther = nullptr;

// The number before the first "|" chooses the command: 1 logs in, and the tests below also send 0
// to log off, 2 for the downloader, 3 to end the program and 6 to rename. "TK-secret" appears
// nowhere else, so finding it in the trace would mean that the log-in text had leaked.
constexpr char kLogIn[] = "1|10.0.0.1|Nick|Nest|49|10.0.0.2|TK-secret|64|sig=1";

TEST_F(OtherPrograms, AVerifiedLogInSetsTheClientOnlineAndIsNeverTraced) {
    ASSERT_NE(FrameCreateOwner(), nullptr) << m_pTrace->Text();
    EXPECT_EQ(SendSigned(kLogIn), 1);
    EXPECT_TRUE(ClientOnline());
    EXPECT_EQ(m_pTrace->Text().find("TK-secret"), std::string::npos);

    // The verified log-off notice clears the state again and, with a log view, says so there.
    auto pWindows = std::make_shared<basetest::CWindowsPortFake>();
    pWindows->m_fnLogViewWindow = [] { return true; };
    CScopedPort<IWindowsPort> guard{InstallWindowsPort, pWindows};
    EXPECT_EQ(SendSigned("0|maintenance"), 0);
    // A text that does not verify also answers 0, so the answer alone proves nothing. The cleared
    // state and the two log lines show that the notice was carried out.
    EXPECT_FALSE(ClientOnline());
    std::vector<std::string> lines;
    // The fake records other window calls too; only the log lines are kept, in their order, for
    // the comparison.
    for (const std::string& strCall : pWindows->m_rec.TakeCalls())
        if (strCall.starts_with("LogViewAddLines")) lines.push_back(strCall);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "LogViewAddLines " + *LoadResourceString(kLogOffNoticeString) + " 0 0 0",
                         "LogViewAddLines Reason: maintenance 0 0 0"}));
}

TEST_F(OtherPrograms, TextsThatDoNotVerifyDoNothingAndLeaveNoTrace) {
    const std::string strText = "1|10.0.0.1|Nick|Nest|49|10.0.0.2|TK|64|sig=1";
    std::string strFlipped = strText;
    strFlipped[5] ^= 1;
    struct Case {
        const char* pszWhat;
        std::string strRequest;
    };
    // The first three requests have the right form and fail on the signature itself; the other
    // three break the form, by an empty signature, a missing separator or an overlong first line.
    // A refusal must not depend on which of these goes wrong.
    for (const Case& c : std::initializer_list<Case>{
             {"one flipped byte", Sign(strText) + "\n" + strFlipped},
             {"another text's signature", Sign("5|") + "\n" + strText},
             {"another key's signature", Sign(strText, s_pOther) + "\n" + strText},
             {"no signature", "\n" + strText},
             {"no line feed", strText},
             {"a 64001-character signature", std::string(64001, 'A') + "\n" + strText}}) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(Send(EFrameMsg::OSO, c.strRequest), 0);
        EXPECT_FALSE(ClientOnline());
    }
    // Checked once after all the cases, so not one of them may have written a line, not even about
    // the refusal.
    EXPECT_EQ(m_pTrace->Text(), "");
}

TEST_F(OtherPrograms, TheDownloaderStartsOnlyWhileOnlineWithAnArgumentVector) {
    // A stand-in downloader beside the test's executable writes its arguments.
    const fs::path out = m_base.Path() / "downloader.args";
    const std::string strName = "tess-dl-stand-in-" + std::to_string(std::random_device{}());
    const fs::path program = platform::ProgramFile().parent_path() / strName;
    // The arguments go to a ".part" file that is renamed when complete. Since waitForOut looks
    // only for the final name, a half-written list is never read.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << out.string()
                           << ".part'\nmv '" << out.string() << ".part' '" << out.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    RegPutProductString("Settings", "Downloader", strName);
    // Polls up to 200 times with 25 ms between, so about 5 seconds. A check that nothing started
    // uses up the whole time, because only its end shows that no file came.
    auto waitForOut = [&] {
        for (int i = 0; i < 200 && !fs::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return fs::exists(out);
    };

    EXPECT_EQ(SendSigned("2|a \"b c\";rm"), 0);
    EXPECT_FALSE(waitForOut()) << "the downloader started while offline";

    // The same text is sent again below, so the online state is the only difference between the
    // refused and the accepted request.
    SetClientOnline(true);
    EXPECT_EQ(SendSigned("2|a \"b c\";rm"), 0);
    ASSERT_TRUE(waitForOut());
    // The quotes group and then vanish, and ";" is an ordinary character, as no shell reads the
    // text: a "b c";rm arrives as the two arguments "a" and "b c;rm".
    EXPECT_EQ(ReadAll(out), "a\nb c;rm\n");

    // A setting that names another folder starts nothing.
    fs::remove(out);
    RegPutProductString("Settings", "Downloader", "../" + strName);
    // Its answer is the printable text of no result.
    const int64_t nNil = int64_t(std::string(CPoly().AsText()).size());
    EXPECT_EQ(Send(EFrameMsg::RoCoShared, "99999(x y)"), nNil);
    EXPECT_FALSE(waitForOut());
    // The remote-control form hands the text between the parentheses.
    RegPutProductString("Settings", "Downloader", strName);
    EXPECT_EQ(Send(EFrameMsg::RoCoShared, "99999(x y) z"), nNil);
    ASSERT_TRUE(waitForOut());
    // Only "x y" between the parentheses is passed on, split at the blank; the " z" behind them is
    // dropped.
    EXPECT_EQ(ReadAll(out), "x\ny\n");
    fs::remove(program);
}

TEST_F(OtherPrograms, RenameAndEndOfTheProgram) {
    ActivateGuest();
    // A copy, taken before the rename, because the old folder name is still needed afterwards.
    const std::string strOld = ActiveUser().m_strKeyName;
    EXPECT_EQ(SendSigned("6|new|x"), 0);
    // The user's folder moved to the name before the "|".
    EXPECT_FALSE(fs::exists(m_base.Path() / "User" / strOld));
    // The new folder name is the given name with "_" in front: "new" becomes User/_new. The "x"
    // after the second "|" plays no part in it.
    EXPECT_TRUE(fs::exists(m_base.Path() / "User/_new")) << m_pTrace->Text();

    // Counts the requests to end instead of closing anything, so the test can go on after the
    // command.
    struct CWindow : CIdleFrameWindow {
        int nEnded = 0;
        void EndWithoutQuestion() override { ++nEnded; }
    } window;
    CMainFrame frame(window);
    // Command 4 is sent before command 3 while the count is still 0, so the single end counted
    // below can only come from command 3.
    EXPECT_EQ(SendSigned("4|"), 0);
    EXPECT_EQ(window.nEnded, 0);
    EXPECT_EQ(SendSigned("3|"), 0);
    EXPECT_EQ(window.nEnded, 1);

    EXPECT_EQ(SendSigned("5|"), 0);
    EXPECT_FALSE(ActiveUser().m_bProfile);
}

TEST(RemoteCallText, OnlyAFunctionWithLiteralsPasses) {
    struct Case {
        const char* pszShared;
        const char* pszCall;  // null: refused
    };
    // An accepted text gets "__Roco" in front, loses blanks and line ends behind it, and gains
    // "()" when it has no argument list. Signs and parentheses count only outside quotes: "a+(b"
    // in quotes passes, while a+b or Y() as an argument is refused. So are a leading blank, a
    // second argument list and an unclosed quote.
    for (const Case& c : std::initializer_list<Case>{{"Ping", "__RocoPing()"},
                                                     {"Ping\r\n", "__RocoPing()"},
                                                     {"Ping(1, \"a(b\")", "__RocoPing(1, \"a(b\")"},
                                                     {"Ping(-2.5,\"\")\n", "__RocoPing(-2.5,\"\")"},
                                                     {"Ping(1, \"a+(b\") \n", "__RocoPing(1, \"a+(b\")"},
                                                     {"X(1)(2)", nullptr},
                                                     {"X(Y())", nullptr},
                                                     {"X(a+b)", nullptr},
                                                     {"X(1);Y()", nullptr},
                                                     {"X(1", nullptr},
                                                     {"X(\"open)", nullptr},
                                                     {" X()", nullptr},
                                                     {"X.Y()", nullptr}}) {
        SCOPED_TRACE(c.pszShared);
        std::optional<std::string> call = RemoteCallText(c.pszShared);
        if (c.pszCall) {
            ASSERT_TRUE(call);
            EXPECT_EQ(*call, c.pszCall);
        } else {
            EXPECT_FALSE(call) << *call;
        }
    }
    // An empty string and no value mean different things: "99999" alone is the downloader form
    // without arguments, while another name or a second pair of parentheses is not that form at
    // all.
    EXPECT_EQ(RemoteDownloaderArgs("99999(a b)"), "a b");
    EXPECT_EQ(RemoteDownloaderArgs("99999"), "");
    EXPECT_EQ(RemoteDownloaderArgs("99999(a)(b)"), std::nullopt);
    EXPECT_EQ(RemoteDownloaderArgs("Ping(a b)"), std::nullopt);
}

class OtherProgramsScripts : public OtherPrograms {
protected:
    // Starts without the client's script store, so that LoadScripts can open the test's own.
    bool UsesClientScripts() const override { return false; }
};

// Only the "__Roco" FUNCTIONs run, and their printable result comes back.
TEST_F(OtherProgramsScripts, RemoteControlRunsRocoFunctionsAndAnswersTheirText) {
    // __RocoEcho returns its second parameter, which shows that arguments arrive in order. Other
    // lacks the prefix, so a remote text could reach it only as a nested call, and that is refused
    // below.
    LoadScripts(
        "FUNCTION __RocoPing\nRETURN \"pong\"\n"
        "FUNCTION __RocoEcho(a, b)\nRETURN b\n"
        "FUNCTION Other\nRETURN \"other\"\n");
    std::string strAnswer;
    // The number answered is the length of the result's text: 4 for "pong", and 3 for "a(b"
    // further down.
    EXPECT_EQ(Send(EFrameMsg::RoCoShared, "Ping\r\n", &strAnswer), 4);
    EXPECT_EQ(strAnswer, "pong");
    EXPECT_EQ(Send(EFrameMsg::RoCoShared, "Echo(1, \"a(b\")", &strAnswer), 3);
    EXPECT_EQ(strAnswer, "a(b");
    for (const char* pszRefused : {"Echo(1)(2)", "Echo(Other(), 1)", "Echo(1+1, 2)"}) {
        SCOPED_TRACE(pszRefused);
        // Set anew in each round, so the empty string below must come from this refusal and not
        // from the one before.
        strAnswer = "unchanged";
        EXPECT_EQ(Send(EFrameMsg::RoCoShared, pszRefused, &strAnswer), 0);
        EXPECT_EQ(strAnswer, "");
    }

    // The room contact runs its script while online with the own address.
    SetClientOnline(true);
    // The part before the "|" must be the own address; the rest is run as a script, so "7"
    // evaluates to 7 and that is the answer.
    EXPECT_EQ(Send(EFrameMsg::OERoCo, platform::AddressToDotted(OwnAddress()) + "|7"), 7)
        << m_pTrace->Text();
}

TEST_F(OtherPrograms, RoomContactNeedsTheOwnAddressWhileOnline) {
    const std::string strOther = "10.9.8.7|__RocoPing()";
    // Offline, the contact is dropped before the addresses are compared, so there is no "Bad IP"
    // line. The same text sent online does leave one.
    EXPECT_EQ(Send(EFrameMsg::OERoCo, strOther), 0);
    EXPECT_FALSE(m_pTrace->Has("Bad IP"));
    SetClientOnline(true);
    EXPECT_EQ(Send(EFrameMsg::OERoCo, strOther), 0);
    EXPECT_TRUE(m_pTrace->Has("Bad IP in RoCo '" + strOther + "' (" +
                              platform::AddressToDotted(OwnAddress()) + " != 10.9.8.7)\n"))
        << m_pTrace->Text();
    // The "|" beyond the first 17 characters.
    EXPECT_EQ(Send(EFrameMsg::OERoCo, "0010.0009.0008.07|1"), 0);
    // The address part is exactly 17 characters long here, so the "|" is the 18th and is no longer
    // found. The parser then returns no value rather than a shortened address.
    EXPECT_EQ(ParseRoomContact("0010.0009.0008.07|1"), std::nullopt);
    ASSERT_TRUE(ParseRoomContact("127.0.0.1|x"));
    EXPECT_EQ(ParseRoomContact("127.0.0.1|x")->strScript, "x");
    // A refused remote-control text runs nothing and answers nothing.
    std::string strAnswer = "unchanged";
    EXPECT_EQ(Send(EFrameMsg::RoCoShared, "X(1)(2)", &strAnswer), 0);
    EXPECT_EQ(strAnswer, "");
    // The incoming text is traced even though it is refused and nothing runs.
    EXPECT_TRUE(m_pTrace->Has("Roco X(1)(2)\n"));
}

TEST_F(OtherPrograms, NewSpaceFilesAreReadAndDeletedOnlyWhenTheyAreDescriptions) {
    ActivateGuest();
    // The space folders of the user's spaces: a new space gets one.
    auto spaceFolders = [&] {
        // Counts folders at every depth below User. Only the difference between two counts
        // matters, so the tests need not know where a space is put.
        size_t n = 0;
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(m_base.Path() / "User"))
            n += entry.is_directory();
        return n;
    };
    const size_t nFolders = spaceFolders();
    const fs::path other = m_base.Path() / "keep.txt";
    // The content is a valid description and only the extension is wrong, so it is the file name
    // that decides here. A file of another kind must be left on the disk.
    std::ofstream(other) << "AmbEntry.ROM\nMy space\n\nN\n";
    EXPECT_EQ(Send(EFrameMsg::NewSp, other.string()), 0);
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(spaceFolders(), nFolders);

    const fs::path adult = m_base.Path() / "adult.tmp";
    const char* pszAdult = "AmbEntry.ROM\r\nMy space  \r\n\r\ny \r\n";
    // The lines are room, name, backup and adult flag, in that order. Carriage returns and blanks
    // at the end of a line are cut, and a small "y" counts as yes; the empty third line means
    // there is no backup.
    const CNewSpaceFile desc = ParseNewSpaceFile(pszAdult);
    EXPECT_EQ(desc.strFolder, "AmbEntry.ROM");
    EXPECT_EQ(desc.strName, "My space");
    EXPECT_EQ(desc.strBackup, "");
    EXPECT_TRUE(desc.bAdult);
    // The guest may see adult content: the space is made.
    ASSERT_TRUE(ActiveUser().m_nFlags & kUserAdultContent);
    std::ofstream(adult) << pszAdult;
    // Success and refusal both answer 0, so the tests look at the folders, the file and the trace
    // instead.
    EXPECT_EQ(Send(EFrameMsg::NewSp, adult.string()), 0);
    EXPECT_FALSE(fs::exists(adult));
    const size_t nMade = spaceFolders();
    EXPECT_GT(nMade, nFolders);
    EXPECT_FALSE(m_pTrace->Has("OnNewSp")) << m_pTrace->Text();

    // Without the right it is refused (the problem goes to the dialog), and deleted all the same.
    ASSERT_EQ(ActivateUser(kLocalUserFlags & ~kUserAdultContent, "Guest", "Guest", kLocalHost, "en",
                           kLocalHost, nullptr),
              1);
    // Counted afresh, so that folders the activation may have made are not taken for a new space.
    const size_t nBefore = spaceFolders();
    std::ofstream(adult) << pszAdult;
    EXPECT_EQ(Send(EFrameMsg::NewSp, adult.string()), 0);
    EXPECT_FALSE(fs::exists(adult));
    EXPECT_EQ(spaceFolders(), nBefore);

    // With a backup line the new space is entered and the backup restored into it; a backup
    // that cannot be read is traced.
    const fs::path restore = m_base.Path() / "restore.TMP";
    // The backup named on the third line does not exist, so restoring fails after the description
    // was accepted. The description is deleted even so.
    std::ofstream(restore) << "AmbEntry.ROM\nRestored\n"
                           << (m_base.Path() / "none.bak").string() << "\nN\n";
    EXPECT_EQ(Send(EFrameMsg::NewSp, restore.string()), 0);
    EXPECT_FALSE(fs::exists(restore));
    EXPECT_TRUE(m_pTrace->Has("F DoR in OnNewSp\n")) << m_pTrace->Text();

    // A description without a room makes no space.
    const fs::path bad = m_base.Path() / "bad.TMP";
    // The empty first line leaves the room out, and the backup and adult lines are missing
    // altogether. The file still counts as handled and is deleted.
    std::ofstream(bad) << "\nName\n";
    EXPECT_EQ(Send(EFrameMsg::NewSp, bad.string()), 0);
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_TRUE(m_pTrace->Has("F CrNSp in OnNewSp\n"));
}

// Every row of other programs has its handler on the client's start: none answers "NF".
TEST_F(OtherPrograms, TheRowsAreHandledAfterTheStart) {
    for (EFrameMsg nMessage : {EFrameMsg::OSO, EFrameMsg::OERoCo, EFrameMsg::RoCoShared,
                               EFrameMsg::NewSp, EFrameMsg::FilesArrived, EFrameMsg::TrolmAccept})
        EXPECT_TRUE(FrameMessages().HasHandler(nMessage)) << uint32_t(nMessage);
    // An accept notice of a socket that is no script socket does nothing.
    CFrameCall call;
    call.nMessage = uint32_t(EFrameMsg::TrolmAccept);
    // The socket number goes in wParam; 12345 belongs to no script socket, so the handler finds
    // nothing to accept.
    call.wParam = 12345;
    EXPECT_EQ(FrameMessages().Send(std::move(call)).nResult, 1);
    EXPECT_FALSE(m_pTrace->Has("NF FrameMsg"));
}

// A marker with "@" hands its package on: the package's staged scripts go into the store.
TEST_F(OtherPrograms, ArrivedMarkersAreHandedOnAndDeleted) {
    const fs::path staged = m_base.Path() / ArrivalFileName("pkg", "user", kStagedScriptsExtension);
    std::ofstream(staged) << "FUNCTION PkgArrived\nRETURN 1\n";
    for (const char* pszName : {"pkg@user.arrived", "x.arrived"})
        std::ofstream(m_base.Path() / pszName) << "";
    std::ofstream(m_base.Path() / "kept.txt") << "";
    // The message carries no names: the handler finds the markers in the base folder itself and
    // leaves other files alone.
    EXPECT_EQ(Send(EFrameMsg::FilesArrived, ""), 0);
    EXPECT_FALSE(fs::exists(m_base.Path() / "pkg@user.arrived"));
    EXPECT_FALSE(fs::exists(m_base.Path() / "x.arrived"));
    EXPECT_TRUE(fs::exists(m_base.Path() / "kept.txt"));
    EXPECT_FALSE(fs::exists(staged)) << "the package's scripts were not imported";
}

TEST(CommandFile, TheRequestIsTheSignatureLineAndTheText) {
    // The carriage return after the signature and the last line feed are removed, which gives the
    // form that SendSigned builds. A line feed left at the end would count as part of the signed
    // text and spoil the signature.
    EXPECT_EQ(CommandFileRequest("SIG\r\n1|a|b\n"), "SIG\n1|a|b");
    EXPECT_EQ(CommandFileRequest("SIG only"), std::nullopt);
    // 1 reports failure, here for a missing file, an empty path, a text of 70000 characters and a
    // file without a second line.
    EXPECT_EQ(RunCommandFile("/nonexistent/command.txt"), 1);
    EXPECT_EQ(RunCommandFile(""), 1);
    testsupport::CTempFolder folder{"command"};
    EXPECT_EQ(RunCommandFile(folder.Write("long.txt", "S\n" + std::string(70000, 'x')).c_str()), 1);
    EXPECT_EQ(RunCommandFile(folder.Write("oneline.txt", "S").c_str()), 1);
}

}  // namespace
