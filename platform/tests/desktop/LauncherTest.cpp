// Programs start with an argument vector, never through a shell.
#include "platform/desktop/Launcher.h"

#include <gtest/gtest.h>

#include "testsupport/FakeProgram.h"
#include "testsupport/TempFolder.h"

namespace {

using namespace platform;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

// Quotes only group characters and are dropped from the result: x\"y z\"w becomes the one argument
// xy zw. An empty pair still makes an argument, and an unclosed quote runs to the end of the line.
// Single quotes, semicolons, variables and wildcards are ordinary characters.
TEST(Launcher, SplitCommandLineGroupsQuotesAndExpandsNothing) {
    struct Case { const char* pszLine; Args expect; };
    for (const auto& [pszLine, expect] : std::initializer_list<Case>{
             {"", {}},
             {"   ", {}},
             {"a b\tc", {"a", "b", "c"}},
             {"  a   b  ", {"a", "b"}},
             {"\"a b\" c", {"a b", "c"}},
             {"x\"y z\"w", {"xy zw"}},
             {"\"\" a", {"", "a"}},
             {"\"open end", {"open end"}},
             {"a;b $HOME `id` *", {"a;b", "$HOME", "`id`", "*"}},
             {"'single quotes' stay", {"'single", "quotes'", "stay"}}}) {
        SCOPED_TRACE(pszLine);
        EXPECT_EQ(SplitCommandLine(pszLine), expect);
    }
}

// A bare name is searched for, a path is checked as given. The plain file fails for want of
// execute permission, and the folder fails although folders usually carry that bit.
TEST(Launcher, FindProgramTakesOnlyExecutableFiles) {
    testsupport::CTempFolder folder;
    fs::path plain = folder.Write("plain", "data");
    EXPECT_TRUE(FindProgram("sh").has_value());
    EXPECT_FALSE(FindProgram("no-such-program-anywhere").has_value());
    EXPECT_FALSE(FindProgram(plain.string()).has_value());
    EXPECT_FALSE(FindProgram(folder.Path().string()).has_value());
    fs::permissions(plain, fs::perms::owner_all);
    EXPECT_EQ(FindProgram(plain.string()), plain);
}

TEST(Launcher, StartProgramPassesEachArgumentWhole) {
    testsupport::CFakeProgram fake({"recorder"});
    testsupport::CTempFolder work("work dir");
    // Each argument would be split, expanded or lost if a shell or a joined command line came
    // between.
    Args args = {"recorder", "two words", "a;b", "\"quoted\"", "$(touch x)", "", "caf\xE9"};
    ASSERT_EQ(StartProgram(args, work.Path()), 0u);
    // The recorded list starts after the program name, so recorder itself is not in the expected
    // arguments.
    auto got = fake.TakeArgs("recorder");
    ASSERT_TRUE(got.has_value());
    // The 1252 byte arrives as UTF-8.
    EXPECT_EQ(*got, (Args{"two words", "a;b", "\"quoted\"", "$(touch x)", "", "caf\xC3\xA9"}));
    EXPECT_EQ(fake.LastWorkFolder("recorder"), work.Path().string());
    // A shell would have run the touch command and left x in the work folder.
    EXPECT_FALSE(fs::exists(work.Path() / "x"));
}

TEST(Launcher, StartProgramAnswersTheSystemErrorOfAFailure) {
    EXPECT_EQ(StartProgram({"no-such-program-anywhere"}), 2u);
    // Without arguments there is no program name to look up, and the answer differs from the one
    // for a program that is not found.
    EXPECT_EQ(StartProgram({}), 87u);
}

TEST(Launcher, DocumentCommandByVerb) {
    testsupport::CTempFolder folder;
    // The space and the semicolon must stay inside one argument of the command.
    fs::path doc = folder.Path() / "my doc;1.txt";
    std::string strDoc = doc.string();
    std::string strFolder = folder.Path().string();
    {
        // No print helper on the PATH: printing opens the document.
        testsupport::CFakeProgram fake({"xdg-open"});
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned.
        std::string strOldPath = getenv("PATH");
        // Only the fake's folder is left on the PATH, so an lp installed on the machine cannot be
        // found.
        setenv("PATH", fake.Folder().c_str(), 1);
        struct Case { EDocumentVerb eVerb; Args expect; };
        for (const auto& [eVerb, expect] : std::initializer_list<Case>{
                 {EDocumentVerb::Open, {"xdg-open", strDoc}},
                 {EDocumentVerb::Print, {"xdg-open", strDoc}},
                 {EDocumentVerb::Explore, {"xdg-open", strFolder}}}) {
            SCOPED_TRACE(int(eVerb));
            EXPECT_EQ(DocumentCommand(doc, eVerb), expect);
        }
        setenv("PATH", strOldPath.c_str(), 1);
    }
    testsupport::CFakeProgram fake({"lp"});
    EXPECT_EQ(DocumentCommand(doc, EDocumentVerb::Print), (Args{"lp", strDoc}));
    // A name that looks like an option does not become one.
    EXPECT_EQ(DocumentCommand("-n.txt", EDocumentVerb::Open), (Args{"xdg-open", "./-n.txt"}));
    // A folder is explored itself, not its parent.
    EXPECT_EQ(DocumentCommand(folder.Path(), EDocumentVerb::Explore), (Args{"xdg-open", strFolder}));
}

}  // namespace
