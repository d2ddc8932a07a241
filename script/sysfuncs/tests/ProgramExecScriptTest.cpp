// ExecFile, ExecApp and ExecShell from scripts, with the desktop's opener, the print command and
// the main frame replaced by recording fakes, and the file operation on fixture files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/testing/MainFrameHooksFake.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/FakeProgram.h"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

CPoly Text(const std::string& str) {
    // The scripts copy what they keep: a static text is enough for an argument.
    static thread_local std::vector<std::unique_ptr<std::string>> kept;
    kept.push_back(std::make_unique<std::string>(str));
    return CPoly::String(kept.back()->c_str(), uint32_t(kept.back()->size()));
}

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProgramExecScripts : public sysfunctest::CBaseFolderScriptTest {
protected:
    void SetUp() override {
        CBaseFolderScriptTest::SetUp();
        const char* pszOld = std::getenv("XDG_DATA_HOME");
        m_bHadData = pszOld != nullptr;
        if (pszOld) m_strOldData = pszOld;
        setenv("XDG_DATA_HOME", (m_folder.Path() / "data").c_str(), 1);
        Load(
            "FUNCTION File(s, op)\nRETURN ExecFile(s, \"p\", op)\n"
            "FUNCTION FileQuiet(s, q)\nRETURN ExecFile(s, NIL, ##EXEC_PRINT, q)\n"
            "FUNCTION App(n, q)\nRETURN ExecApp(n, \"-v\", q)\n"
            "FUNCTION Shell(s, d, op, f)\nRETURN ExecShell(s, d, op, f)\n"
            "FUNCTION Pairwise()\nRETURN ExecShell({PathName() + \"Docs/a.txt\", PathName() + "
            "\"Docs/b.txt\"}, {PathName() + \"Out/a2.txt\", PathName() + \"Out/b2.txt\"}, "
            "##SHELL_COPY)\n"
            "FUNCTION WithInt()\nRETURN ExecShell({PathName() + \"Docs/a.txt\", 5}, PathName() "
            "+ \"Out\", ##SHELL_MOVE)\n");
    }
    void TearDown() override {
        if (m_bHadData)
            setenv("XDG_DATA_HOME", m_strOldData.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        CBaseFolderScriptTest::TearDown();
    }
    // A script's name of a file of the base folder.
    CPoly P(const std::string& strRelative) { return Text(ProgramFolder() + strRelative); }
    bool Started(const testsupport::CFakeProgram& fake, const char* pszName) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return fs::exists(fake.Folder() / (std::string(pszName) + ".args"));
    }

    bool m_bHadData = false;
    std::string m_strOldData;
};

// The answer of every question box while the object lives.
class CAnswerBoxes {
public:
    explicit CAnswerBoxes(int nAnswer) : m_nWindow(MainViewWindow.exchange(1)) {
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                      [this, nAnswer](const std::string& strText, const std::string&, uint32_t) {
                          m_texts.push_back(strText);
                          return nAnswer;
                      });
    }
    ~CAnswerBoxes() { MainViewWindow = m_nWindow; }
    std::vector<std::string> m_texts;

private:
    uintptr_t m_nWindow;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
};

TEST_F(ProgramExecScripts, ExecFilePrintsAndExploresButNeverOpens) {
    testsupport::CFakeProgram fake({"xdg-open", "lp"});
    fs::path doc = m_folder.Write("Docs/a.txt", "x");

    // Opening, with the verb or without, is the restricted call: nothing starts.
    for (CPoly op : {CPoly::Int(1), CPoly{}}) {
        m_reports.clear();
        std::string strResult = Call("File", {P("Docs/a.txt"), op});
        EXPECT_TRUE(strResult == "FALSE" || strResult == "<none>") << strResult;
        ASSERT_FALSE(m_reports.empty());
        EXPECT_NE(m_reports[0].find("Attempt to call Sysfunc 'ExecFile(" + ProgramFolder() +
                                    "Docs/a.txt)'"),
                  std::string::npos)
            << m_reports[0];
    }
    EXPECT_EQ(Call("File", {P("Docs/a.txt"), CPoly::Int(4)}), "FALSE");
    EXPECT_FALSE(Started(fake, "xdg-open"));
    EXPECT_FALSE(Started(fake, "lp"));

    EXPECT_EQ(Call("File", {P("Docs/a.txt"), CPoly::Int(2)}), "TRUE");
    EXPECT_EQ(fake.TakeArgs("lp"), (Args{doc.string()}));
    EXPECT_EQ(Call("File", {P("Docs/a.txt"), CPoly::Int(3)}), "TRUE");
    EXPECT_EQ(fake.TakeArgs("xdg-open"), (Args{doc.parent_path().string()}));
    // A web address skips the guard; a file URL is its path behind the guard.
    EXPECT_EQ(Call("File", {Text("https://x"), CPoly::Int(3)}), "TRUE");
    EXPECT_EQ(fake.TakeArgs("xdg-open"), (Args{"https://x"}));
    EXPECT_EQ(Call("File", {Text("file://" + m_folder.Path().string() + "/Docs/a%2Etxt"),
                            CPoly::Int(2)}),
              "TRUE");
    EXPECT_EQ(fake.TakeArgs("lp"), (Args{doc.string()}));
    m_reports.clear();
    EXPECT_EQ(Call("File", {Text("file:///etc/passwd"), CPoly::Int(3)}), "<none>");
    ASSERT_FALSE(m_reports.empty());
    EXPECT_NE(m_reports[0].find("Attempt to access path '/etc/passwd'"), std::string::npos)
        << m_reports[0];
    // Other schemes could run code in their handlers.
    for (const char* pszUrl : {"javascript:x", "file://other/x", "ftp://x/y"}) {
        SCOPED_TRACE(pszUrl);
        EXPECT_EQ(Call("File", {Text(pszUrl), CPoly::Int(3)}), "FALSE");
    }
    EXPECT_FALSE(Started(fake, "xdg-open"));
}

TEST_F(ProgramExecScripts, ExecAppStartsOnlyWhatThisHostHas) {
    sysfunctest::CMainFrameHooksFake frame;
    EXPECT_EQ(Call("App", {CPoly::Int(1), CPoly{}}), "TRUE");
    EXPECT_EQ(frame.m_emailRequests.size(), 1u);
    frame.m_bAnswer = false;
    EXPECT_EQ(Call("App", {CPoly::Int(1), CPoly{}}), "FALSE");

    for (CPoly app : {CPoly::Int(8), CPoly::Int(0), Text("1")}) {
        m_reports.clear();
        std::string strResult = Call("App", {app, CPoly{}});
        EXPECT_TRUE(strResult == "FALSE" || strResult == "<none>") << strResult;
        EXPECT_FALSE(m_reports.empty());
    }
    // The Windows programs are missing here: refused, with the box only when not quiet.
    for (int32_t nApp : {2, 3, 4, 5}) {
        SCOPED_TRACE(nApp);
        EXPECT_EQ(Call("App", {CPoly::Int(nApp), CPoly::Bool(1)}), "FALSE");
    }
    {
        ShowInternal = 1;
        CAnswerBoxes boxes(IDOK);
        EXPECT_EQ(Call("App", {CPoly::Int(2), CPoly::Bool(0)}), "FALSE");
        ASSERT_EQ(boxes.m_texts.size(), 1u);
        EXPECT_TRUE(boxes.m_texts[0].starts_with("awsnto32.exe:\n2:")) << boxes.m_texts[0];
        ShowInternal = 0;
    }

    // The room loader: a name in the base folder, started as one program path with no shell.
    testsupport::CFakeProgram fake({"loader"});
    fs::path loader = m_folder.Path() / "my loader;x";
    fs::copy_file(fake.Folder() / "loader", loader);
    fs::permissions(loader, fs::perms::owner_all);
    ASSERT_TRUE(RegPutString("Settings", "RoomLoader", "my loader;x"));
    EXPECT_EQ(Call("App", {CPoly::Int(7), CPoly{}}), "TRUE");
    ASSERT_TRUE(testsupport::WaitForFile(m_folder.Path() / "my loader;x.args"));
    EXPECT_EQ(Read(m_folder.Path() / "my loader;x.args"), "-v\n");
    // An absolute path the user set is taken as it is.
    ASSERT_TRUE(RegPutString("Settings", "RoomLoader", (fake.Folder() / "loader").string()));
    EXPECT_EQ(Call("App", {CPoly::Int(7), CPoly{}}), "TRUE");
    EXPECT_EQ(fake.TakeArgs("loader"), (Args{"-v"}));
    // A bare name is never looked up on the PATH.
    ASSERT_TRUE(RegPutString("Settings", "RoomLoader", "loader"));
    EXPECT_EQ(Call("App", {CPoly::Int(7), CPoly::Bool(1)}), "FALSE");
    EXPECT_FALSE(Started(fake, "loader"));

    // The trash is explored.
    testsupport::CFakeProgram opener({"xdg-open"});
    EXPECT_EQ(Call("App", {CPoly::Int(6), CPoly{}}), "TRUE");
    EXPECT_EQ(opener.TakeArgs("xdg-open"),
              (Args{(m_folder.Path() / "data" / "Trash" / "files").string()}));
}

TEST_F(ProgramExecScripts, ExecShellMovesCopiesDeletesAndRenames) {
    fs::path a = m_folder.Write("Docs/a.txt", "A");
    fs::path b = m_folder.Write("Docs/b.txt", "B");
    m_folder.Write("Docs/sub/c.txt", "C");
    fs::create_directories(m_folder.Path() / "Out");
    auto shell = [&](CPoly source, CPoly dest, int32_t nOp, int32_t nFlags) {
        return Call("Shell", {source, dest, CPoly::Int(nOp), CPoly::Int(nFlags)});
    };
    // Two sources to two destinations, pairwise.
    EXPECT_EQ(Call("Pairwise"), "0");
    EXPECT_EQ(Read(m_folder.Path() / "Out/a2.txt"), "A");
    EXPECT_EQ(Read(m_folder.Path() / "Out/b2.txt"), "B");
    // An INT among the sources: -1, and nothing moved.
    EXPECT_EQ(Call("WithInt"), "-1");
    EXPECT_TRUE(fs::exists(a));

    // A collision picks a free name; a wildcard with files only leaves the folder out.
    EXPECT_EQ(shell(P("Docs/*"), P("Out"), 2, 0x88), "0");
    EXPECT_EQ(Read(m_folder.Path() / "Out/a.txt"), "A");
    EXPECT_FALSE(fs::exists(m_folder.Path() / "Out/sub"));
    EXPECT_EQ(shell(P("Docs/a.txt"), P("Out"), 2, 0x8), "0");
    EXPECT_EQ(Read(m_folder.Path() / "Out/a (2).txt"), "A");

    // An overwrite asks; No keeps the target and answers cancelled.
    m_folder.Write("Docs/a.txt", "A2");
    {
        CAnswerBoxes no(IDNO);
        EXPECT_EQ(shell(P("Docs/a.txt"), P("Out/a.txt"), 2, 0), "1223");
        ASSERT_EQ(no.m_texts.size(), 1u);
        EXPECT_EQ(Read(m_folder.Path() / "Out/a.txt"), "A");
        CAnswerBoxes yes(IDYES);
        EXPECT_EQ(shell(P("Docs/a.txt"), P("Out/a.txt"), 2, 0), "0");
        EXPECT_EQ(Read(m_folder.Path() / "Out/a.txt"), "A2");
        // No question without confirmation.
        EXPECT_EQ(shell(P("Docs/b.txt"), P("Out/a.txt"), 2, 0x10), "0");
        EXPECT_EQ(yes.m_texts.size(), 1u);
    }

    // Move a folder in, rename it, delete a file.
    EXPECT_EQ(shell(P("Docs/sub"), P("Out"), 1, 0), "0");
    EXPECT_EQ(Read(m_folder.Path() / "Out/sub/c.txt"), "C");
    EXPECT_FALSE(fs::exists(m_folder.Path() / "Docs/sub"));
    EXPECT_EQ(shell(P("Out/sub"), P("Out/sub2"), 4, 0), "0");
    EXPECT_TRUE(fs::exists(m_folder.Path() / "Out/sub2/c.txt"));
    EXPECT_EQ(shell(P("Out/b2.txt"), CPoly{}, 3, 0), "0");
    EXPECT_FALSE(fs::exists(m_folder.Path() / "Out/b2.txt"));
    // 0x41 is 0x40: into the trash, not gone.
    EXPECT_EQ(shell(P("Out/a2.txt"), CPoly{}, 3, 0x41), "0");
    EXPECT_FALSE(fs::exists(m_folder.Path() / "Out/a2.txt"));
    EXPECT_EQ(Read(m_folder.Path() / "data/Trash/files/a2.txt"), "A");
    // A source that is not there.
    EXPECT_EQ(shell(P("Docs/none.txt"), CPoly{}, 3, 0), "2");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(ProgramExecScripts, ExecShellGuardsAndLimits) {
    fs::path a = m_folder.Write("Docs/a.txt", "A");
    fs::path program = m_folder.Write("Docs/run.desktop", "[Desktop Entry]");
    fs::path tool = m_folder.Write("Docs/tool.bin", "#!/bin/sh\n");
    fs::permissions(tool, fs::perms::owner_all);
    fs::create_directories(m_folder.Path() / "Out");
    auto shell = [&](CPoly source, CPoly dest, int32_t nOp, int32_t nFlags) {
        return Call("Shell", {source, dest, CPoly::Int(nOp), CPoly::Int(nFlags)});
    };
    // A destination outside the base folder: the guard's error, before anything moves.
    for (std::string strDest : {std::string("/tmp/x"), ProgramFolder() + "Out/../../x"}) {
        SCOPED_TRACE(strDest);
        m_reports.clear();
        EXPECT_EQ(shell(P("Docs/a.txt"), Text(strDest), 1, 0x10), "<none>");
        ASSERT_FALSE(m_reports.empty());
        EXPECT_NE(m_reports[0].find("Attempt to write file"), std::string::npos) << m_reports[0];
        EXPECT_TRUE(fs::exists(a));
    }
    // A name made inside the destination folder passes the write guard too.
    m_reports.clear();
    EXPECT_EQ(shell(P("Docs/*"), P("Out"), 2, 0x10), "<none>");
    EXPECT_FALSE(fs::exists(m_folder.Path() / "Out/a.txt"));
    EXPECT_FALSE(fs::exists(m_folder.Path() / "Out/run.desktop"));
    // A copy never carries an execute permission.
    EXPECT_EQ(shell(P("Docs/tool.bin"), P("Out/tool.bin"), 2, 0x10), "0");
    EXPECT_EQ(fs::status(m_folder.Path() / "Out/tool.bin").permissions() & fs::perms::owner_exec,
              fs::perms::none);

    // The name list holds at most 2047 bytes with its zero bytes.
    std::string strBase = ProgramFolder();
    std::string strFits = strBase + std::string(2045 - strBase.size(), 'n');
    EXPECT_EQ(shell(Text(strFits), CPoly{}, 3, 0x10), "2");
    EXPECT_EQ(shell(Text(strFits + "n"), CPoly{}, 3, 0x10), "-2");
    EXPECT_EQ(shell(CPoly::Int(3), CPoly{}, 3, 0x10), "-1");
    EXPECT_EQ(shell(P("Docs/a.txt"), CPoly::Int(3), 2, 0x10), "-1");
    EXPECT_TRUE(fs::exists(a));
}

}  // namespace
