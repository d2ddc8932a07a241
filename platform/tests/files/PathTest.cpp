/*
 * Checks how paths in the program's own style, with backslashes, drive letters and loose letter
 * case, are turned into paths of the host's file tree. HostPath works from one base folder for the
 * whole process, taken from the environment or from SetBaseFolder, while ResolveUnder gets its
 * folder as an argument and refuses whatever leads out of it. The tests build real files and links
 * in temporary folders and compare the resolved paths with them. Environment and base folder are
 * shared by the whole process, so CEnvVar and PathFixture put them back when they go out of scope.
 */
#include "platform/files/Path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/TempFolder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for one test and puts the old value back.
class CEnvVar {
public:
    // A null value clears the variable, while "" sets it to an empty text; the tests need both.
    // The old value is copied before setenv runs, because setenv may invalidate the pointer that
    // getenv returned.
    CEnvVar(const char* name, const char* value) : m_strName(name) {
        if (const char* old = getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~CEnvVar() {
        if (m_old)
            setenv(m_strName.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_strName.c_str());
    }
    // A copy would restore the variable a second time, possibly after another object had already
    // set it anew.
    CEnvVar(const CEnvVar&) = delete;
    CEnvVar& operator=(const CEnvVar&) = delete;

private:
    std::string m_strName;
    // No value means the variable was not set before, which the destructor must tell apart from a
    // variable set to an empty text.
    std::optional<std::string> m_old;
};

TEST(Path, BaseFolderFollowsEnvironmentAndOverride) {
    // Pins HOME so that the fallback cases have a fixed path to expect.
    CEnvVar home("HOME", "/home/someone");
    {
        // With both variables set, TESSARAND_HOME wins and is used as it stands; no tessarand
        // subfolder is added as it is for XDG_DATA_HOME.
        CEnvVar tess("TESSARAND_HOME", "/srv/tess");
        CEnvVar data("XDG_DATA_HOME", "/data");
        EXPECT_EQ(BaseFolder(), fs::path("/srv/tess"));
    }
    struct Case {
        const char* tess;
        const char* data;
        const char* expect;
    };
    // Unset and empty count the same for both variables. A relative XDG_DATA_HOME is ignored too,
    // so "relative/data" ends at HOME/.local/share/tessarand.
    for (auto [tess, data, expect] : std::initializer_list<Case>{
             {"", "/data", "/data/tessarand"},
             {nullptr, "/data", "/data/tessarand"},
             {nullptr, "", "/home/someone/.local/share/tessarand"},
             {nullptr, nullptr, "/home/someone/.local/share/tessarand"},
             {nullptr, "relative/data", "/home/someone/.local/share/tessarand"}}) {
        SCOPED_TRACE(expect);
        // Both objects live for one pass of the loop, so every case starts from the outer
        // environment and not from the values of the case before.
        CEnvVar tessVar("TESSARAND_HOME", tess);
        CEnvVar dataVar("XDG_DATA_HOME", data);
        EXPECT_EQ(BaseFolder(), fs::path(expect));
    }
    SetBaseFolder("/elsewhere");
    EXPECT_EQ(BaseFolder(), fs::path("/elsewhere"));
    // An empty path takes the override away, and the environment decides again.
    SetBaseFolder({});
    EXPECT_EQ(BaseFolder(), fs::path(getenv("TESSARAND_HOME")));
}

TEST(Path, UserDesktopFolderReadsTheUsersDirectoriesFile) {
    testsupport::CTempFolder folder("desktop");
    const fs::path home = folder.Path() / "home";
    fs::create_directories(home / "Desktop");
    fs::create_directories(home / "Schreibtisch");
    fs::create_directories(folder.Path() / "elsewhere");
    CEnvVar homeVar("HOME", home.c_str());
    // The path built here dies at the end of the statement. That is enough, since setenv copies
    // the text.
    CEnvVar configVar("XDG_CONFIG_HOME", (folder.Path() / "config").c_str());
    EXPECT_EQ(UserDesktopFolder(), home / "Desktop") << "no file: the default";
    // Made only now because the check above needs a configuration folder that does not exist.
    fs::create_directories(folder.Path() / "config");
    struct Case {
        std::string strLine;
        fs::path expect;
    };
    // $HOME is expanded and an absolute path is taken as written. A well-formed entry whose folder
    // is missing gives an empty path, not the default. A relative value or a commented line counts
    // as no entry at all, so those two cases end at home/Desktop.
    for (const Case& c : std::initializer_list<Case>{
             {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"", home / "Schreibtisch"},
             {"XDG_DESKTOP_DIR=\"" + (folder.Path() / "elsewhere").string() + "\"",
              folder.Path() / "elsewhere"},
             {"XDG_DESKTOP_DIR=\"$HOME/missing\"", fs::path()},
             {"XDG_DESKTOP_DIR=\"relative\"", home / "Desktop"},
             {"# XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"", home / "Desktop"}}) {
        SCOPED_TRACE(c.strLine);
        // The unnamed stream closes at the end of the statement, so the text is on file before
        // UserDesktopFolder reads it. Opening it again truncates what the previous case wrote. The
        // music line in front makes the reader pass over a key it does not want.
        std::ofstream(folder.Path() / "config" / "user-dirs.dirs")
            << "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
            << c.strLine << "\n";
        EXPECT_EQ(UserDesktopFolder(), c.expect);
    }
}

// Gives a test its own base folder. m_base is constructed before the constructor's body runs and
// destroyed after the destructor's body, so the global setting never names a folder object that is
// already gone.
class PathFixture : public testing::Test {
protected:
    PathFixture() { SetBaseFolder(m_base.Path()); }
    ~PathFixture() override { SetBaseFolder({}); }

    fs::path Base() const { return m_base.Path(); }
    // The path is relative to the base folder and may name subfolders, as in "trolm/X.UNI". The
    // content does not matter to these tests.
    void Touch(const std::string& strRelative) const { m_base.Write(strRelative, "x"); }

    testsupport::CTempFolder m_base{"base"};
};

// Needs a host file system that tells upper from lower case, because the three spellings of
// Pics/dup.bmp must exist side by side.
TEST_F(PathFixture, HostPathMatchesCaseAgainstWhatExists) {
    Touch("Tex.JPG");
    Touch("trolm/X.UNI");
    Touch("caf\xC3\xA9.txt");  // café.txt in UTF-8
    Touch("Pics/Dup.bmp");
    Touch("Pics/DUP.BMP");
    Touch("Pics/dup.bmp");
    Touch("odd/caf\xE9.txt");  // a host name that is no UTF-8
    struct Case {
        const char* in;
        const char* expect;
    };
    // Components are matched one by one, and from the first one that does not exist the asked
    // spelling is kept: TROLM\New\File.TXT finds trolm, then appends New/File.TXT unchanged, which
    // leaves a usable name for a new file. For dup.BMP no spelling is exact, and DUP.BMP comes
    // before Dup.bmp because 'U' (0x55) sorts before 'u' (0x75). A drive letter or a leading
    // backslash simply means the base folder.
    for (auto [in, expect] : std::initializer_list<Case>{
             {"TEX.jpg", "Tex.JPG"},
             {"TROLM\\x.uni", "trolm/X.UNI"},
             {"trolm/x.UNI", "trolm/X.UNI"},
             {"CAF\xC9.TXT", "caf\xC3\xA9.txt"},  // 1252 É matches é
             {"pics\\dup.BMP", "Pics/DUP.BMP"},   // several matches: first in byte order
             {"pics\\dup.bmp", "Pics/dup.bmp"},   // the exact spelling wins
             {"odd\\CAF?.TXT", "odd/CAF?.TXT"},   // never matches the unconvertible name
             {"TROLM\\New\\File.TXT", "trolm/New/File.TXT"},
             {"D:\\TROLM\\x.uni", "trolm/X.UNI"},
             {"d:/tex.jpg", "Tex.JPG"},
             {"\\tex.jpg", "Tex.JPG"},
             {".\\trolm\\.\\..\\TROLM\\x.uni", "trolm/X.UNI"},
             {"..\\..\\tex.jpg", "Tex.JPG"},  // never above the base folder
             {"trolm\\\\x.uni", "trolm/X.UNI"}}) {
        SCOPED_TRACE(in);
        EXPECT_EQ(HostPath(in), Base() / expect);
    }
    // The length is given because the text holds a zero byte: 7 characters, the zero and 11 more
    // make 19. What follows the zero is dropped and does not reach the result.
    EXPECT_EQ(HostPath(std::string("tex.jpg\0/etc/passwd", 19)), Base() / "Tex.JPG");
    EXPECT_EQ(HostPath(""), Base());
    EXPECT_EQ(HostPath("c:\\"), Base());
}

// A leading forward slash marks a path of the host, which is not placed under the base folder,
// unlike the leading backslash in the test above. With nothing there to match, the path comes back
// unchanged.
TEST_F(PathFixture, HostPathKeepsAbsoluteHostPaths) {
    Touch("Abs/File.txt");
    EXPECT_EQ(HostPath("/no/such/Folder"), fs::path("/no/such/Folder"));
    // Host paths still go through the case matching: abs/FILE.TXT finds Abs/File.txt.
    std::string strAbs = Base().string() + "/abs/FILE.TXT";
    EXPECT_EQ(HostPath(strAbs), Base() / "Abs/File.txt");
}

// One component in a folder the caller has resolved: the file variant answers only plain files,
// links followed.
TEST_F(PathFixture, MatchInFolderMatchesOneComponent) {
    Touch("Items/Tex.JPG");
    fs::create_directories(Base() / "Items/Sub");
    // Both links carry names that differ from their targets, so the results show that the link's
    // own name is returned and not the place it leads to. The link to a folder is an answer for
    // MatchInFolder but not for MatchFileInFolder.
    fs::create_symlink(Base() / "Items/Tex.JPG", Base() / "Items/Link.jpg");
    fs::create_symlink(Base() / "Items/Sub", Base() / "Items/FolderLink");
    const fs::path items = Base() / "Items";
    struct Case {
        const char* pszName;
        const char* pszAny;   // MatchInFolder, null for none
        const char* pszFile;  // MatchFileInFolder, null for none
    };
    for (const Case& c :
         {Case{"TEX.jpg", "Tex.JPG", "Tex.JPG"}, Case{"sub", "Sub", nullptr},
          Case{"LINK.JPG", "Link.jpg", "Link.jpg"}, Case{"folderlink", "FolderLink", nullptr},
          Case{"none.jpg", nullptr, nullptr}}) {
        SCOPED_TRACE(c.pszName);
        std::optional<fs::path> any = MatchInFolder(items, c.pszName);
        std::optional<fs::path> file = MatchFileInFolder(items, c.pszName);
        EXPECT_EQ(any, c.pszAny ? std::optional(items / c.pszAny) : std::nullopt);
        EXPECT_EQ(file, c.pszFile ? std::optional(items / c.pszFile) : std::nullopt);
    }
}

// The first lookup may fill the cache, and each later step changes the folder behind its back. The
// steps follow each other without a pause, so an answer kept merely for a certain time would fail
// here. Once the file is removed, the asked spelling comes back, as for any name that matches
// nothing.
TEST_F(PathFixture, HostPathCacheFollowsRename) {
    Touch("Tex.JPG");
    EXPECT_EQ(HostPath("TEX.jpg"), Base() / "Tex.JPG");
    fs::rename(Base() / "Tex.JPG", Base() / "tEx.jpg");
    EXPECT_EQ(HostPath("TEX.jpg"), Base() / "tEx.jpg");
    fs::remove(Base() / "tEx.jpg");
    EXPECT_EQ(HostPath("TEX.jpg"), Base() / "TEX.jpg");
    Touch("tex.JPG");  // a miss is not remembered
    EXPECT_EQ(HostPath("TEX.jpg"), Base() / "tex.JPG");
}

// Four threads ask for the same 40 names five times over, 800 lookups in one folder, so they meet
// in whatever state HostPath keeps between calls.
TEST_F(PathFixture, HostPathFromSeveralThreads) {
    for (int i = 0; i < 40; ++i) Touch("Dir/File" + std::to_string(i) + ".TXT");
    std::vector<std::thread> threads;
    // The threads count mismatches here, and the one check is made after they have ended.
    std::atomic<int> nWrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round)
                for (int i = 0; i < 40; ++i) {
                    std::string strName = "File" + std::to_string(i);
                    if (HostPath("dir\\" + strName + ".txt") != Base() / "Dir" / (strName + ".TXT"))
                        ++nWrong;
                }
        });
    }
    // The threads use nWrong and the fixture by reference, so they must be joined before the count
    // is read and before the test returns.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(nWrong, 0);
}

TEST(ResolveUnder, RefusesWhatLeavesTheFolder) {
    testsupport::CTempFolder folder("under");
    folder.Write("a/b.txt", "x");
    // Where HostPath drops a drive or a leading backslash, ResolveUnder refuses it, and a zero
    // byte is refused instead of ending the text. In a\..\..\x the depth goes 1, 0, -1, and
    // stepping above the folder is final: the case that climbs out and returns through the
    // folder's own name fails as well. a/b.txt exists, so the refusals of its other spellings do
    // not come from a missing file.
    for (std::string in : {std::string(), std::string("/etc/passwd"), std::string("\\a\\b.txt"),
                           std::string("C:\\a\\b.txt"), std::string("c:a"), std::string("..\\x"),
                           std::string("a\\..\\..\\x"),
                           std::string("a/../../" + folder.Path().filename().string() + "/a"),
                           std::string("a\\b.txt\0x", 9)}) {
        SCOPED_TRACE(in);
        EXPECT_EQ(ResolveUnder(folder.Path(), in), std::nullopt);
    }
}

TEST(ResolveUnder, ResolvesInsideTheFolder) {
    testsupport::CTempFolder folder("under");
    folder.Write("Sub/File.TXT", "x");
    struct Case {
        const char* in;
        const char* expect;
    };
    // In a\..\x the folder a does not exist, and the pair still cancels out to x. Dots and doubled
    // separators vanish, existing parts take their spelling on disk, and new parts keep the one
    // asked for.
    for (auto [in, expect] :
         std::initializer_list<Case>{{"a\\..\\x", "x"},
                                     {"sub\\file.txt", "Sub/File.TXT"},
                                     {"SUB/.//new\\Name.dat", "Sub/new/Name.dat"},
                                     {"sub\\..\\sub\\file.txt", "Sub/File.TXT"}}) {
        SCOPED_TRACE(in);
        std::optional<fs::path> got = ResolveUnder(folder.Path(), in);
        // Ends the test here if there is no result, as the next lines dereference it.
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, folder.Path() / expect);
        EXPECT_EQ(got->string().find(".."), std::string::npos);
    }
    // Coming back to the folder itself is allowed and yields it without a trailing part, although
    // an empty input is refused.
    EXPECT_EQ(ResolveUnder(folder.Path(), "sub\\.."), std::optional<fs::path>(folder.Path()));
}

TEST(ResolveUnder, JudgesSymlinksByWhereTheyLead) {
    testsupport::CTempFolder folder("under");
    testsupport::CTempFolder outside("outside");
    folder.Write("inner/Real.txt", "x");
    outside.Write("secret.txt", "x");
    fs::create_directory_symlink(outside.Path(), folder.Path() / "Out");
    fs::create_symlink(outside.Path() / "secret.txt", folder.Path() / "leak.txt");
    // The target does not exist, but creating a file through this link would put it outside, so a
    // check that looks at existing targets alone is not enough.
    fs::create_symlink(outside.Path() / "new.txt", folder.Path() / "dangling.txt");
    fs::create_directory_symlink(folder.Path() / "inner", folder.Path() / "In");
    // A relative target counts from the folder that holds the link, here the folder itself.
    fs::create_symlink("inner/Real.txt", folder.Path() / "alias.txt");

    // The last path would shorten to inner\real.txt as plain text. To the host, however, Out/.. is
    // the parent of the linked folder, so a path that passes through an outside link is refused
    // even when it seems to step back. OUT\new.txt does not exist yet and is judged by its folder.
    for (const char* in : {"Out", "out\\secret.txt", "OUT\\new.txt", "leak.txt", "dangling.txt",
                           "out\\..\\inner\\real.txt"}) {
        SCOPED_TRACE(in);
        EXPECT_EQ(ResolveUnder(folder.Path(), in), std::nullopt);
    }
    struct Case {
        const char* in;
        const char* expect;
    };
    // Links that stay inside are accepted, and the result keeps the link's name: In/Real.txt, not
    // inner/Real.txt.
    for (auto [in, expect] : std::initializer_list<Case>{{"in\\real.txt", "In/Real.txt"},
                                                         {"IN\\new.txt", "In/new.txt"},
                                                         {"alias.TXT", "alias.txt"}}) {
        SCOPED_TRACE(in);
        EXPECT_EQ(ResolveUnder(folder.Path(), in), std::optional<fs::path>(folder.Path() / expect));
    }

    // The folder itself may be reached through a link.
    fs::path linkedFolder = outside.Path() / "linked";
    fs::create_directory_symlink(folder.Path(), linkedFolder);
    EXPECT_EQ(ResolveUnder(linkedFolder, "INNER\\real.txt"),
              std::optional<fs::path>(linkedFolder / "inner/Real.txt"));
    // Seen as text, linkedFolder lies within the outside folder. The refusal shows that the limit
    // is the place linkedFolder leads to.
    EXPECT_EQ(ResolveUnder(linkedFolder, "out\\secret.txt"), std::nullopt);
}

// Any execute bit of a file counts (owner, group or others), a folder never does, and links are
// judged by what they lead to.
TEST(HasExecuteBit, AnyExecuteBitOfAFileThatIsNoFolder) {
    testsupport::CTempFolder folder("exec");
    using fs::perms;
    struct Case {
        const char* name;
        perms mode;
        bool expect;
    };
    // In the group and others cases the owner, who runs the test, has no execute bit. They still
    // expect true, so the answer must come from the mode bits and not from whether the caller may
    // run the file.
    for (auto [name, mode, expect] :
         std::initializer_list<Case>{{"plain", perms::owner_read | perms::owner_write, false},
                                     {"owner", perms::owner_read | perms::owner_exec, true},
                                     {"group", perms::owner_read | perms::group_exec, true},
                                     {"others", perms::owner_read | perms::others_exec, true}}) {
        SCOPED_TRACE(name);
        fs::path file = folder.Write(name, "x");
        fs::permissions(file, mode);
        EXPECT_EQ(HasExecuteBit(file), expect);
    }
    fs::create_symlink(folder.Path() / "owner", folder.Path() / "link");
    EXPECT_TRUE(HasExecuteBit(folder.Path() / "link"));
    // A new folder normally has execute bits too, where they mean permission to enter, so the type
    // has to be checked as well as the mode.
    fs::create_directory(folder.Path() / "sub");
    EXPECT_FALSE(HasExecuteBit(folder.Path() / "sub"));
    EXPECT_FALSE(HasExecuteBit(folder.Path() / "missing"));
}

}  // namespace
}  // namespace platform
